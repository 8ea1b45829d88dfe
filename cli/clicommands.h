// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cli/cliargs.h"
#include "cli/clicontext.h"
#include "cli/clireply.h"
#include "core/results.h"
#include "core/versionstore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnok {

class DatabaseDocument;

// One command under way: what was asked, the answer's channel, and the
// version store every write keeps its versions in.
class CliRun {
public:
    CliRun(const CliArguments &arguments, const CliContext &context, CliReply &reply);

    const CliArguments &Args;
    const CliContext &Context;
    CliReply &Reply;
    VersionStore Versions;

    // The operand as an absolute path; a symbolic link stays a link.
    static QString PathOf(const QString &operand);
    // --db, else the database the window uses.
    QString DatabasePath() const;
    bool DatabaseNamed() const { return Args.Value(QStringLiteral("db")).has_value(); }

    // The database document, read; none after the failure has been reported
    // (its exit status in *status).
    std::unique_ptr<DatabaseDocument> LoadDatabase(const QString &path, int *status);

    // Asks what the window asks before a write: none when the answer is yes,
    // else the exit status of the refusal, which says what would have been done.
    std::optional<int> Confirm(const QString &question, const QString &file);
    // A write that cannot keep its version asks, as the window does, whether
    // to write without one; --yes does not answer that: only a person does.
    Outcome WriteAskingWithoutVersion(const std::function<Outcome()> &write,
                                      const std::function<Outcome()> &again = {});
};

// A document's failure that the user declined to answer says nothing more.
int ReportFailure(CliRun &run, const Outcome &outcome, const QString &file);

int ListCommand(CliRun &run);
int ImportCommand(CliRun &run);
int RemoveCommand(CliRun &run);
int ClearCommand(CliRun &run);
int RepairCountCommand(CliRun &run);

int HistoryCommand(CliRun &run);
int RestoreCommand(CliRun &run);
int UndoCommand(CliRun &run);
int RedoCommand(CliRun &run);
int DiffCommand(CliRun &run);

int DatabaseListCommand(CliRun &run);
int DatabaseFindCommand(CliRun &run);
int DatabaseAddCommand(CliRun &run);
int DatabaseDeleteCommand(CliRun &run);
int DatabaseExportCommand(CliRun &run);
int DatabaseMergeCommand(CliRun &run);

} // namespace varnok
