// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/stashfixtures.h"

#include <QDir>
#include <QFile>

namespace varnok::test {

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// Starts from the bytes of the rune at (0, 0) and overwrites only bytes +5 and +6. Byte +5 takes
// 4·x plus 64 times the remainder of y by 4, and byte +6 takes 0xF8 plus y divided by 4. For (2,
// 1): +5 = 8 + 64 = 0x48 and +6 = 0xF8. For (10, 11): +5 = 40 + 192 = 0xE8 and +6 = 0xF8 + 2 =
// 0xFA. For (0, 0) both bytes equal the template's own.
QByteArray RuneRecord(int x, int y) {
    QByteArray record = Hex("1000A0000500F87CEF03");
    record[5] = char(4 * x + (y % 4) * 64);
    record[6] = char(0xF8 + y / 4);
    return record;
}

QString RuneItemText(int x, int y) {
    return QString::fromLatin1(RuneRecord(x, y).toHex().toUpper());
}

QByteArray StashFile(int count, const QByteArray &records) {
    QByteArray bytes("JM");
    bytes += char(count & 0xFF);
    bytes += char((count >> 8) & 0xFF);
    return bytes + records;
}

QByteArray StashFile(int count, const QList<QByteArray> &records) {
    QByteArray bytes = StashFile(count);
    for (const QByteArray &record : records)
        bytes += record;
    return bytes;
}

// The same 14 bytes that StashFile(1, RuneRecord(0, 0)) builds: "JM", the count 1 little-endian,
// then the record.
QByteArray OneRuneStash() {
    return Hex("4A4D01001000A0000500F87CEF03");
}

// Equal to StashFile(0): the header alone, with no records.
QByteArray EmptyStash() {
    return Hex("4A4D0000");
}

QByteArray TwoRuneStash() {
    return StashFile(2, {RuneRecord(2, 1), RuneRecord(10, 11)});
}

// 10 08 00 00 00 passes the start test at its first byte only, the next copy
// supplies bytes +5 and +6, and the last is completed by two more bytes.
QByteArray TinyRecords(qsizetype count) {
    return Hex("1008000000").repeated(count) + Hex("1008");
}

QByteArray Filler(qsizetype n) {
    return QByteArray(n, char(0xFF));
}

QByteArray DatabaseBytes(const QString &text) {
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // Truncate drops any longer earlier content. A short write counts as failure, just as a failed
    // open does.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // Turns a null result from reading an empty file into an empty, non-null array, so that only a
    // file that cannot be opened reads as null.
    return bytes.isNull() ? QByteArray("") : bytes;
}

// Sorted by name, so that two listings of the same folder compare equal with QCOMPARE.
QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace varnok::test
