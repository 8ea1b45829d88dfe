// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures of the core, each beside the least work its result needs, measured
// in the same run so that a noisy machine shows in both.
#include "bench/benchdata.h"
#include "core/itemdatabase.h"
#include "core/stashreader.h"
#include "core/stashwriter.h"
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace varnok;

namespace {

const QByteArray &Stash() {
    static const QByteArray bytes = bench::LargestStash();
    return bytes;
}

const QString &DbText() {
    static const QString text = SerializeDatabase(bench::LargestDatabase());
    return text;
}

void WriteWhole(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// 1. Reading the largest stash.
void BM_ScanStash(benchmark::State &state) {
    for (auto _ : state) {
        ScanResult result = ScanStash(Stash());
        if (result.Outcome != ScanOutcome::Ok || result.Records.size() != 32767)
            state.SkipWithError("the generated stash does not read back");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * Stash().size());
}
BENCHMARK(BM_ScanStash)->Unit(benchmark::kMillisecond);

// The least work a scan's result needs: the whole file as upper-case hex text once.
void BM_Baseline_HexText(benchmark::State &state) {
    for (auto _ : state) {
        QString text = QString::fromLatin1(Stash().toHex().toUpper());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * Stash().size());
}
BENCHMARK(BM_Baseline_HexText)->Unit(benchmark::kMillisecond);

void BM_Baseline_ReadEveryByte(benchmark::State &state) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (char c : Stash())
            sum += quint8(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * Stash().size());
}
BENCHMARK(BM_Baseline_ReadEveryByte)->Unit(benchmark::kMillisecond);

// A stash the game saved a while ago has its blocks on the disk; one written
// just now and replaced at once may never reach it, which makes the replace
// (that frees the old file) look cheaper than it is.
void SyncToDisk(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || ::fdatasync(file.handle()) != 0)
        std::abort();
}

// 2. Appending 100 copies of a 40-byte item to the largest stash, without and
// with the version store keeping each replaced content (its folder fills up to
// the bound within the first iterations, so most appends also remove the oldest).
void AppendToLargest(benchmark::State &state, VersionStore *store) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QByteArray start = Stash();
    start[2] = char((32767 - 100) % 256); // leave room for the copies under the count limit
    start[3] = char((32767 - 100) / 256);
    const QString item = QStringLiteral("1000A0000500F87CEF03") + QString(60, QLatin1Char('7'));
    for (auto _ : state) {
        state.PauseTiming();
        WriteWhole(path, start);
        SyncToDisk(path);
        state.ResumeTiming();
        if (AppendCopies(path, item, 100, 1, 1, 0, 0, nullptr, store) != WriteResult::Done)
            state.SkipWithError("append failed");
    }
}

void BM_AppendCopies(benchmark::State &state) {
    AppendToLargest(state, nullptr);
}
BENCHMARK(BM_AppendCopies)->Unit(benchmark::kMillisecond);

void BM_AppendCopiesWithHistory(benchmark::State &state) {
    QTemporaryDir data;
    VersionStore store(data.filePath(QStringLiteral("versions")));
    AppendToLargest(state, &store);
}
BENCHMARK(BM_AppendCopiesWithHistory)->Unit(benchmark::kMillisecond);

// The least an atomic append can do: read the file and write it anew through QSaveFile.
void BM_Baseline_SaveFileCopy(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    for (auto _ : state) {
        state.PauseTiming();
        WriteWhole(path, Stash());
        state.ResumeTiming();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        in.close();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            state.SkipWithError("copy failed");
    }
}
BENCHMARK(BM_Baseline_SaveFileCopy)->Unit(benchmark::kMillisecond);

// 1b. Large files: 200 MiB of one record after its header, and 200 MiB of
// random bytes after "JM" (scanned to the end, a format error). The figure
// beside the time is the memory that the result holds (item text is UTF-16),
// measured per row and not as the process's peak.
const QByteArray &LargeFile(bool oneRecord) {
    constexpr qsizetype Size = 200 * 1024 * 1024;
    static QByteArray record, random;
    QByteArray &bytes = oneRecord ? record : random;
    if (bytes.isEmpty()) {
        bytes = QByteArray(Size, char(0xFF));
        if (oneRecord) {
            bytes.replace(0, 14, QByteArray::fromHex("4A4D01001000A0000500F87CEF03"));
        } else {
            QRandomGenerator generator(20240601);
            generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), Size / 4);
            bytes.replace(0, 4, QByteArray("JM\1\0", 4));
        }
    }
    return bytes;
}

void BM_ScanLargeFile(benchmark::State &state) {
    const QByteArray &bytes = LargeFile(state.range(0) == 1);
    qsizetype resultBytes = 0;
    for (auto _ : state) {
        ScanResult result = ScanStash(bytes);
        resultBytes = 0;
        for (const StashRecord &r : result.Records)
            resultBytes += r.ItemText.size() * qsizetype(sizeof(QChar));
        benchmark::DoNotOptimize(result);
    }
    state.counters["resultMiB"] = double(resultBytes) / (1024 * 1024);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ScanLargeFile)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("oneRecord")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The least a large file's open needs: its bytes as hex text once.
