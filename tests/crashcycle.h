// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The writes that the crash-consistency test interrupts: a stash file going
// round empty list -> A -> B -> empty list, and a database file going round
// A -> B, each content several megabytes so that a kill often lands inside a
// write. Shared by the test and by the child process it kills, so that both
// agree on every legal content.
#include "core/itemdatabase.h"
#include "core/stashwriter.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace varnok::crashcycle {

enum class Target { Stash, Database };

inline int StepCount(Target target) {
    return target == Target::Stash ? 3 : 2;
}

inline QString FileName(Target target) {
    return target == Target::Stash ? QStringLiteral("stash.vlk") : QStringLiteral("database.txt");
}

// An origin-form item of the given size whose filler bytes never look like a record start.
inline QString BigItem(int size, char filler) {
    QByteArray item(size, filler);
    const QByteArray head = QByteArray::fromHex("1000A000050008");
    item.replace(0, head.size(), head);
    return QString::fromLatin1(item.toHex().toUpper());
}

// Built from repeated blocks so that the child spends its time writing, not building text.
inline QString DatabaseTextA() {
    QString block;
    for (int i = 0; i < 100; ++i)
        block += QStringLiteral("物品%1|1X1|说明 %1|1000A0000500F87CEF03\r\n").arg(i);
    return block.repeated(600); // about 2.6 MB
}

inline QList<DatabaseRecord> DatabaseRecordsB() {
    const DatabaseRecord record{QStringLiteral("盾"), QStringLiteral("2X2"),
                                QStringLiteral("第二件 ").repeated(4),
                                QStringLiteral("0000300000000A110203")};
    return QList<DatabaseRecord>(60000, record); // about 4 MB
}

inline bool StashStep(const QString &path, int step, ReplaceObserver *observer) {
    switch (step) {
    case 0:
        return ResetStash(path, nullptr, observer) == WriteResult::Done;
    // Copies are records only within rows 0-11 and an item text holds at most
    // 16383 bytes, so the files grow by long items rather than by many.
    case 1: // about 1.6 MB
        return AppendCopies(path, BigItem(16000, '\x5A'), 100, 1, 1, 0, 0, nullptr, observer) ==
               WriteResult::Done;
    default: // about 1.9 MB more
        return AppendCopies(path, BigItem(16000, '\x3C'), 120, 1, 1, 0, 0, nullptr, observer) ==
               WriteResult::Done;
    }
}

inline bool DatabaseStep(const QString &path, int step, ReplaceObserver *observer) {
    if (step == 0)
        return WriteDatabaseFile(path, DatabaseTextA(), nullptr, observer);
    return SaveDatabaseFile(path, DatabaseRecordsB(), nullptr, observer);
}

// Brings the file to the content after step 0, from which the cycle starts.
inline bool Prepare(Target target, const QString &path) {
    if (target == Target::Stash) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("JM\0\0", 4) != 4)
            return false;
    }
    return target == Target::Stash ? StashStep(path, 0, nullptr) : DatabaseStep(path, 0, nullptr);
}

// Runs one step; afterwards the file holds the content numbered step. The
// observer, a version store, keeps the content each step replaces.
inline bool RunStep(Target target, const QString &path, int step, ReplaceObserver *observer = nullptr) {
    return target == Target::Stash ? StashStep(path, step, observer) : DatabaseStep(path, step, observer);
}

} // namespace varnok::crashcycle
