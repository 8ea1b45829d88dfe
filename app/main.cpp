// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/commandline.h"
#include "app/endsignals.h"
#include "core/datahome.h"
#include "document/datafolder.h"
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[]) {
    // What follows "--" is a file name: the toolkit must not take it as an option.
    const QStringList named = varnok::TakeFileArguments(argc, argv);
    // --help and --version answer on the terminal, also where there is no display.
    const std::unique_ptr<QCoreApplication> app(varnok::AnswersOnTerminal(argc, argv)
                                                    ? new QCoreApplication(argc, argv)
                                                    : new varnok::Application(argc, argv));
    QApplication::setApplicationName(QStringLiteral("Varnok"));
    QApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(VARNOK_APP_ID));
    const varnok::DataFolder data =
        varnok::ChooseDataFolder(varnok::ProgramFolder(), varnok::UserDataFolder());
    const QString stashFile = varnok::ParseCommandLine(*app, data, varnok::RawArguments(argc, argv), named);
    if (!qobject_cast<QApplication *>(app.get()))
        return 0;
    // A folder that cannot be made shows as the database's own failure to seed, with its path.
    varnok::MakeDataFolder(data);

    varnok::Application::LoadQtChineseTexts();

    varnok::Form1 window(data.Path);
    if (const QString why = varnok::DatabaseReadOnlyReason(data); !why.isEmpty())
        window.SetDatabaseReadOnly(why);
    window.SetOpenFolder(varnok::FirstOpenFolder(data, QDir::homePath()));
    // Caught from the start: a signal during the start waits for the event
    // loop, then saves as a session's end does and closes without a question
    // (what cannot be written goes to a rescue file); every event loop ends,
    // a message box's included.
    bool ended = false;
    varnok::OnEndSignals(&window, [&window, &ended] {
        window.EndBySignal();
        ended = true;
        QCoreApplication::exit(0);
    });
    if (!window.Form_Load())
        return 1;
    // Ended under a message of the start: the main loop is not to begin.
    if (ended)
        return 0;
    window.show();
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.SaveForSessionEnd(); });
    if (!stashFile.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.OpenStashFile(stashFile); });
    return app->exec();
}
