// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"
#include "core/stashedit.h"
#include "core/wholefile.h"

#include <QString>

#include <functional>

namespace varnok {

// Replaces the file at path with the empty item list "JM" 00 00.
// The new content replaces the old in one rename: a failure leaves the old file whole.
// On any result but Done, *reason (when given) gets a text naming the file and the cause.
WriteResult ResetStash(const QString &path, QString *reason = nullptr);

// Appends n copies of itemText at successive cells from (startX, startY) and
// raises the header count by n. Every limit is checked before anything is
// written; the whole new file replaces the old one in one rename.
WriteResult AppendCopies(const QString &path, const QString &itemText, int n, int itemW, int itemH,
                         int startX, int startY, QString *reason = nullptr);

// The same, telling the observer (a version store) right before and after the replace.
WriteResult ResetStash(const QString &path, QString *reason, ReplaceObserver *observer);
WriteResult AppendCopies(const QString &path, const QString &itemText, int n, int itemW, int itemH,
                         int startX, int startY, QString *reason, ReplaceObserver *observer);

// The file step that every change of a stash file ends in: the edit's refusal
// as it is, or its bytes replacing the file's in one rename. With asRead the
// name must still refer to the file read, else ChangedOnDisk and nothing is written.
Outcome ReplaceStash(const QString &path, const StashEdit &edit, ReplaceObserver *observer,
                     const FileState *asRead = nullptr);
// Missing when no ordinary file is at path (an empty path included), with a
// reason that names it; Done otherwise.
Outcome CheckStashFileExists(const QString &path);
// The whole road of a change to a stash file: the file must exist, is read
// whole, edit turns its bytes into the new ones (or a refusal), and those
// replace the file, provided the name still refers to the file read.
Outcome EditStashFile(const QString &path, ReplaceObserver *observer,
                      const std::function<StashEdit(QByteArray current)> &edit);

// The same two operations with the one result shape.
Outcome ResetStashFile(const QString &path, ReplaceObserver *observer = nullptr);
Outcome AppendCopiesToFile(const QString &path, const AppendRequest &request,
                           ReplaceObserver *observer = nullptr);

// Several items appended in one write (AppendItemsToStash): the outcome of
// the write, the copies it added and the items it left out.
struct ItemsAppended {
    Outcome Result;
    int Added = 0;
    QList<ItemRefusal> Refused;
};
ItemsAppended AppendItemsToFile(const QString &path, const AppendItemsRequest &request,
                                ReplaceObserver *observer = nullptr);

} // namespace varnok
