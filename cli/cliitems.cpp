// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cliitems.h"

#include "cli/clireply.h"
#include "core/placement.h"
#include "core/shareline.h"

namespace varnok {

// CountFromText reads the digits; this only bounds the result to int, so 3000000000 gives none
// rather than wrapping.
std::optional<int> IndexFromArgument(const QString &argument) {
    const std::optional<qint64> number = CountFromText(argument);
    if (!number || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

namespace {

// A share line pasted as the argument: exactly one, with its checksum right.
// Nullopt when the argument holds no share line at all.
std::optional<std::optional<DatabaseRecord>> FromShareLine(const QString &argument, const QString &code,
                                                           ArgumentProblem *problem) {
    // Three results: outer nullopt when no share line is present, so the caller reads the argument
    // another way; an empty inner optional with *problem set when a line was refused or more than
    // one was found, naming only the first refusal; otherwise the single record.
    const ShareParse parsed = ParseShareLines(argument);
    if (parsed.Found() == 0)
        return std::nullopt;
    if (!parsed.Refused.isEmpty()) {
        *problem = {code, parsed.Refused.first().Reason};
        return std::optional<DatabaseRecord>();
    }
    if (parsed.Records.size() != 1) {
        *problem = {code,
                    QStringLiteral("参数中有 %1 条分享文本，一次只能给一条").arg(parsed.Records.size())};
        return std::optional<DatabaseRecord>();
    }
    return std::optional<DatabaseRecord>(parsed.Records.first());
}

} // namespace

std::optional<DatabaseRecord> ItemFromArgument(const QString &argument, const DatabaseLookup &database,
                                               ArgumentProblem *problem) {
    // A share line is tried first, then "db:", then plain item text. For plain text only the item
    // text field is set; name, size and description stay empty.
    if (const auto shared = FromShareLine(argument, CliCode::BadItem, problem))
        return *shared;
    if (!argument.startsWith(QStringLiteral("db:")))
        return DatabaseRecord{QString(), QString(), QString(), argument};
    const std::optional<int> index = IndexFromArgument(argument.mid(3));
    // "db:x" and "db:" fail here as BadItem; whether a good index exists is the lookup's to
    // decide, and it sets the problem if not.
    if (!index) {
        *problem = {CliCode::BadItem, QStringLiteral("“%1”不是物品数据库的记录编号").arg(argument)};
        return std::nullopt;
    }
    return database(*index, problem);
}

std::optional<DatabaseRecord> RecordFromArgument(const QString &argument, ArgumentProblem *problem) {
    if (const auto shared = FromShareLine(argument, CliCode::BadRecord, problem))
        return *shared;
    // Every "|" splits and empty parts are kept: "a|b|c|d|e" has five fields and is refused, while
    // "|||x" gives three empty fields and item text "x".
    const QStringList fields = argument.split(u'|');
    if (fields.size() != 4) {
        *problem = {CliCode::BadRecord,
                    QStringLiteral("记录“%1”不是“名称|占位|描述|物品数据”四个字段").arg(argument)};
        return std::nullopt;
    }
    return DatabaseRecord{fields[0], fields[1], fields[2], fields[3]};
}

} // namespace varnok
