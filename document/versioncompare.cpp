// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/versioncompare.h"

#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "core/wholefile.h"

#include <QHash>

namespace varnok {

namespace {

// Builds one text per located record, in scan order: its cell as X and Y, then the item bytes from
// First to Last as item text. The bytes count as readable on an Ok or CountMismatch outcome, so a
// stash whose header count disagrees with its records still compares.
QStringList StashEntries(const QByteArray &bytes, bool *readable) {
    QStringList entries;
    const StashPlaces scan = LocateStashRecords(bytes);
    *readable = scan.Outcome == ScanOutcome::Ok || scan.Outcome == ScanOutcome::CountMismatch;
    for (const RecordPlace &place : scan.Places)
        entries.append(QStringLiteral("格子 X %1, Y %2：%3")
                           .arg(place.X)
                           .arg(place.Y)
                           .arg(ToItemText(bytes, place.First, place.Last)));
    return entries;
}

QStringList DatabaseEntries(const QList<DatabaseRecord> &records) {
    QStringList entries;
    for (const DatabaseRecord &record : records)
        entries.append(SerializeDatabase({record}).trimmed());
    return entries;
}

// The entries of one list beyond those the other matches, in the first list's order.
QStringList Beyond(const QStringList &entries, const QStringList &others) {
    // Counts how often each entry of others occurs; each matching entry then uses up one count.
    // Example: entries {a, a, b} and others {a} give a=1; the first a uses it, the second a is
    // kept, b finds 0 and is kept, giving {a, b}.
    QHash<QString, qsizetype> left;
    for (const QString &other : others)
        ++left[other];
    QStringList beyond;
    for (const QString &entry : entries) {
        qsizetype &matched = left[entry];
        if (matched > 0)
            --matched;
        else
            beyond.append(entry);
    }
    return beyond;
}

// Back is what the state holds beyond now, Gone what now holds beyond the state; Count is the
// state's whole entry count.
VersionDifference Difference(const QStringList &state, const QStringList &now) {
    VersionDifference difference;
    difference.Readable = true;
    difference.Count = state.size();
    difference.Back = Beyond(state, now);
    difference.Gone = Beyond(now, state);
    return difference;
}

// Readable stays false, so only Problem carries meaning.
VersionDifference Unreadable(const QString &problem) {
    VersionDifference difference;
    difference.Problem = problem;
    return difference;
}

} // namespace

VersionDifference CompareStashBytes(const QByteArray &state, const QByteArray &now) {
    bool stateReadable = false;
    bool nowReadable = false;
    const QStringList stateEntries = StashEntries(state, &stateReadable);
    const QStringList nowEntries = StashEntries(now, &nowReadable);
    // Only the state's outcome can refuse the comparison; the current bytes compare with whatever
    // entries their scan yields.
    if (!stateReadable)
        return Unreadable(QStringLiteral("这个版本不是可以读取的共享仓库文件"));
    return Difference(stateEntries, nowEntries);
}

VersionDifference CompareDatabaseRecords(const QList<DatabaseRecord> &state,
                                         const QList<DatabaseRecord> &now) {
    return Difference(DatabaseEntries(state), DatabaseEntries(now));
}

VersionDifference CompareStashVersion(const VersionStore &store, const KeptVersion &version,
                                      const QByteArray &now) {
    QByteArray bytes;
    QString reason;
    if (!store.ReadVersion(version, -1, &bytes, &reason))
        return Unreadable(reason);
    return CompareStashBytes(bytes, now);
}

VersionDifference CompareDatabaseVersion(const KeptVersion &version, const QList<DatabaseRecord> &now) {
    // The kept file may be UTF-8 or GB18030; a failed read passes on its reason.
    const DatabaseFile file = ReadDatabase(version.Path, DatabaseEncodings::Utf8OrGb18030);
    if (!file.Result.ok())
        return Unreadable(file.Result.Reason);
    return CompareDatabaseRecords(ParseDatabaseText(file.Text).Records, now);
}

} // namespace varnok
