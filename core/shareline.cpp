// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/shareline.h"

#include "core/itemrecord.h"

#include <QStringDecoder>

#include <array>

namespace varnok {

namespace {

// A line starts with this text, and a field never holds it unescaped.
const QStringView Magic = u"VARNOK";
const QString Version = QStringLiteral("1");
// Closes each of the four fields; the checksum follows the last one.
constexpr QChar FieldEnd = u':';
// The fields are name, size code, description and item text, in that order.
constexpr int FieldCount = 4;
// The checksum is 32 bits written in hexadecimal.
constexpr int ChecksumDigits = 8;

std::array<quint32, 256> Crc32Table() {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        // This is the standard reflected CRC-32 polynomial, giving one table entry per byte value.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

quint32 Crc32(QByteArrayView bytes) {
    // The table is built once, on the first call.
    static const std::array<quint32, 256> table = Crc32Table();
    // The CRC starts at all ones and flips every bit at the end, as standard CRC-32 does.
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes)
        crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QString ChecksumText(QStringView checked) {
    // Computed over the UTF-8 bytes of the text and padded to 8 upper-case digits, so 0x1F gives
    // "0000001F".
    return QStringLiteral("%1").arg(Crc32(checked.toUtf8()), ChecksumDigits, 16, QChar(u'0')).toUpper();
}

// Characters that a chat may put into a line, or turn into others: a line never holds them as they are.
bool IsQuoteOrBracket(char32_t c) {
    switch (c) {
    case U'"':
    case U'\'':
    case U'`':
    case U'<':
    case U'>':
    case U'\u2018':
    case U'\u2019':
    case U'\u201C':
    case U'\u201D':
    case U'\u300C':
    case U'\u300D':
    case U'\u300E':
    case U'\u300F':
    case U'\u00AB':
    case U'\u00BB':
        return true;
    default:
        return false;
    }
}

// What a chat inserts and the parser drops: spaces, line breaks and invisible formatting.
bool IsDropped(char32_t c) {
    // This takes in zero-width characters such as U+200B and U+FEFF, which fall in the format
    // category.
    const QChar::Category category = QChar::category(c);
    return QChar::isSpace(c) || category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Escaping these keeps each encoded field free of field ends, of anything the scanner drops and of
// anything that ends a line.
bool IsEscaped(char32_t c) {
    return c == U'%' || c == U':' || c == U'|' || IsQuoteOrBracket(c) || IsDropped(c) ||
           QChar::category(c) == QChar::Other_Control;
}

// The code point at i and the number of UTF-16 units it takes; a lone surrogate stands for itself.
char32_t CodePointAt(QStringView text, qsizetype i, qsizetype *units) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *units = 1;
    return c.unicode();
}

void AppendEscaped(QString &out, QStringView character) {
    // One %HH is written per UTF-8 byte: ':' gives "%3A", and U+201C gives "%E2%80%9C".
    for (const char b : character.toUtf8())
        out += QStringLiteral("%%1").arg(quint8(b), 2, 16, QChar(u'0')).toUpper();
}

QString EncodeField(const QString &field) {
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size();) {
        qsizetype units = 1;
        const char32_t c = CodePointAt(field, i, &units);
        const QStringView character = QStringView(field).mid(i, units);
        // A "V" that begins "VARNOK" becomes "%56", so no field text is taken for the start of the
        // next line.
        if (IsEscaped(c) || (c == U'V' && QStringView(field).mid(i).startsWith(Magic)))
            AppendEscaped(out, character);
        else
            out += character;
        i += units;
    }
    return out;
}

} // namespace

QString FormatShareLine(const DatabaseRecord &record) {
    // The line is "VARNOK1:", then each field escaped and closed by ':', then the checksum of all
    // of it. For example, "VARNOK1:a:1X1:b:c:" is followed by 8 hex digits.
    QString line = Magic.toString() + Version + FieldEnd;
    for (const QString *field : {&record.Name, &record.SizeCode, &record.Description, &record.ItemText})
        line += EncodeField(*field) + FieldEnd;
    return line + ChecksumText(line);
}

bool IsItemText(const QString &itemText) {
    // An item text needs two hex characters per byte and at least seven bytes before the bytes are
    // tested.
    if (itemText.size() % 2 != 0 || itemText.size() < 14)
        return false;
    const std::optional<QByteArray> bytes = ItemBytesFromText(itemText);
    return bytes && StartTestHolds(reinterpret_cast<const quint8 *>(bytes->constData()));
}

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// One share line as it stands in the text, its dropped characters taken out.
struct Candidate {
    QString Version;
    QString Checked; // prefix and fields: what the checksum covers
    QStringList Fields;
    QString Checksum;
    bool Complete = false;
};

class Scanner {
public:
    // The scanner holds only a view, so the text must outlive it.
    explicit Scanner(QStringView text) : m_text(text) {}

