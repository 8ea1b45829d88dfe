// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The item database: list, find, add, delete, export and merge, each change
// through the database document, as the window's list makes it.

#include "cli/clicommands.h"
#include "cli/cliitems.h"
#include "core/wholefile.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/datafolder.h"
#include "document/listsearch.h"

#include <QFileInfo>
#include <QJsonArray>

namespace varnok {

namespace {

// Builds the JSON object for one database record, with its row index and its four fields. List,
// find, add and delete all reply with this same shape.
QJsonObject RecordJson(int index, const DatabaseRecord &record) {
    return QJsonObject{{QStringLiteral("index"), index},
                       {QStringLiteral("name"), record.Name},
                       {QStringLiteral("size"), record.SizeCode},
                       {QStringLiteral("description"), record.Description},
                       {QStringLiteral("text"), record.ItemText}};
}

// The text form of a record: index, name, size code, description and item text, separated by tabs,
// in the same order as the JSON keys. Row 3 gives "3", then a tab, then the four fields.
QString RecordLine(int index, const DatabaseRecord &record) {
    return QStringLiteral("%1\t%2\t%3\t%4\t%5")
        .arg(QString::number(index), record.Name, record.SizeCode, record.Description, record.ItemText);
}

// The records of the rows that match, with their indexes.
int ListRows(CliRun &run, const DatabaseDocument &database, const std::function<bool(int row)> &wanted) {
    // The JSON array and the text lines are built side by side. Reply.Done is given both forms.
    QJsonArray records;
    QStringList lines;
    // The index reported is the row's position in the whole database, not its place among the
    // matches. If find matches rows 2 and 5, it reports 2 and 5. Those are the numbers delete and
    // export accept.
    for (int row = 0; row < database.Rows()->rowCount(); ++row) {
        if (!wanted(row))
            continue;
        const DatabaseRecord record = database.Rows()->Record(row);
        records.append(RecordJson(row, record));
        lines.append(RecordLine(row, record));
    }
    // The reply names the database that was read, so a script can tell the default database from
    // one given by --db.
    return run.Reply.Done(
        QJsonObject{{QStringLiteral("file"), database.Path()}, {QStringLiteral("records"), records}}, lines);
}

// The window makes the database it uses when there is none; a database named
// by --db must be there.
std::unique_ptr<DatabaseDocument> DatabaseToChange(CliRun &run, int *status) {
    // The path is either the one given by --db or the default database in the data folder.
    const QString path = run.DatabasePath();
    // Only an absent default database gets its folder made and a seeded file. An absent database
    // named by --db goes straight to LoadDatabase and fails there.
    if (!run.DatabaseNamed() && !DatabasePresent(path)) {
        // The folder made is the directory that holds the database file.
        MakeDataFolder(DataFolder{QFileInfo(path).absolutePath(), false, false});
        if (!SeedDatabaseFile(path)) {
            // The load that follows says why, naming the file.
        }
    }
    // On failure LoadDatabase returns null and sets *status, so callers only pass that status on.
    return run.LoadDatabase(path, status);
}

// Turns an operand into a row that exists. With 5 rows, "4" is the last one and "5" fails with
// NoSuchIndex. The failure is already written to the reply, so callers just return ExitFailed.
std::optional<int> RowOperand(CliRun &run, const DatabaseDocument &database, const QString &operand) {
    const std::optional<int> row = IndexFromArgument(operand);
    if (row && *row < database.Rows()->rowCount())
        return row;
    // The message quotes the operand as it was typed, not as it was parsed.
    run.Reply.Fail(CliCode::NoSuchIndex,
                   QStringLiteral("物品数据库%1没有第 %2 条记录").arg(QuotedPath(database.Path()), operand),
                   database.Path());
    return std::nullopt;
}

// Kept apart from a plain Fail only to hold the note below. The reply carries the outcome's own
// code and reason.
int FailChange(CliRun &run, const Outcome &outcome, const QString &path) {
    // The window keeps a change that could not be written for its next write;
    // this process ends now, so nothing of it stays.
    return run.Reply.Fail(outcome, path);
}

} // namespace

// Uses LoadDatabase rather than DatabaseToChange, so listing never creates or seeds the default
// database.
int DatabaseListCommand(CliRun &run) {
    int status = ExitFailed;
    const std::unique_ptr<DatabaseDocument> database = run.LoadDatabase(run.DatabasePath(), &status);
    if (!database)
        return status;
    // Every row is wanted, so the list covers the whole database in row order.
    return ListRows(run, *database, [](int) { return true; });
}

int DatabaseFindCommand(CliRun &run) {
    int status = ExitFailed;
    const std::unique_ptr<DatabaseDocument> database = run.LoadDatabase(run.DatabasePath(), &status);
    if (!database)
        return status;
    // The first operand is the search text. DatabaseRowHolds tests it against each row in turn.
    const QString typed = run.Args.Operands[0];
    return ListRows(run, *database, [&](int row) { return DatabaseRowHolds(*database->Rows(), row, typed); });
}

// The record argument is parsed before any database is touched. A malformed record therefore fails
// without seeding the default database.
int DatabaseAddCommand(CliRun &run) {
    ArgumentProblem problem;
    const std::optional<DatabaseRecord> record = RecordFromArgument(run.Args.Operands[0], &problem);
    if (!record)
        return run.Reply.Fail(problem.Code, problem.Message, run.DatabasePath());
    int status = ExitFailed;
    const std::unique_ptr<DatabaseDocument> database = DatabaseToChange(run, &status);
    if (!database)
        return status;
    // The change and the pending write are both handed to WriteAskingWithoutVersion. Only the
    // Outcome it returns decides success.
    const Outcome added = run.WriteAskingWithoutVersion([&] { return database->AddRecord(*record); },
                                                        [&] { return database->WritePending(); });
    if (!added.ok())
        return FailChange(run, added, database->Path());
    // The reported index is the last row after the add. A database that had 10 rows reports index
    // 10.
    const int index = database->Rows()->rowCount() - 1;
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), database->Path()},
                                      {QStringLiteral("added"), RecordJson(index, *record)}},
                          {RecordLine(index, *record)});
}

