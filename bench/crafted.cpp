// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window on a crafted file at the read limit, as a whole process:
//   varnok_crafted CASE FOLDER
// makes the case's file in FOLDER (an empty folder, the program's directory),
// runs what the case does inside the window's event loop and prints one line:
//   CASE FILE_BYTES PEAK_RSS_KIB LONGEST_STRETCH_MS MESSAGE
// where the longest stretch is the longest time the window's thread did not
// come back to its event loop (a timer every millisecond measures the gaps),
// from before the window is made until the case is done. The cases:
//   stash      a stash with a record start every 5 bytes, opened
//   empty67m   database.txt of 67 million empty records, read at start, its list shown
//   names26m   database.txt of 26 million records, read at start, a stash of
//              one item opened and its grid cell hovered (the names of the
//              items in the tooltip)
//   line256m   database.txt of one record line of 256 MiB, read at start,
//              the record shown in the details dialog
#include "bench/benchdialogs.h"
#include "core/fileat.h"
#include "document/stashmodel.h"
#include "grid/stashgrid.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QMap>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>

using namespace varnok;

namespace {

// Just below the read limit, so that every case is read.
constexpr qint64 CraftedBytes = MaxReadBytes - 64;

qint64 PeakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Writes head, then unit again and again up to CraftedBytes less tail, then tail.
bool WriteCrafted(const QString &path, const QByteArray &head, const QByteArray &unit,
                  const QByteArray &tail) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 units = (CraftedBytes - head.size() - tail.size()) / unit.size();
    const QByteArray block = unit.repeated(qMax<qint64>(1, (1 << 20) / unit.size()));
    bool written = file.write(head) == head.size();
    qint64 left = units;
    for (; written && left >= block.size() / unit.size(); left -= block.size() / unit.size())
        written = file.write(block) == block.size();
    for (; written && left > 0; --left)
        written = file.write(unit) == unit.size();
    return written && file.write(tail) == tail.size();
}

QByteArray OneRuneStash() {
    return QByteArray::fromHex("4A4D01001000A0000500F87CEF03");
}

const QByteArray Bom("\xEF\xBB\xBF");

// Makes the case's files; the path of the stash to open, when the case opens one.
bool MakeFiles(const QString &kind, const QString &folder, QString *stash, qint64 *craftedSize) {
    const QString database = folder + QStringLiteral("/database.txt");
    *stash = folder + QStringLiteral("/shared.vlk");
    bool made = false;
    if (kind == QStringLiteral("stash")) {
        QFile(database).remove();
        made = WriteCrafted(*stash, QByteArray::fromHex("4A4DFF7F"), QByteArray::fromHex("1008000000"),
                            QByteArray::fromHex("1008"));
        *craftedSize = QFile(*stash).size();
        return made;
    }
    if (kind == QStringLiteral("empty67m"))
        made = WriteCrafted(database, Bom, QByteArrayLiteral("|||\n"), QByteArray());
    else if (kind == QStringLiteral("names26m"))
        made = WriteCrafted(database, Bom, QByteArrayLiteral("n|1X1||00\n"),
                            QByteArrayLiteral("rune|1X1||1000A0000500F87CEF03\n"));
    else if (kind == QStringLiteral("line256m"))
        made = WriteCrafted(database, Bom + QByteArrayLiteral("name|1X1|description|"),
                            QByteArrayLiteral("A"), QByteArrayLiteral("\r\n"));
    *craftedSize = QFile(database).size();
    QFile stashFile(*stash);
    return made && stashFile.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           stashFile.write(OneRuneStash()) == OneRuneStash().size();
}

