// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures of the main window on the offscreen platform, each beside the least
// work its result needs, measured in the same run.
#include "bench/benchdata.h"
#include "bench/benchdialogs.h"
#include "core/itemdatabase.h"
#include "core/stashreader.h"
#include "ui/exacttextbox.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

using namespace varnok;

namespace {

QString ProbePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/varnok_probe");
}

// A program directory holding database.txt with the given records and the largest stash.
struct Fixture {
    QTemporaryDir Dir;
    QString StashPath;

    explicit Fixture(int databaseRecords, int stashItems = 32767) {
        StashPath = Dir.filePath(QStringLiteral("stash.vlk"));
        QFile stash(StashPath);
        if (!stash.open(QIODevice::WriteOnly) || stash.write(bench::LargestStash(stashItems)) < 0)
            std::abort();
        stash.close();
        const QString db = SerializeDatabase(bench::LargestDatabase(databaseRecords));
        if (!WriteDatabaseFile(Dir.filePath(QStringLiteral("database.txt")), db))
            std::abort();
    }
};

// 4a. Opening the largest stash: read, scan, fill the list, draw the crosses,
// up to where the count message shows.
void BM_Form1_OpenLargestStash(benchmark::State &state) {
    Fixture fixture(1);
    bench::AnsweringDialogs dialogs(fixture.StashPath);
    Form1 form(fixture.Dir.path());
    if (!form.Form_Load())
        state.SkipWithError("database did not load");
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.Cmd_open_Click();
        if (dialogs.LastMessage != QStringLiteral("共有32767件物品"))
            state.SkipWithError(qPrintable(QStringLiteral("unexpected message: ") + dialogs.LastMessage));
        state.PauseTiming();
        QCoreApplication::processEvents(); // the repaint that follows belongs to neither figure
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Form1_OpenLargestStash)->Unit(benchmark::kMillisecond)->UseRealTime();

// The work the open cannot avoid: ScanStash alone on the same bytes.
void BM_Baseline_ScanLargestStash(benchmark::State &state) {
    const QByteArray bytes = bench::LargestStash();
    for (auto _ : state) {
        ScanResult scan = ScanStash(bytes);
        if (scan.Records.size() != 32767)
            state.SkipWithError("the generated stash does not read back");
        benchmark::DoNotOptimize(scan);
    }
}
BENCHMARK(BM_Baseline_ScanLargestStash)->Unit(benchmark::kMillisecond)->UseRealTime();

// Filling the same list with the same rows and nothing else.
void BM_Baseline_FillList(benchmark::State &state) {
    const ScanResult scan = ScanStash(bench::LargestStash());
    QTreeWidget list;
    list.setColumnCount(3);
    list.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        list.clear();
        QList<QTreeWidgetItem *> rows;
        rows.reserve(scan.Records.size());
        for (const StashRecord &r : scan.Records)
            rows.append(new QTreeWidgetItem({QString::number(r.X), QString::number(r.Y), r.ItemText}));
        list.addTopLevelItems(rows);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Baseline_FillList)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the probe as a whole process and returns its wall time and what it printed.
double RunProbe(const QStringList &arguments, QByteArray *output = nullptr) {
    QProcess probe;
    QElapsedTimer timer;
    timer.start();
    probe.start(ProbePath(), arguments);
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (output)
        *output = probe.readAllStandardOutput();
    return seconds;
}

// A start meets a database.txt written at the last exit, not a moment ago:
// the window takes its early read of the file only once the file has settled.
void WaitUntilSettled() {
    QThread::msleep(2300);
}

void TimeProbe(benchmark::State &state, const QStringList &arguments) {
    // Untimed runs first: a machine that has been idle (as while a file
    // settles) starts its first processes slowly.
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        RunProbe(arguments);
    for (auto _ : state) {
        const double seconds = RunProbe(arguments);
        if (seconds < 0)
            state.SkipWithError("probe failed");
        state.SetIterationTime(seconds);
    }
}

// 4b. Start-up to the first painted window with the largest database.
void BM_Startup_LargestDatabase(benchmark::State &state) {
    Fixture fixture(32766, 0);
    WaitUntilSettled();
    TimeProbe(state, {QStringLiteral("startup"), fixture.Dir.path()});
}
BENCHMARK(BM_Startup_LargestDatabase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Where the start-up time goes: the same window with the one-record database.
void BM_Startup_SeedDatabase(benchmark::State &state) {
    Fixture fixture(1, 0);
    WaitUntilSettled();
    TimeProbe(state, {QStringLiteral("startup"), fixture.Dir.path()});
}
BENCHMARK(BM_Startup_SeedDatabase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_Baseline_StartupEmptyWindow(benchmark::State &state) {
    TimeProbe(state, {QStringLiteral("empty")});
}
BENCHMARK(BM_Baseline_StartupEmptyWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// 5. Peak memory with the largest stash and database loaded, against both empty.
void PeakMemory(benchmark::State &state, int databaseRecords, int stashItems) {
    Fixture fixture(databaseRecords, stashItems);
    QByteArray output;
    for (auto _ : state) {
        if (RunProbe({QStringLiteral("loaded"), fixture.Dir.path(), fixture.StashPath}, &output) < 0)
            state.SkipWithError("probe failed");
    }
    state.counters["peak_MiB"] = output.trimmed().toDouble() / 1024.0;
}

void BM_PeakMemory_Largest(benchmark::State &state) {
    PeakMemory(state, 32766, 32767);
}
BENCHMARK(BM_PeakMemory_Largest)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Baseline_PeakMemory_Empty(benchmark::State &state) {
    PeakMemory(state, 0, 0);
}
BENCHMARK(BM_Baseline_PeakMemory_Empty)->Unit(benchmark::kMillisecond)->Iterations(1);

// 6. A record of 5 MB in the details and the import dialog, from the dialog's
// making (its boxes filled) to its first paint.
template <typename MakeDialog> void ShowDialog(benchmark::State &state, MakeDialog make) {
    for (auto _ : state) {
        auto dialog = make();
        dialog->show();
        dialog->repaint();
        if (dialog->TXT_data->ExactText().isEmpty())
            state.SkipWithError("the dialog shows no item text");
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}

QString RecordText(int bytes) {
    const ScanResult scan = ScanStash(bench::LargestStash(1, bytes));
    return scan.Records.value(0).ItemText;
}

void DetailsDialog(benchmark::State &state, const QString &itemText) {
    ShowDialog(state, [&] {
        return std::make_unique<Form2>(DatabaseRecord{QString(), QString(), QString(), itemText},
                                       ItemSource::Stash);
    });
}

void ImportDialog(benchmark::State &state, const QString &itemText) {
    ShowDialog(state, [&] {
        return std::make_unique<Form3>(QStringLiteral("stash.vlk"), itemText, QStringLiteral("1X1"));
    });
}

void BM_DetailsDialog_5MBRecord(benchmark::State &state) {
    DetailsDialog(state, RecordText(5'000'000));
}
BENCHMARK(BM_DetailsDialog_5MBRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_DetailsDialog_SeedRecord(benchmark::State &state) {
    DetailsDialog(state, QStringLiteral("1000A0000500F87CEF03"));
}
BENCHMARK(BM_Baseline_DetailsDialog_SeedRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportDialog_5MBRecord(benchmark::State &state) {
    ImportDialog(state, RecordText(5'000'000));
}
BENCHMARK(BM_ImportDialog_5MBRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_ImportDialog_SeedRecord(benchmark::State &state) {
    ImportDialog(state, QStringLiteral("1000A0000500F87CEF03"));
}
BENCHMARK(BM_Baseline_ImportDialog_SeedRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