int DatabaseDeleteCommand(CliRun &run) {
    int status = ExitFailed;
    // Goes through DatabaseToChange, so an absent default database is seeded before the index is
    // checked against it.
    const std::unique_ptr<DatabaseDocument> database = DatabaseToChange(run, &status);
    if (!database)
        return status;
    const std::optional<int> row = RowOperand(run, *database, run.Args.Operands[0]);
    if (!row)
        return ExitFailed;
    // The record is copied before DeleteRow. Afterwards that row holds another record or none, and
    // the reply must show what was deleted.
    const DatabaseRecord record = database->Rows()->Record(*row);
    const Outcome deleted = run.WriteAskingWithoutVersion([&] { return database->DeleteRow(*row); },
                                                          [&] { return database->WritePending(); });
    if (!deleted.ok())
        return FailChange(run, deleted, database->Path());
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), database->Path()},
                                      {QStringLiteral("deleted"), RecordJson(*row, record)}},
                          {RecordLine(*row, record)});
}

int DatabaseExportCommand(CliRun &run) {
    int status = ExitFailed;
    const std::unique_ptr<DatabaseDocument> database = run.LoadDatabase(run.DatabasePath(), &status);
    if (!database)
        return status;
    // PathOf is applied to the value of --to, so it is resolved the same way as the other file
    // operands.
    const QString target = CliRun::PathOf(*run.Args.Value(QStringLiteral("to")));
    // The database itself changes only through its document, with its lock.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(database->Path()).canonicalFilePath() ||
        target == database->Path())
        return run.Reply.Fail(CliCode::Exists,
                              QStringLiteral("不能把物品数据库%1导出到它自己").arg(QuotedPath(target)),
                              target);
    // Records are collected in operand order, and a repeated index exports that record twice. The
    // first bad operand stops everything before any file is written.
    QList<DatabaseRecord> records;
    for (const QString &operand : run.Args.Operands) {
        const std::optional<int> row = RowOperand(run, *database, operand);
        if (!row)
            return ExitFailed;
        records.append(database->Rows()->Record(*row));
    }
    // Confirm returns an exit code when the answer is no, and nothing when the export should go
    // on.
    if (DatabasePresent(target))
        if (const std::optional<int> refused = run.Confirm(
                QStringLiteral("文件%1已经存在。用导出的 %2 条记录替换它吗？（原文件会保存为一个历史版本）")
                    .arg(QuotedPath(target))
                    .arg(records.size()),
                target))
            return *refused;
    // The file text is prepared before the write, so a record that cannot be saved fails with
    // nothing written.
    const DatabaseSave save = PrepareDatabaseSave(target, records);
    if (!save.Result.ok())
        return run.Reply.Fail(save.Result, target);
    // The write is given run.Versions, so the target it replaces can be kept as a version. When it
    // fails, KeepFailed decides whether the failure is reported as VersionNotKept or as FileError.
    const Outcome written = run.WriteAskingWithoutVersion([&] {
        QString reason;
        return WriteDatabaseFile(target, save.Text, &reason, &run.Versions)
                   ? Outcome{}
                   : Outcome::Failed(run.Versions.KeepFailed() ? WriteResult::VersionNotKept
                                                               : WriteResult::FileError,
                                     reason);
    });
    if (!written.ok())
        return run.Reply.Fail(written, target);
    // "file" is the database that was read and "to" is where the records went.
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), database->Path()},
                                      {QStringLiteral("to"), target},
                                      {QStringLiteral("records"), int(records.size())}},
                          {QStringLiteral("exported: %1 -> %2").arg(records.size()).arg(target)});
}