// The longest time between two turns of the event loop, measured by a timer
// that wants to run every millisecond.
class StretchMeter final : public QObject {
public:
    StretchMeter() {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(1);
    }
    void Tick() {
        const qint64 now = m_clock.elapsed();
        const QString span =
            QStringLiteral("%1 .. %2").arg(QLatin1String(m_phaseAtLast), QLatin1String(m_phase));
        m_longestIn[span] = qMax(m_longestIn.value(span), now - m_last);
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestAt = QStringLiteral("%1 ms after the start, from %2 to %3")
                              .arg(m_last)
                              .arg(QLatin1String(m_phaseAtLast), QLatin1String(m_phase));
        }
        m_last = now;
        m_phaseAtLast = m_phase;
    }
    // Names the step that runs now, so that the longest stretch can say where it was.
    void Enter(const char *phase) { m_phase = phase; }
    qint64 Longest() const { return m_longest; }
    QString LongestAt() const { return m_longestAt; }
    // The longest stretch that began in one step and ended in another (or the same), for each pair seen.
    QMap<QString, qint64> LongestIn() const { return m_longestIn; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    const char *m_phase = "start";
    const char *m_phaseAtLast = "start";
    QString m_longestAt;
    QMap<QString, qint64> m_longestIn;
};

// Hovers the first point of the grid that lies in cell (0, 0).
void HoverFirstCell(StashGrid *grid) {
    for (int d = 0; d < grid->width(); ++d) {
        const QPoint at(d, d);
        if (grid->CellAt(at) == QPoint(0, 0)) {
            QHelpEvent hover(QEvent::ToolTip, at, grid->mapToGlobal(at));
            QApplication::sendEvent(grid, &hover);
            return;
        }
    }
}

// Closes the details dialog once it has been shown and painted.
void CloseDialogWhenShown() {
    QTimer::singleShot(50, [] {
        if (auto *dialog = qobject_cast<Form2 *>(QApplication::activeModalWidget())) {
            dialog->repaint();
            dialog->reject();
            return;
        }
        CloseDialogWhenShown();
    });
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString kind = args.value(1);
    const QString folder = args.value(2);
    QString stash;
    qint64 size = 0;
    if (folder.isEmpty() || !MakeFiles(kind, folder, &stash, &size)) {
        std::fprintf(stderr, "usage: varnok_crafted stash|empty67m|names26m|line256m EMPTY_FOLDER\n");
        return 2;
    }
    // As at a real start, the files were written a while before: a database
    // changed within the last two seconds is read again at start.
    QThread::msleep(2100);
    StretchMeter meter;
    bench::AnsweringDialogs dialogs(stash);
    std::unique_ptr<Form1> form;
    const auto steps = [&] {
        meter.Enter("making the window");
        form = std::make_unique<Form1>(folder);
        meter.Enter("Form_Load");
        if (!form->Form_Load())
            return;
        meter.Enter("show");
        form->show();
        QApplication::processEvents();
        if (kind == QStringLiteral("stash")) {
            meter.Enter("open");
            form->Cmd_open_Click();
        } else if (kind == QStringLiteral("empty67m")) {
            meter.Enter("database page");
            form->SSTab1->setCurrentIndex(1);
            form->LV_database->repaint();
        } else if (kind == QStringLiteral("names26m")) {
            meter.Enter("open");
            form->Cmd_open_Click();
            meter.Enter("hover");
            HoverFirstCell(form->Pic_stash);
        } else if (kind == QStringLiteral("line256m")) {
            meter.Enter("database page");
            form->SSTab1->setCurrentIndex(1);
            CloseDialogWhenShown();
            meter.Enter("details");
            form->LV_database_DblClick();
        }
        meter.Enter("events after");
        QApplication::processEvents();
        meter.Enter("done");
    };
    QTimer::singleShot(20, [&] {
        steps();
        QTimer::singleShot(20, [&] {
            std::printf("%s %lld %lld %lld %s\n", qPrintable(kind), size, PeakRssKiB(), meter.Longest(),
                        qPrintable(dialogs.LastMessage.simplified()));
            std::fflush(stdout);
            std::fprintf(stderr, "longest stretch: %lld ms, %s\n", meter.Longest(),
                         qPrintable(meter.LongestAt()));
            const QMap<QString, qint64> spans = meter.LongestIn();
            for (auto span = spans.begin(); span != spans.end(); ++span)
                std::fprintf(stderr, "  %s: %lld ms\n", qPrintable(span.key()), span.value());
            std::_Exit(0);
        });
    });
    return app.exec();
}
