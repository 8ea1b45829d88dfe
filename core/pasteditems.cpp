// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/pasteditems.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace varnok {

namespace {

// Turns pasted text into database records. Share lines, when any are found, decide alone.
// Otherwise the text is split at CR LF, LF or CR, and each line is taken either as a database line
// with three "|" or as whitespace-separated item texts. Refused lines are collected as numbered
// messages. RecordsNotIn then filters the records against those already held.
QString LineRefusal(qsizetype number, const QString &why) {
    return QStringLiteral("第 %1 行%2").arg(number).arg(why);
}

// One line of a text without share lines: a database line or item texts.
void TakeLine(QStringView line, qsizetype number, PastedItems *items) {
    // Exactly three "|" make four fields. Such a line must both fit the database and hold one item
    // text.
    if (line.count(u'|') == 3) {
        const QList<QStringView> f = line.split(u'|');
        const DatabaseRecord record{f[0].toString(), f[1].toString(), f[2].toString(), f[3].toString()};
        QString problem;
        if (!RecordFitsDatabase(record, &problem))
            items->Refused.append(
                LineRefusal(number, QStringLiteral("无法存入物品数据库：%1。").arg(problem)));
        else if (!IsItemText(record.ItemText))
            items->Refused.append(LineRefusal(number, QStringLiteral("的物品数据不是一件物品。")));
        else
            items->Records.append(record);
        return;
    }
    const QList<QStringView> words =
        line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QList<DatabaseRecord> found;
    // One bad word refuses the whole line, and found is appended only after every word passes, so
    // no line adds part of its items. A blank line adds nothing.
    for (const QStringView word : words) {
        if (!IsItemText(word.toString())) {
            items->Refused.append(
                LineRefusal(number, QStringLiteral("不是物品数据，也不是物品数据库的一行。")));
            return;
        }
        found.append({QString(), QStringLiteral("1X1"), QString(), word.toString()});
    }
    items->Records += found;
}

} // namespace

PastedItems ParsePastedItems(QStringView text) {
    PastedItems items;
    const ShareParse shared = ParseShareLines(text);
    if (shared.Found() > 0) {
        items.Records = shared.Records;
        for (const ShareRefusal &refused : shared.Refused)
            items.Refused.append(refused.Reason);
        return items;
    }
    const QList<QStringView> lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (qsizetype k = 0; k < lines.size(); ++k)
        TakeLine(lines[k], k + 1, &items);
    return items;
}

NewRecords RecordsNotIn(const QList<DatabaseRecord> &held, const QList<DatabaseRecord> &records) {
    QSet<DatabaseRecord> seen;
    seen.reserve(held.size() + records.size());
    for (const DatabaseRecord &record : held)
        seen.insert(record);
    NewRecords result;
    for (const DatabaseRecord &record : records) {
        if (seen.contains(record)) {
            ++result.Duplicates;
            continue;
        }
        // Adding each new record to seen also counts a record repeated within records itself as a
        // duplicate after its first copy.
        seen.insert(record);
        result.Added.append(record);
    }
    return result;
}

} // namespace varnok
