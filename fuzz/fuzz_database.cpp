// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// database.txt from arbitrary bytes: reading never crashes, a file is taken
// exactly when it is valid UTF-8, and records that the format can hold read
// back the same after a save.
#include "core/databaseindex.h"
#include "core/itemdatabase.h"
#include "fuzz/appendinput.h"
#include "fuzz/fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace varnok {
namespace {

const QTemporaryDir &Dir() {
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir;
}

void WriteAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

int ContinuationBytes(quint8 lead) {
    if (lead < 0x80)
        return 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

// Strict UTF-8, written out on its own: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(QByteArrayView bytes) {
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = quint8(bytes[i]);
        const int extra = ContinuationBytes(b);
        if (extra < 0 || i + extra >= bytes.size())
            return false;
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto c = quint8(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

const QByteArray Bom("\xEF\xBB\xBF");

// Saving fitting records writes the mark and their text, and reading the file gives them back.
void CheckSaveReadsBack(const QList<DatabaseRecord> &records) {
    const QString path = Dir().filePath(QStringLiteral("saved.txt"));
    QString reason;
    FUZZ_CHECK(SaveDatabaseFile(path, records, &reason));
    FUZZ_CHECK(ReadAll(path) == Bom + SerializeDatabase(records).toUtf8());
    QString text;
    FUZZ_CHECK(ReadDatabaseFile(path, &text, &reason));
    FUZZ_CHECK(ParseDatabase(text) == records);
}

// The window's own read of the file, over its UTF-8 bytes, finds the records
// that the parse of the decoded text finds.
void CheckIndexedRead(const QString &path, const QList<DatabaseRecord> &records) {
    const IndexedDatabase indexed = ReadIndexedDatabase(path);
    FUZZ_CHECK(indexed.Result.ok());
    const QByteArrayView utf8 = QByteArrayView(indexed.Bytes).sliced(indexed.MarkLength);
    FUZZ_CHECK(indexed.Index.Records.size() == records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        FUZZ_CHECK(RecordAt(utf8, indexed.Index.Records[i]) == records[i]);
}

// A file that is no UTF-8 reads the same through both readers that take
// other encodings: in the same encoding, with the same records (bytes that
// are no UTF-8 marked alike in both).
void CheckLegacyRead(const QString &path) {
    const DatabaseFile whole = ReadDatabase(path, DatabaseEncodings::Utf8OrGb18030);
    const IndexedDatabase indexed = ReadIndexedDatabaseUtf8OrGb18030(path);
    FUZZ_CHECK(whole.Result.ok() && indexed.Result.ok());
    FUZZ_CHECK(whole.Encoding == indexed.Encoding);
    const QList<DatabaseRecord> records = ParseDatabase(whole.Text);
    FUZZ_CHECK(indexed.Index.Records.size() == records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        FUZZ_CHECK(RecordAt(indexed.Utf8Text(), indexed.Index.Records[i]) == records[i]);
}

void CheckFileBytes(QByteArrayView bytes) {
    const QString path = Dir().filePath(QStringLiteral("database.txt"));
    WriteAll(path, bytes.toByteArray());
    QString text;
    QString reason;
    const bool read = ReadDatabaseFile(path, &text, &reason);
    FUZZ_CHECK(read == IsValidUtf8(bytes));
    if (!read) {
        FUZZ_CHECK(reason.contains(QStringLiteral("database.txt")));
        CheckLegacyRead(path);
        return;
    }
    const QByteArrayView body = bytes.startsWith(Bom) ? bytes.sliced(3) : bytes;
    FUZZ_CHECK(text.toUtf8() == body);
    const QList<DatabaseRecord> records = ParseDatabase(text);
    for (const DatabaseRecord &r : records)
        FUZZ_CHECK(RecordFitsDatabase(r));
    CheckIndexedRead(path, records);
    FUZZ_CHECK(ParseDatabase(SerializeDatabase(records)) == records);
    CheckSaveReadsBack(records);
}

// The same bytes as records of raw UTF-16 text, which may hold "|", CR LF or
// lone surrogates: those that fit read back the same; a save of any other is
// refused and leaves the file as it was.
QList<DatabaseRecord> RecordsFromUtf16(const quint8 *data, size_t size) {
    InputReader in(data, size);
    QList<DatabaseRecord> records;
    const auto field = [&in] {
        const QByteArray units = in.Bytes(2 * (in.Byte() % 16));
        return QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
    };
    while (!in.AtEnd() && records.size() < 8)
        records.append(DatabaseRecord{field(), field(), field(), field()});
    return records;
}

void CheckRecords(const QList<DatabaseRecord> &records) {
    bool allFit = true;
    for (const DatabaseRecord &r : records)
        allFit = allFit && RecordFitsDatabase(r);
    if (allFit) {
        FUZZ_CHECK(ParseDatabase(SerializeDatabase(records)) == records);
        CheckSaveReadsBack(records);
        return;
    }
    const QString path = Dir().filePath(QStringLiteral("kept.txt"));
    const QByteArray before = Bom + SeedRecordText().toUtf8();
    WriteAll(path, before);
    QString reason;
    FUZZ_CHECK(!SaveDatabaseFile(path, records, &reason));
    FUZZ_CHECK(!reason.isEmpty());
    FUZZ_CHECK(ReadAll(path) == before);
}

} // namespace
} // namespace varnok

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    varnok::CheckFileBytes(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    varnok::CheckRecords(varnok::RecordsFromUtf16(data, size));
    return 0;
}
