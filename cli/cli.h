// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cli/clicontext.h"

#include <QStringList>
#include <QTextStream>

namespace varnok {

// Runs one command line (the arguments after the program's name) and gives
// the exit status: 0 done, 1 refused or failed, 2 wrong use.
int RunCli(const QStringList &arguments, const CliContext &context, QTextStream &out, QTextStream &err);

// The text of --help.
QString CliHelpText();

} // namespace varnok
