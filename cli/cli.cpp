// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cli.h"

#include "cli/cliargs.h"
#include "cli/clicommands.h"
#include "cli/clireply.h"
#include "document/databasedocument.h"
#include "document/datafolder.h"

#include <QFileInfo>
#include <QHash>

namespace varnok {

namespace {

using Command = int (*)(CliRun &);

// Maps each command name to the function that runs it, built once on first use. The two-word "db
// …" names are joined by one space, as ParseCliArguments joins them. The keys must match the names
// in the command list of cliargs.cpp: RunCli calls the function found here for any command the
// parser accepted.
const QHash<QString, Command> &CommandTable() {
    static const QHash<QString, Command> table = {
        {QStringLiteral("list"), ListCommand},
        {QStringLiteral("import"), ImportCommand},
        {QStringLiteral("remove"), RemoveCommand},
        {QStringLiteral("clear"), ClearCommand},
        {QStringLiteral("repair-count"), RepairCountCommand},
        {QStringLiteral("history"), HistoryCommand},
        {QStringLiteral("restore"), RestoreCommand},
        {QStringLiteral("undo"), UndoCommand},
        {QStringLiteral("redo"), RedoCommand},
        {QStringLiteral("diff"), DiffCommand},
        {QStringLiteral("db list"), DatabaseListCommand},
        {QStringLiteral("db find"), DatabaseFindCommand},
        {QStringLiteral("db add"), DatabaseAddCommand},
        {QStringLiteral("db delete"), DatabaseDeleteCommand},
        {QStringLiteral("db export"), DatabaseExportCommand},
        {QStringLiteral("db merge"), DatabaseMergeCommand},
    };
    return table;
}

// The message Confirm gives when nobody can answer; %1 is the question itself, so the refusal
// still tells what would have been written.
const QString NoAnswerText =
    QStringLiteral("%1\n没有终端可以回答这个问题，什么也没有写入；加上 --yes 即回答“是”。");

} // namespace

// The usage lines come from CliCommandSynopses, so they follow the parser's command list in its
// order; the options and exit statuses are fixed text after them.
QString CliHelpText() {
    QString text = QStringLiteral("用法：\n");
    for (const QString &line : CliCommandSynopses())
        text += QStringLiteral("  ") + line + u'\n';
    text += QStringLiteral("\n选项：\n"
                           "  --json       输出一个 JSON 对象\n"
                           "  --yes        对写入前的问题回答“是”\n"
                           "  --db PATH    物品数据库文件（默认为窗口使用的 database.txt）\n"
                           "  --help, -h   显示本帮助\n"
                           "  --version    显示版本\n"
                           "\n退出状态：0 完成，1 拒绝或失败，2 用法错误。详见 man varnok-cli。\n");
    return text;
}

// Versions is built from the context's version root, so every write of one run keeps its versions
// in the same store.
CliRun::CliRun(const CliArguments &arguments, const CliContext &context, CliReply &reply)
    : Args(arguments), Context(context), Reply(reply), Versions(context.VersionRoot) {}

// QFileInfo makes a relative operand absolute against the current directory without resolving
// links; the same form is used for opening and for comparing with the default database.
QString CliRun::PathOf(const QString &operand) {
    return QFileInfo(operand).absoluteFilePath();
}

QString CliRun::DatabasePath() const {
    return PathOf(Args.Value(QStringLiteral("db")).value_or(Context.DefaultDatabase));
}

// The default database, when not named by --db, follows the context's writability flag; any other
// path is marked read-only only when it exists and cannot be written, so a path that does not
// exist yet is not. The default is recognised only after both paths pass through PathOf, so
// "./database.txt" matches too.
std::unique_ptr<DatabaseDocument> CliRun::LoadDatabase(const QString &path, int *status) {
    auto document = std::make_unique<DatabaseDocument>(path, &Versions);
    const bool defaultOne = !DatabaseNamed() && path == PathOf(Context.DefaultDatabase);
    if (defaultOne ? !Context.DefaultDatabaseWritable : DatabasePresent(path) && !FileWritable(path))
        document->SetReadOnly(ReadOnlyDatabaseText(DataFolder{QFileInfo(path).absolutePath(), true, true}));
    // The failure is reported here with the path; the caller only returns *status, since the
    // return value carries the document.
    if (const Outcome loaded = document->Load(); !loaded.ok()) {
        *status = Reply.Fail(loaded, path);
        return nullptr;
    }
    // Each notice is shown only when the document gives one, skipped lines first, on standard
    // error before the command's answer.
    for (const std::optional<QString> &notice : {document->SkippedLinesNotice(), document->EncodingNotice()})
        if (notice)
            Reply.Notice(*notice);
    return document;
}

// --yes skips the question entirely. No Ask function, or Ask giving none, fails as NeedsAnswer; a
// no fails as Declined; nullopt means the caller goes on to write.
std::optional<int> CliRun::Confirm(const QString &question, const QString &file) {
    if (Args.Yes)
        return std::nullopt;
    const std::optional<bool> answer = Context.Ask ? Context.Ask(question) : std::nullopt;
    if (!answer)
        return Reply.Fail(CliCode::NeedsAnswer, NoAnswerText.arg(question), file);
    if (!*answer)
        return Reply.Fail(CliCode::Declined, QStringLiteral("没有写入任何文件。"), file);
    return std::nullopt;
}

Outcome CliRun::WriteAskingWithoutVersion(const std::function<Outcome()> &write,
                                          const std::function<Outcome()> &again) {
    // Only a VersionNotKept result with an Ask function leads to a question; any answer but an
    // explicit yes returns the first outcome unchanged. On yes, writing without a version is
    // allowed just for the retry, which uses again when given, else the same write. It is then
    // switched off so that later writes keep their versions.
    const Outcome written = write();
    if (written.Result != WriteResult::VersionNotKept || !Context.Ask)
        return written;
    const QString question =
        QStringLiteral("%1\n\n不保留旧版本，直接写入吗？选“否”则什么也不写入。").arg(written.Reason);
    if (Context.Ask(question) != true)
        return written;
    Versions.AllowWithoutVersion(true);
    const Outcome retried = again ? again() : write();
    Versions.AllowWithoutVersion(false);
    return retried;
}

int ReportFailure(CliRun &run, const Outcome &outcome, const QString &file) {
    return run.Reply.Fail(outcome, file);
}

// The reply is made before the parse result is checked, so wrong use is told in JSON when --json
// appeared. --help wins even over a command and prints the whole text. --version answers alone
// only without a command: "list S --version" runs list.
int RunCli(const QStringList &arguments, const CliContext &context, QTextStream &out, QTextStream &err) {
    const CliUsage usage = ParseCliArguments(arguments);
    CliReply reply(usage.Json, out, err);
    if (!usage.Arguments)
        return reply.Usage(usage.Problem);
    const CliArguments &parsed = *usage.Arguments;
    if (parsed.Help) {
        out << CliHelpText();
        return ExitDone;
    }
    if (parsed.Version && parsed.Command.isEmpty()) {
        out << QStringLiteral("varnok-cli " VARNOK_VERSION "\n");
        return ExitDone;
    }
    CliRun run(parsed, context, reply);
    // Every parsed command reaching this line is in the parser's list, so the lookup finds its
    // function; the command's return value is the exit status.
    return CommandTable().value(parsed.Command)(run);
}

} // namespace varnok
