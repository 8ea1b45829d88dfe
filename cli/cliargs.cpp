// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cliargs.h"

#include <QList>

namespace varnok {

namespace {

// One command's accepted shape. The same entry drives both CheckShape and that command's line in
// --help.
struct CommandShape {
    QString Name;
    // Shown verbatim in --help and in the missing- or too-many-operands messages, so it may also
    // name options such as --size.
    QString Operands; // for the synopsis
    int MinOperands = 0;
    int MaxOperands = 0; // -1: any number
    QStringList ValueOptions;
    // Also adds " [--yes]" to the command's synopsis.
    bool Writes = false; // takes --yes
};

constexpr int Many = -1;

// The order here is the order of --help. "db export" takes one or more operands: "db export 3 5
// --to out" gives two.
const QList<CommandShape> &Commands() {
    static const QList<CommandShape> commands = {
        {QStringLiteral("list"), QStringLiteral("STASH"), 1, 1, {QStringLiteral("db")}, false},
        {QStringLiteral("history"), QStringLiteral("FILE"), 1, 1, {}, false},
        {QStringLiteral("diff"), QStringLiteral("FILE STATE"), 2, 2, {}, false},
        {QStringLiteral("db list"), QString(), 0, 0, {QStringLiteral("db")}, false},
        {QStringLiteral("db find"), QStringLiteral("TEXT"), 1, 1, {QStringLiteral("db")}, false},
        {QStringLiteral("import"),
         QStringLiteral("STASH ITEM [--size WxH] [--from X,Y] [--copies N]"),
         2,
         2,
         {QStringLiteral("size"), QStringLiteral("from"), QStringLiteral("copies"), QStringLiteral("db")},
         true},
        {QStringLiteral("remove"), QStringLiteral("STASH INDEX..."), 2, Many, {}, true},
        {QStringLiteral("clear"), QStringLiteral("STASH"), 1, 1, {}, true},
        {QStringLiteral("repair-count"), QStringLiteral("STASH"), 1, 1, {}, true},
        {QStringLiteral("restore"), QStringLiteral("FILE STATE"), 2, 2, {}, true},
        {QStringLiteral("undo"), QStringLiteral("FILE"), 1, 1, {}, true},
        {QStringLiteral("redo"), QStringLiteral("FILE"), 1, 1, {}, true},
        {QStringLiteral("db add"), QStringLiteral("RECORD"), 1, 1, {QStringLiteral("db")}, true},
        {QStringLiteral("db delete"), QStringLiteral("INDEX"), 1, 1, {QStringLiteral("db")}, true},
        {QStringLiteral("db export"),
         QStringLiteral("INDEX... --to FILE"),
         1,
         Many,
         {QStringLiteral("db"), QStringLiteral("to")},
         true},
        {QStringLiteral("db merge"), QStringLiteral("FILE"), 1, 1, {QStringLiteral("db")}, true},
    };
    return commands;
}

// A linear search that returns a pointer into the static list, valid for the whole run, or null
// for an unknown name.
const CommandShape *FindCommand(const QString &name) {
    for (const CommandShape &shape : Commands())
        if (shape.Name == name)
            return &shape;
    return nullptr;
}

// Every option that takes a value; which command accepts which is checked later in CheckShape, so
// here only unknown names are refused.
const QStringList ValueOptionNames = {QStringLiteral("db"), QStringLiteral("size"), QStringLiteral("from"),
                                      QStringLiteral("copies"), QStringLiteral("to")};

// Splits "--name=value" and "--name value"; false with a problem for an option
// nobody knows or a value that is missing.
bool TakeOption(const QStringList &arguments, qsizetype &at, CliArguments &parsed, QString *problem) {
    // at points to an argument starting with "--". The name lies between the dashes and the first
    // "=": "--size=2x3" gives "size" with value "2x3", and "--json" gives "json".
    const QString &argument = arguments[at];
    const qsizetype equals = argument.indexOf(u'=');
    const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
    // The four flags are recognised only without "=": "--json=1" falls through and is refused,
    // since json is not a value option.
    if (equals < 0) {
        if (name == QStringLiteral("json") || name == QStringLiteral("yes") ||
            name == QStringLiteral("help") || name == QStringLiteral("version")) {
            parsed.Json |= name == QStringLiteral("json");
            parsed.Yes |= name == QStringLiteral("yes");
            parsed.Help |= name == QStringLiteral("help");
            parsed.Version |= name == QStringLiteral("version");
            return true;
        }
    }
    if (!ValueOptionNames.contains(name)) {
        *problem = QStringLiteral("未知选项：%1").arg(argument);
        return false;
    }
    // A repeated option keeps its last value, as QMap::insert replaces; "--db=" stores an empty
    // value.
    if (equals >= 0) {
        parsed.Values.insert(name, argument.mid(equals + 1));
        return true;
    }
    // "--db --json" lacks its value: a value that looks like an option is one
    // (--db=--odd-name gives such a name).
    if (at + 1 >= arguments.size() || arguments[at + 1].startsWith(QStringLiteral("--"))) {
        *problem = QStringLiteral("选项 %1 缺少值").arg(argument);
        return false;
    }
    // ++at consumes the value, so Split's loop goes on after it.
    parsed.Values.insert(name, arguments[++at]);
    return true;
}

// Options and words, each where it stands; "-h" is --help.
bool Split(const QStringList &arguments, CliArguments &parsed, QStringList *words, QString *problem) {
    // Options and words may come in any order: "list --json S" and "list S --json" read the same.
    bool optionsEnded = false;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString &argument = arguments[at];
        // A lone "-" is a word, as is everything after "--". Any other single-dash argument except
        // "-h" is refused, so "-y" is an error, not --yes.
        if (optionsEnded || argument == u'-' || !argument.startsWith(u'-')) {
            words->append(argument);
        } else if (argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument == QStringLiteral("-h")) {
            parsed.Help = true;
        } else if (!argument.startsWith(QStringLiteral("--"))) {
            *problem = QStringLiteral("未知选项：%1").arg(argument);
            return false;
        } else if (!TakeOption(arguments, at, parsed, problem)) {
            return false;
        }
    }
    return true;
}

// The checks run as options, --yes, operand counts, then db export's --to; the first problem is
// returned, empty when all pass. Unaccepted options are met in QMap key order. Example: "remove S"
// has 1 operand, below MinOperands 2, giving the missing-arguments message with "STASH INDEX...".
QString CheckShape(const CommandShape &shape, const CliArguments &parsed) {
    for (auto option = parsed.Values.constKeyValueBegin(); option != parsed.Values.constKeyValueEnd();
         ++option)
        if (!shape.ValueOptions.contains(option->first))
            return QStringLiteral("命令 %1 不接受选项 --%2").arg(shape.Name, option->first);
    // --json, --help and --version are taken by every command; only --yes depends on Writes.
    if (parsed.Yes && !shape.Writes)
        return QStringLiteral("命令 %1 不写入文件，不接受选项 --yes").arg(shape.Name);
    const int count = int(parsed.Operands.size());
    if (count < shape.MinOperands)
        return QStringLiteral("命令 %1 缺少参数：%2").arg(shape.Name, shape.Operands);
    if (shape.MaxOperands != Many && count > shape.MaxOperands)
        return QStringLiteral("命令 %1 的参数过多：%2").arg(shape.Name, shape.Operands);
    // --to is only a permitted option in the shape; this line is what makes it required.
    if (shape.Name == QStringLiteral("db export") && !parsed.Values.contains(QStringLiteral("to")))
        return QStringLiteral("命令 db export 缺少选项 --to FILE");
    return QString();
}

} // namespace

