// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The version history of a stash or of database.txt: history, restore, undo,
// redo and diff, through the documents, with the window's questions.

#include "cli/clicommands.h"
#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "core/wholefile.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/stashdocument.h"

#include <QFileInfo>
#include <QJsonArray>

namespace varnok {

namespace {

// Database or stash is decided by the file name alone: a file named database.txt in any folder
// counts as a database, and every other file as a stash.
bool IsDatabaseFile(const QString &path) {
    return QFileInfo(path).fileName() == QStringLiteral("database.txt");
}

// A state's id is its version's name without the suffix: the time it was kept
// and a number, which sort as the states do.
QString StateId(const KeptVersion &version) {
    // Keeps the part of the version's file name before its first dot.
    return QFileInfo(version.Path).fileName().section(u'.', 0, 0);
}

// The history output uses ISO time with milliseconds and keeps the stored zone. The questions use
// LocalTimeText below.
QString TimeText(const KeptVersion &version) {
    return version.Time.toString(Qt::ISODateWithMs);
}

QString LocalTimeText(const KeptVersion &version) {
    return version.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Stash versions are counted through StashDocument. A database version larger than
// CountedVersionBytes is not counted at all. Both an uncounted version and an unreadable one give
// nullopt.
std::optional<qint64> ItemsOf(const QString &path, const KeptVersion &version) {
    if (!IsDatabaseFile(path)) {
        const std::optional<int> count = StashDocument::VersionItemCount(version);
        return count ? std::optional<qint64>(*count) : std::nullopt;
    }
    if (version.Size > DatabaseDocument::CountedVersionBytes)
        return std::nullopt;
    const std::optional<qsizetype> count = DatabaseDocument::VersionRecordCount(version);
    return count ? std::optional<qint64>(*count) : std::nullopt;
}

// A nullopt count shows as the format-error text, whichever of the two reasons caused it.
QString ItemsText(const QString &path, const KeptVersion &version) {
    const std::optional<qint64> count = ItemsOf(path, version);
    if (!count)
        return QStringLiteral("格式错误");
    return (IsDatabaseFile(path) ? QStringLiteral("%1 条记录") : QStringLiteral("%1 件物品")).arg(*count);
}

// A linear search through the stored versions, where the first version whose id matches wins. When
// none matches, the failure, which points to the history command, is written and *status is set.
std::optional<KeptVersion> FindState(CliRun &run, const QString &path, const QString &id, int *status) {
    for (const KeptVersion &version : run.Versions.Versions(path))
        if (StateId(version) == id)
            return version;
    *status = run.Reply.Fail(CliCode::NoSuchState,
                             QStringLiteral("%1没有保存为 %2 的历史版本（varnok-cli history 列出各个版本）")
                                 .arg(QuotedPath(path), id),
                             path);
    return std::nullopt;
}

// The shared reply for a successful restore, undo or redo. It names the state the file now holds.
int Restored(CliRun &run, const QString &path, const KeptVersion &version) {
    return run.Reply.Done(
        QJsonObject{{QStringLiteral("file"), path}, {QStringLiteral("restored"), StateId(version)}},
        {QStringLiteral("restored: %1").arg(StateId(version))});
}

// The window's stash question, with its notes: the file changed by another
// program since Varnok last wrote it, or while the question was open.
std::optional<int> ConfirmStashRestore(CliRun &run, StashDocument &stash, const QString &question) {
    // The note about outside changes is added only when the file changed since Varnok last wrote
    // it.
    QString asked = question;
    if (stash.ChangedSinceLastWrite())
        asked += QStringLiteral("\n\n注意：Varnok 上次写入之后，这个文件已被其他程序改动；恢复会替换这些改动"
                                "（改动后的内容也会保存为一个版本）。");
    // The file's state is taken before each question and compared after it. If the file changed
    // while the question was open, the question is asked again with the second note in place of
    // the first. The loop ends only on a refusal or on an unchanged file.
    for (;;) {
        const std::optional<FileState> before = stash.CurrentState();
        if (const std::optional<int> refused = run.Confirm(asked, stash.Path()))
            return refused;
        if (stash.CurrentState() == before)
            return std::nullopt;
        asked =
            question + QStringLiteral("\n\n注意：在回答这个问题期间，这个文件又被其他程序改动了；恢复会替换"
                                      "这些改动（改动后的内容也会保存为一个版本）。请再确认一次。");
    }
}

// A stash replaced since it was read is read again and the question asked
// again, as in the window; a file that keeps changing under --yes is given up.
constexpr int StashAttempts = 3;

using StashStep = std::function<std::optional<KeptVersion>(StashDocument &)>;
using StashWrite = std::function<Outcome(StashDocument &)>;

// Restore, undo and redo for a stash. It opens the file and allows up to three attempts. An
// attempt that fails with ChangedOnDisk rereads the file, works out the target again and asks
// again. Any other failure ends the loop at once.
int StashHistoryWrite(CliRun &run, const QString &path, const StashStep &target, const StashWrite &write,
                      const QString &nothingLeft) {
    StashDocument stash(&run.Versions);
    // NotReadable is let through, so a file that no longer reads as a stash can still be restored.
    // Missing gets a message that names the file.
    if (const Outcome opened = stash.Open(path); !opened.ok() && opened.Result != WriteResult::NotReadable)
        return run.Reply.Fail(
            opened.Result == WriteResult::Missing
                ? Outcome{opened.Result, QStringLiteral("文件%1不存在").arg(QuotedPath(path))}
                : opened,
            path);
    // The default Outcome is not ChangedOnDisk, so the first attempt works on the bytes just
    // opened without reloading.
    Outcome written;
    for (int attempt = 0; attempt < StashAttempts; ++attempt) {
        if (written.Result == WriteResult::ChangedOnDisk)
            stash.ReloadQuietly();
        // The target is asked of the document on every attempt, so after a reload undo and redo
        // follow the file as it now is.
        const std::optional<KeptVersion> version = target(stash);
        // For restore the target always returns the chosen version, so nothingLeft is never shown
        // and is passed empty.
        if (!version)
            return run.Reply.Fail(CliCode::NoHistory, nothingLeft, path);
        if (const std::optional<int> refused = ConfirmStashRestore(
                run, stash,
                QStringLiteral("把共享仓库文件%1恢复到 %2 保存的版本（%3）？")
                    .arg(QuotedPath(path), LocalTimeText(*version), ItemsText(path, *version))))
            return *refused;
        written = run.WriteAskingWithoutVersion([&] { return write(stash); });
        if (written.ok())
            return Restored(run, path, *version);
        if (written.Result != WriteResult::ChangedOnDisk)
            break;
    }
    // Reached by a failure other than ChangedOnDisk, or after three ChangedOnDisk results in a
    // row. In the second case ChangedOnDisk is what gets reported.
    return run.Reply.Fail(written, path);
}

using DatabaseStep = std::function<std::optional<KeptVersion>(DatabaseDocument &)>;
using DatabaseWrite = std::function<Outcome(DatabaseDocument &, const KeptVersion &)>;

// The database form makes one attempt with no reload loop. The restore flag picks the question:
// restore names the version's record count, while undo names the records that would be lost.
int DatabaseHistoryWrite(CliRun &run, const QString &path, const DatabaseStep &target,
                         const DatabaseWrite &write, const QString &nothingLeft, bool restore) {
    int status = ExitFailed;
    std::unique_ptr<DatabaseDocument> database = run.LoadDatabase(path, &status);
    if (!database)
        return status;
    const std::optional<KeptVersion> version = target(*database);
    if (!version)
        return run.Reply.Fail(CliCode::NoHistory, nothingLeft, path);
    QString question;
    if (restore) {
        QString reason;
        // The version's records are read in full to count them. A version that cannot be read is
        // refused before any question is asked.
        const auto records = DatabaseDocument::VersionRecords(*version, &reason);
        if (!records)
            return run.Reply.Fail(CliReply::CodeOf(WriteResult::FileError),
                                  QStringLiteral("%1\n无法恢复这个版本。").arg(reason), path);
        // The question sets the version's record count against the database's current row count.
        question = QStringLiteral("用 %1 保存的版本（%2 条记录）替换物品数据库%3中的 %4 条记录？")
                       .arg(LocalTimeText(*version))
                       .arg(records->size())
                       .arg(QuotedPath(path))
                       .arg(database->Rows()->rowCount());
    } else {
        question = QStringLiteral("把物品数据库%1恢复到 %2 保存的版本（%3）？")
                       .arg(QuotedPath(path), LocalTimeText(*version), ItemsText(path, *version));
        // Another program's records since that state go with it: the question names them.
        const QList<DatabaseRecord> dropped = database->RecordsNotIn(*version);
        if (!dropped.isEmpty()) {
            QStringList names;
            // At most three names are shown. With 5 dropped records the question names the first
            // three and adds the "等" marker.
            for (qsizetype i = 0; i < dropped.size() && i < 3; ++i)
                names.append(QStringLiteral("“%1”").arg(dropped[i].Name));
            question += QStringLiteral("现在文件中的 %1 条记录将不再在其中：%2%3。")
                            .arg(dropped.size())
                            .arg(names.join(QStringLiteral("、")),
                                 dropped.size() > 3 ? QStringLiteral("等") : QString());
        }
    }
    if (const std::optional<int> refused = run.Confirm(question, path))
        return *refused;
    const Outcome written = run.WriteAskingWithoutVersion([&] { return write(*database, *version); });
    if (!written.ok())
        return run.Reply.Fail(written, path);
    return Restored(run, path, *version);
}

} // namespace

// Lists the stored versions without opening the file. Each version gets an id, a time, a byte size
// and a count. The count is null in JSON and "-" in text when it could not be made.
int HistoryCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    QJsonArray states;
    QStringList lines;
    for (const KeptVersion &version : run.Versions.Versions(path)) {
        const std::optional<qint64> items = ItemsOf(path, version);
        // A database reports its count under "records" and a stash under "items".
        const QString key = IsDatabaseFile(path) ? QStringLiteral("records") : QStringLiteral("items");
        states.append(QJsonObject{{QStringLiteral("id"), StateId(version)},
                                  {QStringLiteral("time"), TimeText(version)},
                                  {QStringLiteral("size"), version.Size},
                                  {key, items ? QJsonValue(*items) : QJsonValue()}});
        lines.append(QStringLiteral("%1\t%2\t%3\t%4")
                         .arg(StateId(version), TimeText(version))
                         .arg(version.Size)
                         .arg(items ? QString::number(*items) : QStringLiteral("-")));
    }
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), path}, {QStringLiteral("states"), states}},
                          lines);
}

int RestoreCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    int status = ExitFailed;
    // The state id is looked up first, so an unknown id fails before the file is opened.
    const std::optional<KeptVersion> version = FindState(run, path, run.Args.Operands[1], &status);
    if (!version)
        return status;
    if (IsDatabaseFile(path))
        return DatabaseHistoryWrite(
            run, path, [&](DatabaseDocument &) { return version; },
            [](DatabaseDocument &database, const KeptVersion &state) { return database.Restore(state); },
            QString(), true);
    return StashHistoryWrite(
        run, path, [&](StashDocument &) { return version; },
        [&](StashDocument &stash) { return stash.Restore(*version); }, QString());
}

namespace {

// Undo and redo for both kinds of file. For a database, undo restores the first version in the
// database's list, and redo always finds nothing, so it fails with NoHistory. Passing
// restore=false makes the database question name the records that would be dropped.
int Step(CliRun &run, bool back) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    // A run has no changes of its own to take back: the database's undo brings
    // back the content its newest write replaced, as a restore would, and
    // there is nothing to redo.
    if (IsDatabaseFile(path))
        return DatabaseHistoryWrite(
            run, path,
            [back](DatabaseDocument &database) -> std::optional<KeptVersion> {
                const QList<KeptVersion> versions = database.Versions();
                if (!back || versions.isEmpty())
                    return std::nullopt;
                return versions.first();
            },
            [](DatabaseDocument &database, const KeptVersion &state) { return database.Restore(state); },
            (back ? QStringLiteral("物品数据库%1没有更早的版本可以撤销。")
                  : QStringLiteral("物品数据库%1没有可以重做的版本。"))
                .arg(QuotedPath(path)),
            false);
    // For a stash, the document's own undo and redo positions choose the target, and the write
    // uses the matching Undo or Redo.
    return StashHistoryWrite(
        run, path, [back](StashDocument &stash) { return back ? stash.NextUndo() : stash.NextRedo(); },
        [back](StashDocument &stash) { return back ? stash.Undo() : stash.Redo(); },
        (back ? QStringLiteral("共享仓库文件%1没有更早的版本可以撤销。")
              : QStringLiteral("共享仓库文件%1没有可以重做的版本。"))
            .arg(QuotedPath(path)));
}

} // namespace

