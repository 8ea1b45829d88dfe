// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"
#include "core/versionstore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace varnok {

// What restoring a kept state would change in the file as it is now, entry by
// entry (a stash's items with their cells, a database's records): the entries
// the state holds and the file lacks come back, those the file holds and the
// state lacks go. An entry held twice in one and once in the other counts once.
struct VersionDifference {
    bool Readable = false; // false: the state does not read as such a file
    QString Problem;       // why not, naming the state's file
    qsizetype Count = 0;   // the entries the state holds
    QStringList Back;
    QStringList Gone;
};

// A stash's entries: "格子 X 1, Y 2：" and the item text.
VersionDifference CompareStashBytes(const QByteArray &state, const QByteArray &now);
// A database's entries: the record's fields as the file writes them.
VersionDifference CompareDatabaseRecords(const QList<DatabaseRecord> &state,
                                         const QList<DatabaseRecord> &now);

// The same, reading the kept state's file; now is what the file holds now.
VersionDifference CompareStashVersion(const VersionStore &store, const KeptVersion &version,
                                      const QByteArray &now);
VersionDifference CompareDatabaseVersion(const KeptVersion &version, const QList<DatabaseRecord> &now);

} // namespace varnok
