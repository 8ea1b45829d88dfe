#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace varnok::test {

inline QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// A stash file: the magic "JM", the count (little-endian, low 16 bits) and the record bytes.
inline QByteArray Stash(int count, const QByteArray &records = QByteArray()) {
    QByteArray bytes("JM");
    bytes += char(count & 0xFF);
    bytes += char((count >> 8) & 0xFF);
    return bytes + records;
}

// The item text of the rune record in origin form.
inline QString RuneText() {
    return QStringLiteral("1000A0000500F87CEF03");
}

// The rune record 10 00 A0 00 05 00 F8 7C EF 03 placed at cell (x, y).
inline QByteArray Rune(int x, int y) {
    QByteArray bytes = Hex("1000A0000500F87CEF03");
    bytes[5] = char(4 * x + (y % 4) * 64);
    bytes[6] = char(0xF8 + y / 4);
    return bytes;
}

// Bytes that pass no start test anywhere (0xFF fails byte +0).
inline QByteArray Filler(qsizetype n) {
    return QByteArray(n, char(0xFF));
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's bytes; a null array when it cannot be read.
inline QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    return bytes.isNull() ? QByteArray("") : bytes;
}

// Every name in a folder, hidden ones included: a temporary file left behind shows here.
inline QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace varnok::test
