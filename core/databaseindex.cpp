// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/databaseindex.h"

#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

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

// Calls visit(position) for every "|" and LF of the text, in order.
template <typename Visit> void ForEachMark(Units<char16_t> text, Visit visit) {
    for (qsizetype at = 0; at < text.Size; ++at)
        if (text.Data[at] == u'|' || text.Data[at] == u'\n')
            visit(at);
}

// Over UTF-8 eight bytes are looked at a time: most bytes are field text.
template <typename Visit> void ForEachMark(Units<char> text, Visit visit) {
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7FULL;
    // The high bit of each zero byte of word, and of no other byte.
    const auto zeroBytes = [](quint64 word) {
        return ~(((word & low7) + low7) | word | low7);
    };
    qsizetype from = 0;
    for (; from + 8 <= text.Size; from += 8) {
        quint64 word;
        std::memcpy(&word, text.Data + from, sizeof word);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        for (quint64 marks = zeroBytes(word ^ (ones * '|')) | zeroBytes(word ^ (ones * '\n')); marks != 0;
             marks &= marks - 1)
            visit(from + std::countr_zero(marks) / 8);
    }
    for (; from < text.Size; ++from)
        if (text.Data[from] == '|' || text.Data[from] == '\n')
            visit(from);
}

struct LineEnds {
    bool CrLf = false; // some LF follows a CR
    bool Lf = false;   // the text holds an LF at all
};

// True when the bytes between from and to are hexadecimal digits, at least one.
template <typename Char> bool AllHex(const Char *data, qsizetype from, qsizetype to) {
    if (from >= to)
        return false;
    for (qsizetype at = from; at < to; ++at) {
        const Char c = data[at];
        if (!((c >= Char('0') && c <= Char('9')) || (c >= Char('A') && c <= Char('F')) ||
              (c >= Char('a') && c <= Char('f'))))
            return false;
    }
    return true;
}

template <typename Char> bool ValidLine(Units<Char> text, qsizetype from, qsizetype to) {
    if constexpr (std::is_same_v<Char, char>)
        return QByteArrayView(text.Data + from, to - from).isValidUtf8();
    else
        return true;
}

// One pass over the text, from one "|" or LF to the next. With crLf, a line
// ends at CR LF or at a bare LF right after a record's item text, and any
// other bare LF is part of it; without, every LF ends a line. A line with
// exactly three separators is a record.
template <typename Char>
DatabaseIndex IndexLines(Units<Char> text, bool crLf, LineEnds *ends = nullptr, bool checkLines = false) {
    DatabaseIndex index;
    // A record line takes a few dozen bytes; the list then seldom grows.
    index.Records.reserve(text.Size / 24 + 1);
    qsizetype lineStart = 0;
    qsizetype lastBar = 0;
    int bars = 0;
    int number = 1;
    const auto endLine = [&](qsizetype end, qsizetype endLength) {
        if (bars == 3)
            index.Records.append({qint32(lineStart), quint32(end - lineStart), quint32(endLength)});
        else if (end > lineStart && index.SkippedLines++ == 0)
            index.FirstSkippedLine = number;
        if (checkLines && !ValidLine(text, lineStart, end))
            index.BadLines.append(number);
        ++number;
        bars = 0;
    };
    LineEnds seen;
    ForEachMark(text, [&](qsizetype at) {
        if (text.Data[at] == Char('|')) {
            ++bars;
            lastBar = at;
            return;
        }
        seen.Lf = true;
        const bool afterCr = at > lineStart && text.Data[at - 1] == Char('\r');
        seen.CrLf = seen.CrLf || afterCr;
        // An empty line right after a record that a bare LF ended is a line of its own too.
        const bool emptyAfterLf = at == lineStart && at > 0 && text.Data[at - 1] == Char('\n') &&
                                  (at < 2 || text.Data[at - 2] != Char('\r'));
        if (crLf && !afterCr && !emptyAfterLf && !(bars == 3 && AllHex(text.Data, lastBar + 1, at)))
            return;
        const qsizetype endLength = crLf && afterCr ? 2 : 1;
        endLine(at + 1 - endLength, endLength);
        lineStart = at + 1;
    });
    index.LastLineOpen = lineStart < text.Size;
    if (index.LastLineOpen)
        endLine(text.Size, 0);
    if (ends)
        *ends = seen;
    return index;
}

