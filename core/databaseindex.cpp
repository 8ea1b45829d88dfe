// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/databaseindex.h"

#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>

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

// One pass over the text, from one "|" or LF to the next. With crLf, a line
// ends at CR LF and a bare LF is part of it; without, every LF ends a line. A
// line with exactly three separators is a record.
template <typename Char> DatabaseIndex IndexLines(Units<Char> text, bool crLf, LineEnds *ends = nullptr) {
    DatabaseIndex index;
    // A record line takes a few dozen bytes; the list then seldom grows.
    index.Records.reserve(text.Size / 24 + 1);
    qsizetype lineStart = 0;
    int bars = 0;
    int number = 1;
    const auto endLine = [&](qsizetype end) {
        if (bars == 3)
            index.Records.append({qint32(lineStart), qint32(end - lineStart)});
        else if (end > lineStart && index.SkippedLines++ == 0)
            index.FirstSkippedLine = number;
        ++number;
        bars = 0;
    };
    LineEnds seen;
    ForEachMark(text, [&](qsizetype at) {
        if (text.Data[at] == Char('|')) {
            ++bars;
            return;
        }
        seen.Lf = true;
        const bool afterCr = at > lineStart && text.Data[at - 1] == Char('\r');
        seen.CrLf = seen.CrLf || afterCr;
        if (crLf && !afterCr)
            return;
        endLine(crLf ? at - 1 : at);
        lineStart = at + 1;
    });
    if (lineStart < text.Size)
        endLine(text.Size);
    if (ends)
        *ends = seen;
    return index;
}

template <typename Char> DatabaseIndex Index(Units<Char> text) {
    LineEnds ends;
    DatabaseIndex index = IndexLines(text, true, &ends);
    // One record may hold a bare LF in a field; only more records make LF the line end.
    if (ends.CrLf || !ends.Lf)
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

namespace {

qint64 NowNs() {
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

IndexedDatabase ReadIndexed(const QString &path, DatabaseEncodings taken, qint64 readBeganNs) {
    IndexedDatabase database;
    database.ReadBeganNs = readBeganNs;
    database.State = StateOf(path);
    DatabaseFile file = ReadDatabaseBytes(path, taken);
    database.Result = file.Result;
    if (!file.Result.ok())
        return database;
    database.Bytes = std::move(file.Bytes);
    database.Encoding = file.Encoding;
    if (file.Encoding == TextEncoding::Utf8) {
        database.MarkLength = database.Bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    } else {
        database.MarkLength = database.Bytes.startsWith("\x84\x31\x95\x33") ? 4 : 0;
        database.Converted = file.Text.toUtf8();
    }
    database.Index = IndexDatabaseUtf8(database.Utf8Text());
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
