// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A whole process for the start-up and memory figures:
//   varnok_probe empty                 an empty Qt window, until its first paint
//   varnok_probe startup APPDIR        the main window with APPDIR's database, until its first paint
//   varnok_probe loaded APPDIR STASH   the main window with STASH opened; prints the peak RSS in KiB
#include "bench/benchdialogs.h"
#include "ui/form1.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

using namespace varnok;

namespace {

// Ends the process once the watched window has painted for the first time: the
// figure is start-up, so tearing the window down again is not part of it.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

int PeakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toInt();
    return -1;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    FirstPaint firstPaint;
    if (mode == QStringLiteral("empty")) {
        QWidget window;
        window.installEventFilter(&firstPaint);
        window.show();
        return app.exec();
    }
    bench::AnsweringDialogs dialogs(args.value(3));
    Form1 form(args.value(2));
    if (!form.Form_Load())
        return 1;
    if (mode == QStringLiteral("startup")) {
        form.installEventFilter(&firstPaint);
        form.show();
        return app.exec();
    }
    form.show();
    form.Cmd_open_Click();
    QCoreApplication::processEvents();
    std::printf("%d\n", PeakRssKiB());
    return 0;
}
