// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnok {

// One command line, read: the command ("list", "db add", …), its operands and
// its options. Options with a value are kept by their name without dashes.
struct CliArguments {
    QString Command;
    QStringList Operands;
    QMap<QString, QString> Values;
    bool Json = false;
    bool Yes = false;
    bool Help = false;
    bool Version = false;

    std::optional<QString> Value(const QString &name) const {
        const auto found = Values.constFind(name);
        return found == Values.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
};

// A command line that names no command it knows, an option the command does
// not take, or too few or too many operands: wrong use, with the reason.
struct CliUsage {
    std::optional<CliArguments> Arguments;
    QString Problem; // empty when the command line is right
    bool Json = false;
};

// Reads the arguments after the program's name. "--" ends the options: what
// follows is an operand whatever it looks like (a file named "-x").
CliUsage ParseCliArguments(const QStringList &arguments);

// Every command, in the order --help lists them, with its operands.
QStringList CliCommandSynopses();

} // namespace varnok
