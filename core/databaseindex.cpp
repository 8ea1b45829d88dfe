#include "core/databaseindex.h"

namespace varnok {

namespace {

constexpr QStringView LineEnd = u"\r\n";
constexpr QChar FieldSeparator = u'|';

// The positions of the three separators of a line, or false when the line
// does not hold exactly three.
bool FindSeparators(QStringView line, qsizetype bars[3]) {
    qsizetype from = 0;
    for (int i = 0; i < 3; ++i) {
        bars[i] = line.indexOf(FieldSeparator, from);
        if (bars[i] < 0)
            return false;
        from = bars[i] + 1;
    }
    return line.indexOf(FieldSeparator, from) < 0;
}

QStringView Field(QStringView line, const qsizetype bars[3], int field) {
    const qsizetype start = field == 0 ? 0 : bars[field - 1] + 1;
    const qsizetype end = field == 3 ? line.size() : bars[field];
    return line.sliced(start, end - start);
}

} // namespace

QList<RecordSpan> IndexDatabase(QStringView dbText) {
    QList<RecordSpan> spans;
    qsizetype lineStart = 0;
    while (lineStart < dbText.size()) {
        qsizetype lineEnd = dbText.indexOf(LineEnd, lineStart);
        if (lineEnd < 0)
            lineEnd = dbText.size();
        qsizetype bars[3];
        if (FindSeparators(dbText.sliced(lineStart, lineEnd - lineStart), bars))
            spans.append({lineStart, lineEnd - lineStart});
        lineStart = lineEnd + LineEnd.size();
    }
    return spans;
}

DatabaseRecord RecordAt(QStringView dbText, RecordSpan span) {
    const QStringView line = dbText.sliced(span.Start, span.Length);
    qsizetype bars[3];
    if (!FindSeparators(line, bars))
        return {};
    return {Field(line, bars, 0).toString(), Field(line, bars, 1).toString(), Field(line, bars, 2).toString(),
            Field(line, bars, 3).toString()};
}

QString FieldAt(QStringView dbText, RecordSpan span, int field) {
    const QStringView line = dbText.sliced(span.Start, span.Length);
    qsizetype bars[3];
    if (field < 0 || field > 3 || !FindSeparators(line, bars))
        return {};
    return Field(line, bars, field).toString();
}

} // namespace varnok
