// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace varnok {

// An item's place on the stash grid, column X and row Y counted from 0.
struct Cell {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Cell &, const Cell &) = default;
};

// The start test on the bytes +0 to +6 of a candidate record, all present.
inline bool StartTestHolds(const quint8 *record) {
    const quint8 lowNibble6 = record[6] & 0x0F;
    return (record[0] == 0x00 || record[0] == 0x10) && record[1] < 0x40 && (record[2] & 0x0F) == 0 &&
           (record[5] & 0x03) == 0 && lowNibble6 >= 8 && lowNibble6 <= 10;
}

// True when a record begins at position p (counted from 1). Positions whose
// bytes up to p + 6 are not all present are never a record start.
bool IsRecordStart(QByteArrayView bytes, qsizetype p);

// The cell held by bytes +5 and +6 of a record whose start test held.
Cell DecodeCell(quint8 byte5, quint8 byte6);

// Bytes +5 and +6 of a copy placed at a cell.
struct CellBytes {
    quint8 Byte5 = 0;
    quint8 Byte6 = 0;
    friend bool operator==(const CellBytes &, const CellBytes &) = default;
};

// The bytes +5 and +6 that put an item at the cell: byte +5 is replaced whole,
// the row's high part is added to the item's own byte +6 (whose low nibble is 8
// in origin form). The caller keeps textByte6 + Y / 4 within 255.
CellBytes EncodeCell(Cell cell, quint8 textByte6);

// Writes count bytes as upper-case hexadecimal digits, two UTF-16 code units a
// byte, to out, which has room for 2 * count of them.
void WriteHexDigits(const quint8 *in, qsizetype count, char16_t *out);

// Bytes first..last (1-based, inclusive) as upper-case hexadecimal text.
// An empty range, or one outside the bytes, gives the empty text.
QString ToItemText(QByteArrayView bytes, qsizetype first, qsizetype last);

// The same item moved to cell (0, 0): characters 11-12 become "00" and
// character 14 becomes "8"; never fails, also on short texts.
QString ToOriginForm(const QString &itemText);

// The value of one hexadecimal digit, or -1 when the character is not one.
int HexDigitValue(QChar c);

// The bytes an item text of even length stands for, either case of digit;
// nullopt when some pair is not two hexadecimal digits.
std::optional<QByteArray> ItemBytesFromText(const QString &itemText);

} // namespace varnok