CliUsage ParseCliArguments(const QStringList &arguments) {
    CliArguments parsed;
    // Wrong use is told in JSON too when --json is anywhere among the options.
    const qsizetype optionsEnd = arguments.indexOf(QStringLiteral("--"));
    parsed.Json =
        arguments.first(optionsEnd < 0 ? arguments.size() : optionsEnd).contains(QStringLiteral("--json"));
    QStringList words;
    QString problem;
    if (!Split(arguments, parsed, &words, &problem))
        return CliUsage{std::nullopt, problem, parsed.Json};
    // "--help" or "--version" alone is valid with an empty Command, which RunCli handles before
    // its lookup.
    if (words.isEmpty()) {
        if (parsed.Help || parsed.Version)
            return CliUsage{parsed, QString(), parsed.Json};
        return CliUsage{std::nullopt, QStringLiteral("缺少命令"), parsed.Json};
    }
    const bool database = words.first() == QStringLiteral("db");
    // "db" alone needs a subcommand unless --help was given; "db --help" passes with Command "db".
    if (database && words.size() < 2 && !parsed.Help)
        return CliUsage{std::nullopt, QStringLiteral("缺少命令：db list|find|add|delete|export|merge"),
                        parsed.Json};
    // "db add R" gives Command "db add" and Operands ["R"]; "list S" gives "list" and ["S"].
    parsed.Command = database && words.size() >= 2 ? words[0] + u' ' + words[1] : words.first();
    parsed.Operands = words.mid(database ? 2 : 1);
    const CommandShape *shape = FindCommand(parsed.Command);
    // An unknown "db" subcommand with --help passes; any other unknown command is refused even
    // with --help. Since --help returns before the shape check, shape is dereferenced only once it
    // was found.
    if (!shape && !(database && parsed.Help))
        return CliUsage{std::nullopt, QStringLiteral("未知命令：%1").arg(parsed.Command), parsed.Json};
    if (parsed.Help)
        return CliUsage{parsed, QString(), parsed.Json};
    problem = CheckShape(*shape, parsed);
    if (!problem.isEmpty())
        return CliUsage{std::nullopt, problem, parsed.Json};
    return CliUsage{parsed, QString(), parsed.Json};
}

// Example: "remove" gives "varnok-cli remove STASH INDEX... [--yes] [--json]". "[--db PATH]"
// appears only for commands that take --db, before "[--yes]".
QStringList CliCommandSynopses() {
    QStringList lines;
    for (const CommandShape &shape : Commands()) {
        QString line = QStringLiteral("varnok-cli ") + shape.Name;
        if (!shape.Operands.isEmpty())
            line += u' ' + shape.Operands;
        if (shape.ValueOptions.contains(QStringLiteral("db")))
            line += QStringLiteral(" [--db PATH]");
        if (shape.Writes)
            line += QStringLiteral(" [--yes]");
        lines.append(line + QStringLiteral(" [--json]"));
    }
    return lines;
}

} // namespace varnok