void BM_Baseline_HexTextLarge(benchmark::State &state) {
    const QByteArray &bytes = LargeFile(true);
    for (auto _ : state) {
        QString text = QString::fromLatin1(bytes.toHex().toUpper());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Baseline_HexTextLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

// 3. The item database text of 32766 records.
void BM_ParseDatabase(benchmark::State &state) {
    for (auto _ : state) {
        QList<DatabaseRecord> records = ParseDatabase(DbText());
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_ParseDatabase)->Unit(benchmark::kMillisecond);

void BM_SerializeDatabase(benchmark::State &state) {
    const QList<DatabaseRecord> records = ParseDatabase(DbText());
    for (auto _ : state) {
        QString text = SerializeDatabase(records);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SerializeDatabase)->Unit(benchmark::kMillisecond);

// Splitting and joining the same text with no record logic.
void BM_Baseline_SplitLines(benchmark::State &state) {
    for (auto _ : state) {
        QStringList lines = DbText().split(QStringLiteral("\r\n"));
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_Baseline_SplitLines)->Unit(benchmark::kMillisecond);

void BM_Baseline_JoinLines(benchmark::State &state) {
    const QStringList lines = DbText().split(QStringLiteral("\r\n"));
    for (auto _ : state) {
        QString text = lines.join(QStringLiteral("\r\n"));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_Baseline_JoinLines)->Unit(benchmark::kMillisecond);

// 9. Saving one record into the largest database (32766 records) through its
// document, which writes the whole file at once and keeps the content it
// replaces as a version, against the plain whole-file replace of the same
// bytes with the same version store (see LargestDatabaseBytes).

// The record saved, and the file before and after: the largest database as a save writes it.
const DatabaseRecord &SavedRecord() {
    static const DatabaseRecord record{QStringLiteral("新护符"), QStringLiteral("2X2"),
                                       QStringLiteral("刚存的"), QStringLiteral("1000A0000500F87CEF03")};
    return record;
}

const QByteArray &LargestDatabaseBytes(bool withSaved) {
    static const QByteArray before = "\xEF\xBB\xBF" + SerializeDatabase(bench::LargestDatabase()).toUtf8();
    static const QByteArray after = before + SerializeDatabase({SavedRecord()}).toUtf8();
    return withSaved ? after : before;
}

// The document watches its file, which wants an application object.
void NeedApplication() {
    static int argc = 1;
    static char name[] = "bench_core";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The largest database in a folder of its own, read by a document with a
// version store of its own.
struct LargestDatabaseFile {
    QTemporaryDir Dir;
    QTemporaryDir Data;
    const QString Path = Dir.filePath(QStringLiteral("database.txt"));
    std::unique_ptr<VersionStore> Store;
    std::unique_ptr<DatabaseDocument> Document;

    // False, with the benchmark told, when the document does not read all of it.
    bool Load(benchmark::State &state) {
        NeedApplication();
        WriteWhole(Path, LargestDatabaseBytes(false));
        Store = std::make_unique<VersionStore>(Data.filePath(QStringLiteral("versions")));
        Document = std::make_unique<DatabaseDocument>(Path, Store.get());
        if (Document->Load().ok() && Document->Rows()->rowCount() == 32766)
            return true;
        state.SkipWithError("the largest database does not load");
        return false;
    }
};

// Each iteration saves one record into the file of 32766 records. Untimed
// before it, the record saved by the iteration before is deleted (a write of
// its own, keeping a version too) and the file synced to the disk, so that
// every timed save replaces the same bytes, on the disk, with the same bytes,
// and keeps a version of a content that differs from the newest one.
void BM_DatabaseSaveRecord(benchmark::State &state) {
    LargestDatabaseFile file;
    if (!file.Load(state))
        return;
    const QString &path = file.Path;
    DatabaseDocument &document = *file.Document;
    for (auto _ : state) {
        state.PauseTiming();
        if (document.Rows()->rowCount() > 32766 && !document.DeleteRow(32766).ok())
            state.SkipWithError("delete failed");
        SyncToDisk(path);
        state.ResumeTiming();
        if (!document.AddRecord(SavedRecord()).ok())
            state.SkipWithError("save failed");
    }
    QByteArray written;
    if (!ReadWholeFile(path, &written, nullptr) || written != LargestDatabaseBytes(true))
        state.SkipWithError("the save wrote other bytes than the baseline");
}
BENCHMARK(BM_DatabaseSaveRecord)->Unit(benchmark::kMillisecond);

// 9b. Deleting rows of the largest database in one step: 1,000 rows as one
// block in the middle (arg 0) or every 32nd row (arg 1), as a selection made
// with Shift or with Ctrl does, or every row (arg 2, Ctrl+A). Untimed before
// each delete, the file is written back whole and read again; after the
// last, the file must hold every other record's line as it was.
QList<int> ChosenRows(int selection) {
    QList<int> rows;
    for (int i = 0; i < (selection == 2 ? 32766 : 1000); ++i)
        rows.append(selection == 0 ? 15000 + i : selection == 1 ? i * 32 : i);
    return rows;
}

QByteArray WithoutRows(const QList<int> &rows) {
    QList<DatabaseRecord> records = bench::LargestDatabase();
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        records.removeAt(*row);
    return "\xEF\xBB\xBF" + SerializeDatabase(records).toUtf8();
}

void BM_DatabaseDeleteRows(benchmark::State &state) {
    LargestDatabaseFile file;
    if (!file.Load(state))
        return;
    const QString &path = file.Path;
    DatabaseDocument &document = *file.Document;
    const QList<int> rows = ChosenRows(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        WriteWhole(path, LargestDatabaseBytes(false));
        if (!document.ReloadQuietly().ok())
            state.SkipWithError("reload failed");
        SyncToDisk(path);
        state.ResumeTiming();
        if (!document.DeleteRows(rows).ok())
            state.SkipWithError("delete failed");
    }
    QByteArray written;
    if (!ReadWholeFile(path, &written, nullptr) || written != WithoutRows(rows) ||
        document.Rows()->rowCount() != 32766 - rows.size())
        state.SkipWithError("the delete wrote other bytes than the lines left");
}
BENCHMARK(BM_DatabaseDeleteRows)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("selection")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The baseline: ReplaceWholeFile of the bytes the save writes, already in
// memory, with the same version store as observer. That is the temporary file
// beside the target written whole and synced, the rename over the target, the
// replaced file kept as a version (a hard link), the thinning of the version
// folder and the record of the write's size and time. Not in it: building the
// bytes from the list, the look for another program's change, and the
// comparison that keeps a save of unchanged content from writing.
void BM_Baseline_ReplaceWithVersion(benchmark::State &state) {
    QTemporaryDir dir;
    QTemporaryDir data;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    WriteWhole(path, LargestDatabaseBytes(false));
    VersionStore store(data.filePath(QStringLiteral("versions")));
    for (auto _ : state) {
        state.PauseTiming();
        if (!ReplaceWholeFile(path, LargestDatabaseBytes(false), nullptr, &store))
            state.SkipWithError("replace failed");
        SyncToDisk(path);
        state.ResumeTiming();
        if (!ReplaceWholeFile(path, LargestDatabaseBytes(true), nullptr, &store))
            state.SkipWithError("replace failed");
    }
}
BENCHMARK(BM_Baseline_ReplaceWithVersion)->Unit(benchmark::kMillisecond);

// 10. Keeping a version of the largest stash and of the largest database: a
// whole-file replace of a file synced to the disk, with the version store
// (store:1) or without it (store:0). Every replaced content is one the store
// has not kept yet; with samesize:0 its size differs from the newest kept ones,
// as after a run of imports or saves, and with samesize:1 all share one size,
// so that each is hashed and compared. Once 50 states are kept, each write
// also thins one.
const QList<QByteArray> &Variants(bool database, bool sameSize) {
    static QList<QByteArray> lists[4];
    QList<QByteArray> &variants = lists[(database ? 2 : 0) + (sameSize ? 1 : 0)];
    if (variants.isEmpty()) {
        const QByteArray base = database ? LargestDatabaseBytes(false) : Stash();
        for (int i = 0; i < 97; ++i) {
            if (!sameSize) {
                variants.append(base.left(base.size() - i));
                continue;
            }
            // One byte changed in the middle: every content has the same
            // size, so each is hashed and compared with the kept ones.
            QByteArray changed = base;
            changed[changed.size() / 2 + i] = char(changed[changed.size() / 2 + i] ^ 0x5A);
            variants.append(changed);
        }
    }
    return variants;
}

void KeepVersion(benchmark::State &state, bool database) {
    QTemporaryDir dir;
    QTemporaryDir data;
    const QString path =
        dir.filePath(database ? QStringLiteral("database.txt") : QStringLiteral("stash.vlk"));
    const QList<QByteArray> &variants = Variants(database, state.range(1) == 1);
    WriteWhole(path, variants.last());
    VersionStore store(data.filePath(QStringLiteral("versions")));
    VersionStore *observer = state.range(0) == 1 ? &store : nullptr;
    qsizetype next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SyncToDisk(path);
        const QByteArray &bytes = variants[next++ % variants.size()];
        state.ResumeTiming();
        if (!ReplaceWholeFile(path, bytes, nullptr, observer))
            state.SkipWithError("replace failed");
    }
}

void BM_KeepVersionStash(benchmark::State &state) {
    KeepVersion(state, false);
}
BENCHMARK(BM_KeepVersionStash)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"store", "samesize"})
    ->Unit(benchmark::kMillisecond);

void BM_KeepVersionDatabase(benchmark::State &state) {
    KeepVersion(state, true);
}
BENCHMARK(BM_KeepVersionDatabase)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"store", "samesize"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