int UndoCommand(CliRun &run) {
    return Step(run, true);
}

int RedoCommand(CliRun &run) {
    return Step(run, false);
}

namespace {

// One line of a diff: a stash item at its cell, or a database record.
QStringList StashLines(const QByteArray &bytes) {
    QStringList lines;
    const StashPlaces scan = LocateStashRecords(bytes);
    for (const RecordPlace &place : scan.Places)
        lines.append(QStringLiteral("%1\t%2\t%3")
                         .arg(place.X)
                         .arg(place.Y)
                         .arg(ToItemText(bytes, place.First, place.Last)));
    return lines;
}

// A database record is joined on '|' so that LinesJson can split it back into its four fields.
QStringList RecordLines(const QList<DatabaseRecord> &records) {
    QStringList lines;
    for (const DatabaseRecord &record : records)
        lines.append(
            QStringList{record.Name, record.SizeCode, record.Description, record.ItemText}.join(u'|'));
    return lines;
}

// What one side holds and the other does not, each line counted as often as it occurs.
QStringList Missing(const QStringList &from, QStringList other) {
    QStringList missing;
    for (const QString &line : from)
        if (!other.removeOne(line))
            missing.append(line);
    return missing;
}

// Splits each line back into fields. Database lines split on '|' and stash lines on tabs, with x
// and y turned back into numbers.
QJsonArray LinesJson(const QStringList &lines, bool database) {
    QJsonArray array;
    for (const QString &line : lines) {
        const QStringList fields = line.split(database ? u'|' : u'\t');
        if (database)
            array.append(QJsonObject{{QStringLiteral("name"), fields.value(0)},
                                     {QStringLiteral("size"), fields.value(1)},
                                     {QStringLiteral("description"), fields.value(2)},
                                     {QStringLiteral("text"), fields.value(3)}});
        else
            array.append(QJsonObject{{QStringLiteral("x"), fields.value(0).toInt()},
                                     {QStringLiteral("y"), fields.value(1).toInt()},
                                     {QStringLiteral("text"), fields.value(2)}});
    }
    return array;
}

} // namespace

int DiffCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    int status = ExitFailed;
    const std::optional<KeptVersion> version = FindState(run, path, run.Args.Operands[1], &status);
    if (!version)
        return status;
    const bool database = IsDatabaseFile(path);
    QStringList before;
    QStringList now;
    QString reason;
    if (database) {
        // The kept records are read before the current database is loaded, but their failure is
        // checked after the load. A load failure is therefore the one reported when both fail.
        const auto records = DatabaseDocument::VersionRecords(*version, &reason);
        std::unique_ptr<DatabaseDocument> current = run.LoadDatabase(path, &status);
        if (!current)
            return status;
        if (!records)
            return run.Reply.Fail(CliReply::CodeOf(WriteResult::FileError), reason, path);
        before = RecordLines(*records);
        for (int row = 0; row < current->Rows()->rowCount(); ++row)
            now.append(RecordLines({current->Rows()->Record(row)}));
    } else {
        // The current stash is opened the same way as for a restore, with NotReadable allowed. The
        // kept bytes are scanned with the same reader.
        StashDocument stash(&run.Versions);
        const Outcome opened = stash.Open(path);
        if (!opened.ok() && opened.Result != WriteResult::NotReadable)
            return run.Reply.Fail(opened, path);
        QByteArray kept;
        if (!run.Versions.ReadVersion(*version, -1, &kept, &reason))
            return run.Reply.Fail(CliReply::CodeOf(WriteResult::FileError), reason, path);
        before = StashLines(kept);
        now = StashLines(stash.Bytes());
    }
    // Added lines are those now present but not in the state, and removed lines the reverse.
    // Removed lines are printed first with "-", then added lines with "+", each group in file
    // order.
    const QStringList added = Missing(now, before);
    const QStringList removed = Missing(before, now);
    QStringList lines;
    for (const QString &line : removed)
        lines.append(QStringLiteral("-\t") + line);
    for (const QString &line : added)
        lines.append(QStringLiteral("+\t") + line);
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), path},
                                      {QStringLiteral("state"), StateId(*version)},
                                      {QStringLiteral("removed"), LinesJson(removed, database)},
                                      {QStringLiteral("added"), LinesJson(added, database)}},
                          lines);
}

} // namespace varnok
