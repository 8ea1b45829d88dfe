// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"
#include "core/stashedit.h"
#include "core/stashreader.h"
#include "core/wholefile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace varnok {

// The stash with the item count in its header set to the number of records
// the reader finds; every other byte stays as it is. Refused, with no bytes,
// when `current` is not the content the caller read (`asRead`), when it is no
// stash (too short, no "JM"), when its first record does not follow the
// header, when no record is found, when the count is right already, or when
// more records are found than a header can count. Reasons name fileName.
StashEdit RepairCountBytes(QByteArrayView current, QByteArrayView asRead, const QString &fileName);

// When the reader finds more records than the header counts, the likely cause
// is an item whose bytes happen to hold a start pattern: the reader splits it
// in two, and a repair would count its tail as an item of its own. These are
// the records beyond the header's count, by index in file order, that a
// repair would count in addition; none when it would count no more.
QList<qsizetype> RecordsCountedExtra(const StashPlaces &scan);

// True when removing the record at index may take out half of a split item:
// it is one of the records counted extra, or the one just before one.
bool MayBeHalfOfSplitItem(const QList<qsizetype> &extra, qsizetype index);

// Reads the stash file, repairs its count by the rule above and replaces the
// file in one rename. Missing when no ordinary file is at the path; FileError
// when it cannot be read or replaced. The observer (a version store), when
// given, is told right before and after the replace.
Outcome RepairCountOfFile(const QString &path, const QByteArray &asRead, ReplaceObserver *observer = nullptr);

// The same in the writer's form: the result, and *reason (when given) for
// any result but Done.
WriteResult RepairCount(const QString &path, const QByteArray &asRead, QString *reason = nullptr,
                        ReplaceObserver *observer = nullptr);

} // namespace varnok
