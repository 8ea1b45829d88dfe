// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/commandline.h"

#include "core/fileat.h"
#include "core/pathbytes.h"
#include "document/datafolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace varnok {

// Stops at "--", so a file named "-h" after it is opened as a file and does not turn the start
// into a terminal answer.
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
        // Only the first "--" counts. Example: prog -x -- a -- b gives the files a, --, b and
        // leaves argc at 2.
        if (QByteArray(argv[i]) != "--")
            continue;
        for (int j = i + 1; j < argc; ++j)
            files.append(PathFromBytes(argv[j]));
        argc = i;
        // Keeps argv ending in a null pointer at argv[argc], as it does at start.
        argv[argc] = nullptr;
        break;
    }
    return files;
}

QList<QByteArray> RawArguments(int argc, char *argv[]) {
    QList<QByteArray> raw;
    // Starts at 1, past the program's own name, as positionalArguments does.
    for (int i = 1; i < argc; ++i)
        raw.append(QByteArray(argv[i]));
    return raw;
}

QStringList ExactArguments(const QStringList &decoded, const QList<QByteArray> &raw) {
    QStringList exact;
    qsizetype next = 0;
    for (const QString &argument : decoded) {
        while (next < raw.size() && QFile::decodeName(raw[next]) != argument)
            ++next;
        // When no raw entry is left, the decoded text is kept as it is.
        exact.append(next < raw.size() ? PathFromBytes(raw[next++]) : argument);
    }
    return exact;
}

QString ParseCommandLine(const QCoreApplication &app, const DataFolder &data, const QList<QByteArray> &raw,
                         const QStringList &named) {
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
    // process answers --help and --version, and an unknown option, then ends the program.
    parser.process(app);
    // Names that followed "--" come after those given before it.
    const QStringList files = ExactArguments(parser.positionalArguments(), raw) + named;
    if (files.size() > 1) {
        std::fputs(qPrintable(QStringLiteral("varnok: one stash file at a time\n\n") + parser.helpText()),
                   stderr);
        // Exit status 2 follows the usage text on standard error.
        std::exit(2);
    }
    return files.isEmpty() ? QString() : AbsolutePath(files.first());
}

QString ProgramFolder() {
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), size_t(target.size()));
    // readlink does not end the text with a null; a length that fills the whole buffer may be cut
    // short, so it falls back.
    if (length <= 0 || length >= target.size())
        return QCoreApplication::applicationDirPath();
    target.truncate(length);
    // qMax keeps "/" for a program at the root: for "/prog", lastIndexOf gives 0 and left(1) gives
    // "/".
    return PathFromBytes(target.left(qMax<qsizetype>(1, target.lastIndexOf('/'))));
}

} // namespace varnok
