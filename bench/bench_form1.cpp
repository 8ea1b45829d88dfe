// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures of the main window on the offscreen platform, each beside the least
// work its result needs, measured in the same run.
#include "bench/benchdata.h"
#include "bench/benchdialogs.h"
#include "core/itemdatabase.h"
#include "core/stashreader.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "grid/stashgrid.h"
#include "ui/exacttextbox.h"
#include "ui/findbar.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>

#include <benchmark/benchmark.h>

using namespace varnok;

namespace {

QString ProbePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/varnok_probe");
}

// A program directory holding database.txt with the given records and the
// largest stash; with naming set, the database's records are the stash's
// items, so that every item has a name.
struct Fixture {
    QTemporaryDir Dir;
    QString StashPath;

    explicit Fixture(int databaseRecords, int stashItems = 32767, bool naming = false) {
        StashPath = Dir.filePath(QStringLiteral("stash.vlk"));
        const QByteArray bytes = bench::LargestStash(stashItems);
        QFile stash(StashPath);
        if (!stash.open(QIODevice::WriteOnly) || stash.write(bytes) < 0)
            std::abort();
        stash.close();
        const QString db = SerializeDatabase(naming ? bench::NamingDatabase(bytes, databaseRecords)
                                                    : bench::LargestDatabase(databaseRecords));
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

// 7. The tooltip of a grid cell holding 328 items of the largest stash, every
// item named by the largest database, from the hover to the painted tooltip.
// cell (0, 0) holds every hundredth item: 328 of them.
struct HoverFixture {
    Fixture Files{32766, 32767, true};
    bench::AnsweringDialogs Dialogs{Files.StashPath};
    Form1 Form{Files.Dir.path()};
    QPoint Cell;

    HoverFixture() {
        if (!Form.Form_Load())
            std::abort();
        Form.show();
        Form.Cmd_open_Click();
        QCoreApplication::processEvents();
        Cell = Form.Pic_stash->contentsRect().topLeft() + QPoint(50, 50);
    }
    // The hover as Qt delivers it, up to the tooltip's first paint.
    QString Hover() {
        QHelpEvent help(QEvent::ToolTip, Cell, Form.Pic_stash->mapToGlobal(Cell));
        QApplication::sendEvent(Form.Pic_stash, &help);
        QCoreApplication::processEvents();
        return QToolTip::text();
    }
};

// Qt hides a tooltip after a delay and shows the same text again without
// making it anew; gone at once, the next one is made and painted in full.
void HideToolTipNow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel"))
            widget->hide();
    QCoreApplication::processEvents();
}

bool NamesEveryLine(const QString &tooltip) {
    const QStringList lines = tooltip.split(u'\n');
    return lines.size() == 21 && std::all_of(lines.begin(), lines.end() - 1, [](const QString &line) {
               return line.contains(QStringLiteral("（"));
           });
}

void Hover(benchmark::State &state, bool afterDatabaseChange) {
    HoverFixture fixture;
    const QList<DatabaseRecord> records = fixture.Form.DatabaseRows->Records();
    for (auto _ : state) {
        state.PauseTiming();
        HideToolTipNow();
        // A new list makes the names be indexed anew at the next hover.
        if (afterDatabaseChange)
            fixture.Form.DatabaseRows->SetRecords(records);
        state.ResumeTiming();
        if (!NamesEveryLine(fixture.Hover()))
            state.SkipWithError(qPrintable(QStringLiteral("tooltip without names: ") + QToolTip::text()));
    }
}

void BM_Tooltip_CrowdedCell(benchmark::State &state) {
    Hover(state, false);
}
BENCHMARK(BM_Tooltip_CrowdedCell)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first hover after the database list changed: the names are indexed again.
void BM_Tooltip_CrowdedCellAfterDatabaseChange(benchmark::State &state) {
    Hover(state, true);
}
BENCHMARK(BM_Tooltip_CrowdedCellAfterDatabaseChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a tooltip of that text needs: showing and painting it.
void BM_Baseline_ShowTooltipText(benchmark::State &state) {
    HoverFixture fixture;
    const QString text = fixture.Hover();
    for (auto _ : state) {
        state.PauseTiming();
        HideToolTipNow();
        state.ResumeTiming();
        QToolTip::showText(fixture.Form.Pic_stash->mapToGlobal(fixture.Cell), text, fixture.Form.Pic_stash);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Baseline_ShowTooltipText)->Unit(benchmark::kMillisecond)->UseRealTime();

// 8. A keystroke in the find bar over the largest database: the search, the
// selection and the scroll, up to the list's repaint.
struct FindFixture {
    Fixture Files;
    bench::AnsweringDialogs Dialogs{Files.StashPath};
    Form1 Form{Files.Dir.path()};
    QLineEdit *Field = nullptr;

    // On the stash page the database names the stash's items.
    explicit FindFixture(int page) : Files(32766, page == 0 ? 32767 : 0, page == 0) {
        if (!Form.Form_Load())
            std::abort();
        Form.show();
        if (page == 0)
            Form.Cmd_open_Click();
        Form.SSTab1->setCurrentIndex(page);
        QCoreApplication::processEvents();
        Form.OpenFind();
        Field = Form.FindBox->Field();
    }
    void Key(QChar c) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Field, &press);
        QCoreApplication::processEvents();
    }
};

// Types the text a keystroke per iteration, the field emptied (untimed) after
// its last character; each keystroke finds its row, the last one the list's last row.
void TypeInFindBar(benchmark::State &state, int page, const QString &text) {
    FindFixture fixture(page);
    qsizetype at = 0;
    for (auto _ : state) {
        fixture.Key(text[at]);
        if (fixture.Form.FindBox->NothingFound())
            state.SkipWithError(qPrintable(QStringLiteral("not found: ") + fixture.Field->text()));
        if (++at == text.size()) {
            state.PauseTiming();
            at = 0;
            fixture.Field->clear();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
}

void BM_Find_KeystrokeLargestDatabase(benchmark::State &state) {
    TypeInFindBar(state, 1, QStringLiteral("乔丹之石32765"));
}
BENCHMARK(BM_Find_KeystrokeLargestDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst keystroke: a text that no record holds, so every record is looked at.
void BM_Find_KeystrokeFoundNowhere(benchmark::State &state) {
    FindFixture fixture(1);
    for (auto _ : state) {
        fixture.Key(QChar(0x0436));
        if (!fixture.Form.FindBox->NothingFound())
            state.SkipWithError("found");
        state.PauseTiming();
        fixture.Field->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Find_KeystrokeFoundNowhere)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stash page of the largest stash, every item named: item texts and names.
void BM_Find_KeystrokeLargestStash(benchmark::State &state) {
    TypeInFindBar(state, 0, QStringLiteral("乔丹之石32765"));
}
BENCHMARK(BM_Find_KeystrokeLargestStash)->Unit(benchmark::kMillisecond)->UseRealTime();

// What any search of the records must do: every field of every record, held
// as text already, looked through once without regard to case.
void BM_Baseline_ContainsEveryField(benchmark::State &state) {
    const QList<DatabaseRecord> records = bench::LargestDatabase();
    const QString typed = QStringLiteral("ж");
    for (auto _ : state) {
        int found = 0;
        for (const DatabaseRecord &r : records)
            found += r.Name.contains(typed, Qt::CaseInsensitive) ||
                     r.SizeCode.contains(typed, Qt::CaseInsensitive) ||
                     r.Description.contains(typed, Qt::CaseInsensitive) ||
                     r.ItemText.contains(typed, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Baseline_ContainsEveryField)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
