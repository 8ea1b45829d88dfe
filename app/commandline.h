// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QCoreApplication;

namespace varnok {

struct DataFolder;

// True when the command line asks only for an answer on the terminal
// (--help, --version): the program then needs no display.
bool AnswersOnTerminal(int argc, char *argv[]);

// Reads the command line after the toolkit has taken its own options:
// answers --help and --version on the terminal and ends the program, and
// gives the absolute path of the stash file to open, or the empty text.
QString ParseCommandLine(const QCoreApplication &app, const DataFolder &data);

} // namespace varnok
