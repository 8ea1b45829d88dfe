#include "core/databaseindex.h"

namespace varnok {

namespace {

constexpr QStringView CrLf = u"\r\n";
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

DatabaseIndex IndexLines(QStringView text, QStringView lineEnd) {
    DatabaseIndex index;
    qsizetype lineStart = 0;
    for (int number = 1; lineStart < text.size(); ++number) {
        qsizetype end = text.indexOf(lineEnd, lineStart);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(lineStart, end - lineStart);
        qsizetype bars[3];
        if (FindSeparators(line, bars))
            index.Records.append({lineStart, line.size()});
        else if (!line.isEmpty() && index.SkippedLines++ == 0)
            index.FirstSkippedLine = number;
        lineStart = end + lineEnd.size();
    }
    return index;
}

} // namespace

DatabaseIndex IndexDatabase(QStringView dbText) {
    DatabaseIndex index = IndexLines(dbText, CrLf);
    if (dbText.contains(CrLf))
        return index;
    // One record may hold a bare LF in a field; only more records make LF the line end.
    DatabaseIndex byLf = IndexLines(dbText, u"\n");
    return byLf.Records.size() > index.Records.size() ? byLf : index;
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
