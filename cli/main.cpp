// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cli.h"
#include "core/datahome.h"
#include "core/pathbytes.h"
#include "core/versionstore.h"
#include "document/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// A question is asked only where a person can answer it: on a terminal.
std::optional<bool> AskOnTerminal(const QString &question) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO))
        return std::nullopt;
    QTextStream err(stderr);
    err << question << QStringLiteral(" [y/N] ");
    err.flush();
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QStringLiteral("y") || answer == QStringLiteral("yes") || answer == QStringLiteral("是");
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // The window's name: the same data folder, database and version store.
    QCoreApplication::setApplicationName(QStringLiteral("Varnok"));
    const varnok::DataFolder data =
        varnok::ChooseDataFolder(QCoreApplication::applicationDirPath(), varnok::UserDataFolder());
    varnok::CliContext context;
    context.DefaultDatabase = QDir(data.Path).filePath(QStringLiteral("database.txt"));
    // A data folder that is not the user's own is never written through.
    context.DefaultDatabaseWritable = !data.ReadOnly && varnok::DataFolderRefusal(data).isEmpty();
    context.VersionRoot = varnok::VersionStore::UserRoot();
    context.Ask = AskOnTerminal;
    QTextStream out(stdout);
    QTextStream err(stderr);
    // A file name is its bytes: one that is no UTF-8 is carried exactly to the file step.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(varnok::PathFromBytes(QByteArray(argv[i])));
    return varnok::RunCli(arguments, context, out, err);
}
