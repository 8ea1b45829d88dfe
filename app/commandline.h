// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace varnok {

struct DataFolder;

// True when the command line asks only for an answer on the terminal
// (--help, --version): the program then needs no display.
bool AnswersOnTerminal(int argc, char *argv[]);

// Takes the first "--" and everything after it out of the arguments, before
// the toolkit sees them (it would take "-stylesheet=x" there as its own
// option), and gives what followed it: file names, whatever they look like.
QStringList TakeFileArguments(int &argc, char *argv[]);

// The arguments as the system gave them, after the toolkit has taken its own.
QList<QByteArray> RawArguments(int argc, char *argv[]);

// The arguments that the toolkit decoded (decoded, in order), each given
// back with its exact bytes from raw (see PathFromBytes): the toolkit puts
// U+FFFD where a name is not UTF-8, and that text names another file.
QStringList ExactArguments(const QStringList &decoded, const QList<QByteArray> &raw);

// The program's folder by its exact bytes (from /proc/self/exe): the
// toolkit's applicationDirPath puts U+FFFD where the name is not UTF-8, and a
// copy of the program in such a folder would look for its database.txt in
// another folder, or none.
QString ProgramFolder();

// Reads the command line after the toolkit has taken its own options:
// answers --help and --version on the terminal and ends the program, and
// gives the absolute path of the stash file to open, or the empty text.
// raw is RawArguments after the toolkit has taken its own; files are the
// names that followed "--" (TakeFileArguments).
QString ParseCommandLine(const QCoreApplication &app, const DataFolder &data, const QList<QByteArray> &raw,
                         const QStringList &files = {});

} // namespace varnok