    // The next "VARNOK" followed by a version and ":"; false when there is none.
    bool NextStart() {
        while (true) {
            // Searching resumes after the last start or body that was read.
            const qsizetype at = m_text.indexOf(Magic, m_pos);
            if (at < 0)
                return false;
            m_pos = at + Magic.size();
            QString version;
            // Digits and dropped characters may mix after the magic, so "VARNOK 1 :" gives version
            // "1".
            while (m_pos < m_text.size() && (IsAsciiDigit(m_text[m_pos]) || Dropped(m_pos))) {
                if (IsAsciiDigit(m_text[m_pos]))
                    version += m_text[m_pos];
                m_pos += Units(m_pos);
            }
            // Without digits or a closing ':', m_pos is already past this magic and the search
            // goes on from there.
            if (!version.isEmpty() && m_pos < m_text.size() && m_text[m_pos] == FieldEnd) {
                ++m_pos;
                m_version = version;
                return true;
            }
        }
    }

    const QString &VersionFound() const { return m_version; }

    // The fields and the checksum after the start just found.
    Candidate Body() {
        Candidate found;
        found.Version = m_version;
        // The prefix is rebuilt in its plain form, so spaces a chat put into it do not change the
        // checksum.
        found.Checked = Magic.toString() + m_version + FieldEnd;
        QString field;
        while (found.Fields.size() < FieldCount) {
            // A line that breaks off before its fourth ':' is returned incomplete.
            if (m_pos >= m_text.size() || Ends(m_pos))
                return found;
            if (Dropped(m_pos)) {
                m_pos += Units(m_pos);
                continue;
            }
            const QStringView character = m_text.mid(m_pos, Units(m_pos));
            m_pos += character.size();
            // Dropped characters were skipped above, so the checksum covers only what the line
            // itself holds.
            found.Checked += character;
            // Each ':' closes a field; an encoded field holds no other ':'.
            if (character == FieldEnd)
                found.Fields.append(std::exchange(field, QString()));
            else
                field += character;
        }
        while (found.Checksum.size() < ChecksumDigits && m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (Dropped(m_pos)) {
                m_pos += Units(m_pos);
                continue;
            }
            // Only upper-case hex is read, as ChecksumText writes it; any other character leaves
            // the line incomplete.
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
                return found;
            found.Checksum += c;
            ++m_pos;
        }
        // Reading stops after 8 digits, so a digit that follows them is left to the surrounding
        // text.
        found.Complete = found.Checksum.size() == ChecksumDigits;
        return found;
    }

private:
    qsizetype Units(qsizetype i) const {
        qsizetype units = 1;
        CodePointAt(m_text, i, &units);
        return units;
    }
    bool Dropped(qsizetype i) const {
        qsizetype units = 1;
        return IsDropped(CodePointAt(m_text, i, &units));
    }
    // A character that no line holds as it stands, or the start of the next line.
    bool Ends(qsizetype i) const {
        qsizetype units = 1;
        const char32_t c = CodePointAt(m_text, i, &units);
        // Newline and tab are controls, but they are also spaces, so they are dropped rather than
        // ending the line.
        return c == U'|' || IsQuoteOrBracket(c) ||
               (QChar::category(c) == QChar::Other_Control && !IsDropped(c)) ||
               m_text.mid(i).startsWith(Magic);
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    QString m_version;
};

int HexValue(QChar c) {
    return HexDigitValue(c);
}

// The field's text with its escapes undone; false for a broken escape or bytes that are no UTF-8.
bool DecodeField(const QString &encoded, QString *decoded) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != u'%') {
            // A run at a time, so that a surrogate pair stays one character.
            qsizetype end = encoded.indexOf(u'%', i);
            if (end < 0)
                end = encoded.size();
            const QStringView run = QStringView(encoded).mid(i, end - i);
            // A lone surrogate in a run is not text, and it refuses the field.
            if (!run.isValidUtf16())
                return false;
            bytes += run.toUtf8();
            // i is set one before end, so the loop's ++i lands on the '%' or on the end.
            i = end - 1;
            continue;
        }
        // A '%' needs two more characters, so "%4" at the end is refused.
        const int high = i + 2 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? HexValue(encoded[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        // Two hex digits give one byte: "%3A" gives 0x3A.
        bytes += char(high * 16 + low);
        i += 2;
    }
    // A field may start with U+FEFF: kept, not taken for a byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    *decoded = decoder.decode(bytes);
    // Bytes that are not valid UTF-8, such as those from "%FF", refuse the field.
    return !decoder.hasError();
}

QString Numbered(int number, const QString &why) {
    return QStringLiteral("第 %1 条分享文本%2").arg(number).arg(why);
}

// The number is the line's place among all the starts found in the text.
ShareRefusal Refusal(int number, ShareProblem problem, const QString &why) {
    return {number, problem, Numbered(number, why)};
}

// The record a complete line of this version holds, or why it is refused.
std::optional<ShareRefusal> Check(const Candidate &line, int number, DatabaseRecord *record) {
    // The checksum is tested first, so a changed line is reported as such before its fields are
    // decoded.
    if (line.Checksum != ChecksumText(line.Checked))
        return Refusal(number, ShareProblem::ChecksumWrong,
                       QStringLiteral("的校验和不对：文本在传递中被改动了。"));
    // On a refusal the record may be partly filled; ParseShareLines then drops it.
    QString *fields[FieldCount] = {&record->Name, &record->SizeCode, &record->Description, &record->ItemText};
    for (int k = 0; k < FieldCount; ++k)
        if (!DecodeField(line.Fields[k], fields[k]))
            return Refusal(number, ShareProblem::FieldNotStorable, QStringLiteral("的字段不是有效的文本。"));
    QString problem;
    if (!RecordFitsDatabase(*record, &problem))
        return Refusal(number, ShareProblem::FieldNotStorable,
                       QStringLiteral("的字段无法存入物品数据库：%1。").arg(problem));
    // This is checked last, so a field the database cannot hold is reported before the item bytes
    // are tested.
    if (!IsItemText(record->ItemText))
        return Refusal(number, ShareProblem::NotAnItem, QStringLiteral("的物品数据不是一件物品。"));
    return std::nullopt;
}

} // namespace

ShareParse ParseShareLines(QStringView text) {
    ShareParse parse;
    Scanner scanner(text);
    // number counts every start, refused ones included, so each reason names the line by its place
    // in the text.
    for (int number = 1; scanner.NextStart(); ++number) {
        // The body of another version is not read; its fields are passed over by the next search
        // for the magic.
        if (scanner.VersionFound() != Version) {
            parse.Refused.append(Refusal(number, ShareProblem::UnknownVersion,
                                         QStringLiteral("是本程序不认识的格式版本 %1，请使用更新的 Varnok。")
                                             .arg(scanner.VersionFound())));
            continue;
        }
        const Candidate line = scanner.Body();
        // After this refusal the scan goes on from where the body stopped, so a later line in the
        // same text is still found.
        if (!line.Complete) {
            parse.Refused.append(
                Refusal(number, ShareProblem::Incomplete, QStringLiteral("不完整：缺少字段或校验和。")));
            continue;
        }
        DatabaseRecord record;
        if (const std::optional<ShareRefusal> refused = Check(line, number, &record))
            parse.Refused.append(*refused);
        else
            parse.Records.append(record);
    }
    return parse;
}

} // namespace varnok