int DatabaseMergeCommand(CliRun &run) {
    // The source is read and parsed before the database is loaded. An unreadable source therefore
    // fails without seeding the default database.
    const QString source = CliRun::PathOf(run.Args.Operands[0]);
    const DatabaseFile file = ReadDatabase(source, DatabaseEncodings::Utf8OrGb18030);
    if (!file.Result.ok())
        return run.Reply.Fail(file.Result, source);
    const QList<DatabaseRecord> incoming = ParseDatabase(file.Text);
    int status = ExitFailed;
    const std::unique_ptr<DatabaseDocument> database = DatabaseToChange(run, &status);
    if (!database)
        return status;
    // A snapshot of the database's records. It grows with every record merged, so a record that
    // appears twice in the source is added once.
    QList<DatabaseRecord> present;
    for (int row = 0; row < database->Rows()->rowCount(); ++row)
        present.append(database->Rows()->Record(row));
    // Each new record is its own add and write. A failure stops the merge at that record, after
    // the earlier ones have gone through their own writes.
    int added = 0;
    for (const DatabaseRecord &record : incoming) {
        // A record the database holds already is not added twice.
        if (present.contains(record))
            continue;
        const Outcome outcome = run.WriteAskingWithoutVersion([&] { return database->AddRecord(record); },
                                                              [&] { return database->WritePending(); });
        if (!outcome.ok())
            return FailChange(run, outcome, database->Path());
        present.append(record);
        ++added;
    }
    // Skipped counts both records already present and repeats within the source. A source of 5
    // records with 2 already present and one repeated gives added 2, skipped 3.
    const int skipped = int(incoming.size()) - added;
    return run.Reply.Done(
        QJsonObject{{QStringLiteral("file"), database->Path()},
                    {QStringLiteral("from"), source},
                    {QStringLiteral("added"), added},
                    {QStringLiteral("skipped"), skipped}},
        {QStringLiteral("added: %1").arg(added), QStringLiteral("skipped: %1").arg(skipped)});
}

} // namespace varnok
