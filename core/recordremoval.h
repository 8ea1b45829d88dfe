// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"
#include "core/stashedit.h"
#include "core/wholefile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace varnok {

// One record of a stash file as the reader reported it: its first and last
// position, counted from 1.
struct RecordSpan {
    qsizetype First = 0;
    qsizetype Last = 0;
};

// The stash without one record: its bytes cut out and the count lowered by one.
// Refused, with no bytes, when `current` is not the content the caller read
// (`asRead`), when it does not read as a well-formed stash, when the span is
// not one of its records, or when the result would not read back as exactly
// the other records (neighbouring bytes may join into a new record start).
// Reasons name fileName.
StashEdit RemoveRecordBytes(QByteArrayView current, QByteArrayView asRead, RecordSpan record,
                            const QString &fileName);

// Reads the stash file, removes the record by the rule above and replaces the
// file in one rename. Missing when no ordinary file is at the path; FileError
// when it cannot be read or replaced. The observer (a version store), when
// given, is told right before and after the replace.
Outcome RemoveRecordFromFile(const QString &path, const QByteArray &asRead, RecordSpan record,
                             ReplaceObserver *observer = nullptr);

// The stash without several records at once, by the same rules: all go, or
// none does (one that is no record, or a rest that would not read back as
// exactly the other records, refuses them all).
StashEdit RemoveRecordsBytes(QByteArrayView current, QByteArrayView asRead, const QList<RecordSpan> &records,
                             const QString &fileName);
Outcome RemoveRecordsFromFile(const QString &path, const QByteArray &asRead, const QList<RecordSpan> &records,
                              ReplaceObserver *observer = nullptr);

} // namespace varnok
