// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/commandline.h"

#include "document/datafolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace varnok {

bool AnswersOnTerminal(int argc, char *argv[]) {
    static const QList<QByteArray> terminalOptions = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc && QByteArray(argv[i]) != "--"; ++i)
        if (terminalOptions.contains(QByteArray(argv[i])))
            return true;
    return false;
}

QStringList TakeFileArguments(int &argc, char *argv[]) {
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) != "--")
            continue;
        for (int j = i + 1; j < argc; ++j)
            files.append(QFile::decodeName(argv[j]));
        argc = i;
        argv[argc] = nullptr;
        break;
    }
    return files;
}

QString ParseCommandLine(const QCoreApplication &app, const DataFolder &data, const QStringList &named) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Opens a shared stash file (*.vlk), lists its items, draws its grid, and imports items "
            "from your item database.\n\n") +
        DescribeDataFolder(data));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A stash file to open at start. After --, a name that begins with - is a file too."),
        QStringLiteral("[--] [file]"));
    parser.process(app);
    const QStringList files = parser.positionalArguments() + named;
    if (files.size() > 1) {
        std::fputs(qPrintable(QStringLiteral("varnok: one stash file at a time\n\n") + parser.helpText()),
                   stderr);
        std::exit(2);
    }
    return files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
}

} // namespace varnok
