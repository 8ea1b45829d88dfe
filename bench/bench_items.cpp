// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Items travelling: share lines found in a long chat, a friend's database
// merged in, and many stash items removed at once; each beside its baseline.
#include "bench/benchdata.h"
#include "core/pasteditems.h"
#include "core/recordremoval.h"
#include "core/shareline.h"
#include "core/stashreader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace varnok;

namespace {

// 10,000 share lines of the largest database's records, each after some 300
// characters of chat, so about 3 MB of text in all.
const QString &Chat() {
    static const QString text = [] {
        const QList<DatabaseRecord> records = bench::LargestDatabase(10000);
        const QString words =
            QStringLiteral("今天一起刷副本吗？我这里有一件好东西，给你看看： ").repeated(12);
        QString chat;
        for (const DatabaseRecord &r : records)
            chat +=
                words + QStringLiteral("\n“") +
                FormatShareLine({r.Name, r.SizeCode, r.Description, QStringLiteral("1000A0000500F87CEF03")}) +
                QStringLiteral("”\n");
        return chat;
    }();
    return text;
}

void BM_ParseShareLines(benchmark::State &state) {
    for (auto _ : state) {
        ShareParse parse = ParseShareLines(Chat());
        if (parse.Records.size() != 10000)
            state.SkipWithError("the chat does not hold 10,000 share lines");
        benchmark::DoNotOptimize(parse);
    }
    state.SetBytesProcessed(state.iterations() * Chat().size() * 2);
}
BENCHMARK(BM_ParseShareLines)->Unit(benchmark::kMillisecond);

// The least work: the text in UTF-8 once, as the checksums need it.
void BM_Baseline_ChatToUtf8(benchmark::State &state) {
    for (auto _ : state) {
        QByteArray utf8 = Chat().toUtf8();
        benchmark::DoNotOptimize(utf8);
    }
    state.SetBytesProcessed(state.iterations() * Chat().size() * 2);
}
BENCHMARK(BM_Baseline_ChatToUtf8)->Unit(benchmark::kMillisecond);

// Two databases of 32,766 records, half of the second's records in the first.
const QList<DatabaseRecord> &Held() {
    static const QList<DatabaseRecord> records = bench::LargestDatabase();
    return records;
}

const QList<DatabaseRecord> &Friend() {
    static const QList<DatabaseRecord> records = [] {
        QList<DatabaseRecord> others = Held().mid(Held().size() / 2);
        for (DatabaseRecord r : Held().mid(0, Held().size() / 2)) {
            r.Description += QStringLiteral("（朋友）");
            others.append(r);
        }
        return others;
    }();
    return records;
}

void BM_MergeDatabase(benchmark::State &state) {
    for (auto _ : state) {
        NewRecords fresh = RecordsNotIn(Held(), Friend());
        if (fresh.Added.size() != Held().size() / 2)
            state.SkipWithError("the merge does not find the new half");
        benchmark::DoNotOptimize(fresh);
    }
}
BENCHMARK(BM_MergeDatabase)->Unit(benchmark::kMillisecond);

// The least work: every line of both files put into one hash set.
void BM_Baseline_HashEveryLine(benchmark::State &state) {
    for (auto _ : state) {
        QSet<QString> lines;
        lines.reserve(Held().size() + Friend().size());
        for (const QList<DatabaseRecord> *list : {&Held(), &Friend()})
            for (const DatabaseRecord &r : *list)
                lines.insert(r.Name + u'|' + r.SizeCode + u'|' + r.Description + u'|' + r.ItemText);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_Baseline_HashEveryLine)->Unit(benchmark::kMillisecond);

const QByteArray &Stash() {
    static const QByteArray bytes = bench::LargestStash();
    return bytes;
}

// The records to remove: every 32nd of the largest stash, 1,000 or one.
QList<RecordSpan> Spans(int count) {
    const ScanResult scan = ScanStash(Stash());
    QList<RecordSpan> spans;
    for (qsizetype i = 0; i < scan.Records.size() && spans.size() < count; i += 32)
        spans.append({scan.Records[i].First, scan.Records[i].Last});
    return spans;
}

void RemoveFromFile(benchmark::State &state, int count) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    const QList<RecordSpan> spans = Spans(count);
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Stash()) != Stash().size())
            std::abort();
        file.close();
        state.ResumeTiming();
        const Outcome removed = count == 1 ? RemoveRecordFromFile(path, Stash(), spans.first())
                                           : RemoveRecordsFromFile(path, Stash(), spans);
        if (!removed.ok())
            state.SkipWithError("the removal was refused");
    }
}

void BM_RemoveThousandItems(benchmark::State &state) {
    RemoveFromFile(state, 1000);
}
BENCHMARK(BM_RemoveThousandItems)->Unit(benchmark::kMillisecond);

// The baseline: one item removed the same way.
void BM_Baseline_RemoveOneItem(benchmark::State &state) {
    RemoveFromFile(state, 1);
}
BENCHMARK(BM_Baseline_RemoveOneItem)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
