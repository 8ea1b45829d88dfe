// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"

#include <QString>

#include <functional>
#include <optional>

namespace varnok {

// Why an ITEM or RECORD argument gives no record: a stable code and the message.
struct ArgumentProblem {
    QString Code;
    QString Message;
};

// Record index of the item database, or none with the problem.
using DatabaseLookup = std::function<std::optional<DatabaseRecord>(int index, ArgumentProblem *problem)>;

// The record an ITEM argument stands for: "db:N" is record N of the item
// database (its size code then the import's default), a share line the
// record it carries (its size code the default too), anything else an item
// text, taken exactly as given (the writer judges it, as the window's does).
// Every form an ITEM may take is read here.
std::optional<DatabaseRecord> ItemFromArgument(const QString &argument, const DatabaseLookup &database,
                                               ArgumentProblem *problem);

// The record a RECORD argument stands for: "name|size|description|item text",
// or a share line.
std::optional<DatabaseRecord> RecordFromArgument(const QString &argument, ArgumentProblem *problem);

// An index operand: a decimal number of plain digits, or none.
std::optional<int> IndexFromArgument(const QString &argument);

} // namespace varnok
