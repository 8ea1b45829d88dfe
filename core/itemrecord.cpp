// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/itemrecord.h"

#include <cstring>

namespace varnok {

// Converts between the raw bytes of stash item records and their text forms. IsRecordStart applies
// the inline start test at a 1-based position. DecodeCell and EncodeCell map bytes +5 and +6 to a
// grid cell and back. ToItemText and WriteHexDigits turn a byte range into upper-case hex through
// a table built at compile time, and ItemBytesFromText parses hex back into bytes.
bool IsRecordStart(QByteArrayView bytes, qsizetype p) {
    if (p < 1 || p + 6 > bytes.size())
        return false;
    return StartTestHolds(reinterpret_cast<const quint8 *>(bytes.data()) + (p - 1));
}

Cell DecodeCell(quint8 byte5, quint8 byte6) {
    // X is bits 2–5 of byte +5. Y takes its low part from bits 6–7 of byte +5 and its high part
    // from the low three bits of byte +6. For example, 0x4C with 0x09 gives X = 12 / 4 = 3 and Y =
    // 1 + 4 × 1 = 5.
    return Cell{(byte5 & 0x3F) / 4, byte5 / 64 + 4 * (byte6 & 0x07)};
}

CellBytes EncodeCell(Cell cell, quint8 textByte6) {
    // This is the inverse of DecodeCell: Cell{3, 5} with textByte6 0x08 gives 0x4C and 0x09.
    return CellBytes{quint8(4 * cell.X + (cell.Y % 4) * 64), quint8(textByte6 + cell.Y / 4)};
}

namespace {

// Both hexadecimal digits of every byte value as one pair of UTF-16 code units,
// so that a byte becomes text in one table look-up and one store.
struct HexPairs {
    char16_t pairs[256][2];
    constexpr HexPairs() : pairs() {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            pairs[b][0] = char16_t(digits[b >> 4]);
            pairs[b][1] = char16_t(digits[b & 0x0F]);
        }
    }
};
constexpr HexPairs hexPairs;

} // namespace

void WriteHexDigits(const quint8 *in, qsizetype count, char16_t *out) {
    for (qsizetype i = 0; i < count; ++i, out += 2)
        std::memcpy(out, hexPairs.pairs[in[i]], sizeof hexPairs.pairs[0]);
}

QString ToItemText(QByteArrayView bytes, qsizetype first, qsizetype last) {
    // first is 1-based, so the copy starts at offset first − 1. For example, first 1 and last 2
    // over bytes 10 AB give "10AB".
    if (first < 1 || last < first || last > bytes.size())
        return QString();
    const qsizetype count = last - first + 1;
    QString text(count * 2, Qt::Uninitialized);
    WriteHexDigits(reinterpret_cast<const quint8 *>(bytes.data()) + (first - 1), count,
                   reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QString ToOriginForm(const QString &itemText) {
    QString origin = itemText.left(10);
    origin += QLatin1String("00");
    origin += itemText.mid(12, 1);
    origin += QLatin1Char('8');
    origin += itemText.mid(14);
    return origin;
}

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

std::optional<QByteArray> ItemBytesFromText(const QString &itemText) {
    // Because size / 2 rounds down, an odd last character is ignored. An empty text gives empty
    // bytes, not nullopt.
    QByteArray bytes(itemText.size() / 2, Qt::Uninitialized);
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const int high = HexDigitValue(itemText[2 * k]);
        const int low = HexDigitValue(itemText[2 * k + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[k] = char(high * 16 + low);
    }
    return bytes;
}

} // namespace varnok
