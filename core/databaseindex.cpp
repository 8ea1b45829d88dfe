#include "core/databaseindex.h"

#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>

namespace varnok {

namespace {

// The text of database.txt as UTF-16 or as UTF-8: "|", CR and LF are single
// code units in both, so lines and fields fall at the same places.
template <typename Char> struct Units {
    const Char *Data;
    qsizetype Size;
};

Units<char16_t> UnitsOf(QStringView text) {
    return {text.utf16(), text.size()};
}

Units<char> UnitsOf(QByteArrayView text) {
    return {text.data(), text.size()};
}

QString ToText(const char16_t *data, qsizetype size) {
    return QString(reinterpret_cast<const QChar *>(data), size);
}

// A field may begin with a byte-order mark, which belongs to it; fromUtf8 would drop it.
QString ToText(const char *data, qsizetype size) {
    const QByteArrayView bytes(data, size);
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder keepingMarks(QStringDecoder::Utf8,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return keepingMarks.decode(bytes);
}

template <typename Char> bool Contains(Units<Char> text, Char c) {
    return std::find(text.Data, text.Data + text.Size, c) != text.Data + text.Size;
}

template <typename Char> bool ContainsCrLf(Units<Char> text) {
    for (const Char *lf = text.Data;
         (lf = std::find(lf, text.Data + text.Size, Char('\n'))) != text.Data + text.Size; ++lf)
        if (lf > text.Data && lf[-1] == Char('\r'))
            return true;
    return false;
}

// Where the line that starts at lineStart ends: the position of its line end,
// or the end of the text.
template <typename Char> qsizetype LineEnd(Units<Char> text, qsizetype lineStart, bool crLf) {
    const Char *end = text.Data + text.Size;
    for (const Char *lf = text.Data + lineStart; (lf = std::find(lf, end, Char('\n'))) != end; ++lf) {
        if (!crLf)
            return lf - text.Data;
        if (lf - text.Data > lineStart && lf[-1] == Char('\r'))
            return lf - text.Data - 1;
    }
    return text.Size;
}

// The positions of the three separators of a line, or false when the line
// does not hold exactly three.
template <typename Char> bool FindSeparators(const Char *line, qsizetype length, qsizetype bars[3]) {
    const Char *end = line + length;
    const Char *at = line;
    for (int i = 0; i < 3; ++i) {
        at = std::find(at, end, Char('|'));
        if (at == end)
            return false;
        bars[i] = at - line;
        ++at;
    }
    return std::find(at, end, Char('|')) == end;
}

template <typename Char> DatabaseIndex IndexLines(Units<Char> text, bool crLf) {
    DatabaseIndex index;
    const qsizetype lineEndLength = crLf ? 2 : 1;
    qsizetype lineStart = 0;
    for (int number = 1; lineStart < text.Size; ++number) {
        const qsizetype end = LineEnd(text, lineStart, crLf);
        qsizetype bars[3];
        if (FindSeparators(text.Data + lineStart, end - lineStart, bars))
            index.Records.append({lineStart, end - lineStart});
        else if (end > lineStart && index.SkippedLines++ == 0)
            index.FirstSkippedLine = number;
        lineStart = end + lineEndLength;
    }
    return index;
}

template <typename Char> DatabaseIndex Index(Units<Char> text) {
    DatabaseIndex index = IndexLines(text, true);
    if (ContainsCrLf(text))
        return index;
    // One record may hold a bare LF in a field; only more records make LF the line end.
    if (!Contains(text, Char('\n')))
        return index;
    DatabaseIndex byLf = IndexLines(text, false);
    return byLf.Records.size() > index.Records.size() ? byLf : index;
}

template <typename Char> QString Field(Units<Char> text, LineSpan span, int field) {
    const Char *line = text.Data + span.Start;
    qsizetype bars[3];
    if (field < 0 || field > 3 || !FindSeparators(line, span.Length, bars))
        return {};
    const qsizetype start = field == 0 ? 0 : bars[field - 1] + 1;
    const qsizetype end = field == 3 ? span.Length : bars[field];
    return ToText(line + start, end - start);
}

template <typename Char> DatabaseRecord Record(Units<Char> text, LineSpan span) {
    return {Field(text, span, 0), Field(text, span, 1), Field(text, span, 2), Field(text, span, 3)};
}

} // namespace

DatabaseIndex IndexDatabase(QStringView dbText) {
    return Index(UnitsOf(dbText));
}

DatabaseIndex IndexDatabaseUtf8(QByteArrayView utf8Text) {
    return Index(UnitsOf(utf8Text));
}

IndexedDatabase ReadIndexedDatabase(const QString &path) {
    IndexedDatabase database;
    database.ReadBeganNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    database.State = StateOf(path);
    DatabaseFile file = ReadDatabaseBytes(path);
    database.Result = file.Result;
    if (!file.Result.ok())
        return database;
    database.Bytes = std::move(file.Bytes);
    database.MarkLength = database.Bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    database.Index = IndexDatabaseUtf8(QByteArrayView(database.Bytes).sliced(database.MarkLength));
    return database;
}

bool StillAsRead(const IndexedDatabase &database, const QString &path) {
    // Longer than any file system's tick of its clock.
    constexpr qint64 settledNs = 2'100'000'000;
    if (!database.Result.ok() || !database.State || database.State != StateOf(path))
        return false;
    const qint64 lastChange = qMax(database.State->ModifiedNs, database.State->ChangedNs);
    return lastChange < database.ReadBeganNs - settledNs;
}

DatabaseRecord RecordAt(QStringView dbText, LineSpan span) {
    return Record(UnitsOf(dbText), span);
}

DatabaseRecord RecordAt(QByteArrayView utf8Text, LineSpan span) {
    return Record(UnitsOf(utf8Text), span);
}

QString FieldAt(QStringView dbText, LineSpan span, int field) {
    return Field(UnitsOf(dbText), span, field);
}

QString FieldAt(QByteArrayView utf8Text, LineSpan span, int field) {
    return Field(UnitsOf(utf8Text), span, field);
}

} // namespace varnok
