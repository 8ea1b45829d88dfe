// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the seed corpus of the fuzz targets into the folder given as the only
// argument: small stash files and database files made by the project's own
// writer, and append inputs that describe ordinary and limit cases.
#include "core/itemdatabase.h"
#include "core/shareline.h"
#include "core/stashwriter.h"
#include "fuzz/appendinput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace varnok {
namespace {

const QByteArray SeedItem = QByteArray::fromHex("1000A0000500F87CEF03");

bool Save(const QDir &dir, const QString &name, const QByteArray &bytes) {
    QFile file(dir.filePath(name));
    // True only when the file opened and every byte was written; Truncate replaces any earlier
    // file of the same name, and the && skips the write when the open fails.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty QByteArray, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stash of several copies of the seed item, written by the writer itself.
QByteArray WrittenStash(const QTemporaryDir &tmp) {
    const QString path = tmp.filePath(QStringLiteral("seed.vlk"));
    // The file is created holding two bytes before ResetStash works on it, and the return values
    // of these calls are not checked here.
    Save(QDir(tmp.path()), QStringLiteral("seed.vlk"), "JM");
    ResetStash(path);
    // The first item text is SeedItem as upper-case hex, so it always matches the bytes the other
    // seeds embed.
    AppendCopies(path, QString::fromLatin1(SeedItem.toHex().toUpper()), 6, 2, 2, 5, 0);
    AppendCopies(path, QStringLiteral("0000300000000A11"), 2, 1, 1, 8, 9);
    return ReadAll(path);
}

bool WriteStashSeeds(const QDir &dir, const QTemporaryDir &tmp) {
    const QByteArray example = QByteArray::fromHex("4A4D01001000A0000500F87CEF03");
    QByteArray mismatch = example;
    // Copies of the example that differ from it only at byte 2, or by one 0xFF byte inserted
    // before index 4.
    mismatch[2] = 2;
    QByteArray misplaced = example;
    misplaced.insert(4, '\xFF');
    // The explicit length 4 keeps the NUL bytes, which a plain char-pointer constructor would stop
    // at; the && chain stops at the first failed Save.
    return Save(dir, "example", example) && Save(dir, "empty", QByteArray("JM\0\0", 4)) &&
           Save(dir, "mismatch", mismatch) && Save(dir, "misplaced", misplaced) &&
           Save(dir, "written", WrittenStash(tmp));
}

bool WriteAppendSeeds(const QDir &dir) {
    const QByteArray records = QByteArray::fromHex("1000A0000500F87CEF03");
    QByteArray highRow = SeedItem;
    // Same item as SeedItem except that byte 6 becomes 0xFE.
    highRow[6] = char(0xFE);
    // Designated initializers must follow AppendSeed's member order; members left out keep their
    // default values.
    const AppendSeed seeds[] = {
        {.N = 3, .Item = SeedItem},
        {.N = 6, .Size = 4, .StartX = 5, .Item = SeedItem, .Records = records},
        {.N = 2, .StartX = 8, .StartY = 9, .Item = SeedItem, .Records = records},
        {.Flags = CountFromStarts | OriginForm | LowerCase,
         .N = 10,
         .Size = 6,
         .Item = SeedItem,
         .Mask = "\x55\xAA"},
        {.N = 0, .Item = SeedItem, .Records = records},
        {.Flags = OriginForm, .Count = 32766, .N = 2, .Item = SeedItem},
        {.Flags = 0, .N = 40, .StartY = 9, .Item = highRow},
        {.N = 4, .Item = QByteArray::fromHex("1000A000050C")},
        {.Flags = CountFromStarts | SpoilHex, .N = 1, .Item = SeedItem},
        {.N = 200, .Size = 0xFE, .Item = SeedItem},
        {.N = 3, .Size = 0xFE, .Item = QByteArray::fromHex("1000A0000500")},
    };
    int i = 0;
    for (const AppendSeed &seed : seeds) {
        // ++i runs first, so the eleven seeds are named append1 to append11 in array order; a
        // failed Save returns at once and leaves the earlier files in place.
        if (!Save(dir, QStringLiteral("append%1").arg(++i), EncodeAppendInput(seed)))
            return false;
    }
    return true;
}

bool WriteDatabaseSeeds(const QDir &dir, const QTemporaryDir &tmp) {
    const QString seeded = tmp.filePath(QStringLiteral("seeded.txt"));
    const QString saved = tmp.filePath(QStringLiteral("saved.txt"));
    // One ordinary record, one with every field empty, and one with padded spaces and CR and LF
    // inside its description.
    const QList<DatabaseRecord> records = {
        {QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"),
         QStringLiteral("1000A0000500F87CEF03")},
        {QString(), QString(), QString(), QString()},
        {QStringLiteral(" 盾 "), QStringLiteral("2X3"), QStringLiteral("two\nlines\rhere"),
         QStringLiteral("00")},
    };
    // CR LF separated lines with three fields, no fields, five fields and four fields; the last
    // line has no line ending.
    const QByteArray skipped = "a|b|c\r\n\r\na|b|c|d|e\r\nname|1X2|desc|0011";
    // Both database files are written in the temporary folder first and only their bytes are
    // copied out; "bom" is just the UTF-8 byte order mark.
    return SeedDatabaseFile(seeded) && SaveDatabaseFile(saved, records) &&
           Save(dir, "seeded", ReadAll(seeded)) && Save(dir, "saved", ReadAll(saved)) &&
           Save(dir, "empty", QByteArray()) && Save(dir, "bom", "\xEF\xBB\xBF") &&
           Save(dir, "skipped", skipped);
}

// Chat texts around lines written by the formatter, and a broken one.
bool WriteShareLineSeeds(const QDir &dir) {
    const QString seed = FormatShareLine({QStringLiteral("伊斯"), QStringLiteral("1X1"),
                                          QStringLiteral("6号符文"), QStringLiteral("1000A0000500F87CEF03")});
    const QString odd = FormatShareLine({QStringLiteral("a b%:|"), QStringLiteral("2X3"),
                                         QStringLiteral("“引”\r\n"), QStringLiteral("0000300000000A11")});
    // odd is split after 30 characters with a newline between the halves; if it is shorter, left()
    // gives all of it and mid() an empty string.
    const QString chat = QStringLiteral("给你 \"") + seed + QStringLiteral("\" 和 ") + odd.left(30) +
                         QStringLiteral("\n") + odd.mid(30) + QStringLiteral(" VARNOK2:x");
    return Save(dir, "seed", seed.toUtf8()) && Save(dir, "odd", odd.toUtf8()) &&
           Save(dir, "chat", chat.toUtf8()) && Save(dir, "database", SeedRecordText().toUtf8());
}

} // namespace
} // namespace varnok

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        // Exit code 2 for a wrong argument count, 1 for any failed write, 0 when every seed was
        // written.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Shared by the stash and database seeds, whose file names do not collide; it is removed when
    // main returns.
    QTemporaryDir tmp;
    // Short-circuit order: one failure stops all later folders and seeds, and the shareline folder
    // is made only after the database seeds are written.
    const bool made = tmp.isValid() && out.mkpath(QStringLiteral("scanstash")) &&
                      out.mkpath(QStringLiteral("appendcopies")) && out.mkpath(QStringLiteral("database")) &&
                      varnok::WriteStashSeeds(QDir(out.filePath(QStringLiteral("scanstash"))), tmp) &&
                      varnok::WriteAppendSeeds(QDir(out.filePath(QStringLiteral("appendcopies")))) &&
                      varnok::WriteDatabaseSeeds(QDir(out.filePath(QStringLiteral("database"))), tmp) &&
                      out.mkpath(QStringLiteral("shareline")) &&
                      varnok::WriteShareLineSeeds(QDir(out.filePath(QStringLiteral("shareline"))));
    if (!made)
        std::fprintf(stderr, "could not write the seed corpus into %s\n", argv[1]);
    return made ? 0 : 1;
}