template <typename Char> DatabaseIndex Index(Units<Char> text, bool checkLines = false) {
    LineEnds ends;
    DatabaseIndex index = IndexLines(text, true, &ends, checkLines);
    // One record may hold a bare LF in a field; only more records make LF the
    // line end, or as many in a text whose last line ends in LF, as editors
    // that end lines in LF save it.
    if (ends.CrLf || !ends.Lf)
        return index;
    DatabaseIndex byLf = IndexLines(text, false, nullptr, checkLines);
    const bool endsInLf = text.Size > 0 && text.Data[text.Size - 1] == Char('\n');
    const qsizetype more = byLf.Records.size() - index.Records.size();
    return more > 0 || (more == 0 && endsInLf) ? byLf : index;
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

// The starts of the four fields of a line of UTF-8, at most maxBytes of each,
// cut before a character that would not fit whole, with "…" when cut. The
// line is looked through once for its separators.
QStringList FieldStarts(Units<char> text, LineSpan span, qsizetype maxBytes) {
    const char *line = text.Data + span.Start;
    qsizetype bars[3];
    if (!FindSeparators(line, span.Length, bars))
        return QStringList(4);
    QStringList fields;
    for (int field = 0; field < 4; ++field) {
        const qsizetype start = field == 0 ? 0 : bars[field - 1] + 1;
        const qsizetype end = field == 3 ? span.Length : bars[field];
        if (end - start <= maxBytes) {
            fields.append(ToText(line + start, end - start));
            continue;
        }
        qsizetype cut = start + maxBytes;
        while (cut > start && (quint8(line[cut]) & 0xC0) == 0x80)
            --cut;
        fields.append(ToText(line + start, cut - start) + QChar(0x2026));
    }
    return fields;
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

DatabaseIndex IndexDatabaseUtf8CheckingLines(QByteArrayView utf8Text) {
    return Index(UnitsOf(utf8Text), true);
}

namespace {

IndexedDatabase IndexedFrom(DatabaseFile file);

qint64 NowNs() {
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

IndexedDatabase ReadIndexed(const QString &path, DatabaseEncodings taken, qint64 readBeganNs) {
    const std::optional<FileState> state = StateOf(path);
    IndexedDatabase database = IndexedFrom(ReadDatabaseBytes(path, taken));
    database.ReadBeganNs = readBeganNs;
    database.State = state;
    return database;
}

} // namespace

IndexedDatabase IndexDatabaseBytes(QByteArray bytes, const QString &path) {
    return IndexedFrom(DecodeDatabaseBytes(std::move(bytes), path, DatabaseEncodings::Utf8OrGb18030));
}

namespace {

IndexedDatabase IndexedFrom(DatabaseFile file) {
    IndexedDatabase database;
    database.Result = file.Result;
    if (!file.Result.ok())
        return database;
    database.Bytes = std::move(file.Bytes);
    database.Encoding = file.Encoding;
    database.MarkLength = file.MarkLength;
    if (file.Encoding != TextEncoding::Utf8)
        database.Converted = file.Text.toUtf8();
    database.Index = file.Encoding == TextEncoding::Utf8 && !file.ValidUtf8
                         ? IndexDatabaseUtf8CheckingLines(database.Utf8Text())
                         : IndexDatabaseUtf8(database.Utf8Text());
    return database;
}

} // namespace

IndexedDatabase ReadIndexedDatabase(const QString &path) {
    return ReadIndexed(path, DatabaseEncodings::Utf8Only, NowNs());
}

IndexedDatabase ReadIndexedDatabaseBeganAt(const QString &path, qint64 readBeganNs) {
    return ReadIndexed(path, DatabaseEncodings::Utf8Only, readBeganNs);
}

IndexedDatabase ReadIndexedDatabaseUtf8OrGb18030(const QString &path) {
    return ReadIndexed(path, DatabaseEncodings::Utf8OrGb18030, NowNs());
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

QStringList FieldStartsAt(QByteArrayView utf8Text, LineSpan span, qsizetype maxBytes) {
    return FieldStarts(UnitsOf(utf8Text), span, maxBytes);
}

} // namespace varnok
