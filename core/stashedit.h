// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemrecord.h"
#include "core/placement.h"
#include "core/results.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace varnok {

inline constexpr int MaxItemTextLength = 32767;

// What an append asks for: n copies of the item text from the start cell.
struct AppendRequest {
    QString ItemText;
    int N = 0;
    ItemSize Size;
    Cell Start;
};

// A write as a pure transform: the outcome and, when it is Done, the file's new content.
struct StashEdit {
    Outcome Result;
    QByteArray Bytes;
};

// The checks that need no file: an odd length first; then nothing else for
// n = 0, which writes nothing; then the count, the text and the placement.
Outcome CheckAppendRequest(const AppendRequest &request);

// The old content plus the copies, with the count raised by n. Refuses, and
// gives no bytes, whatever would leave the header and the records apart; the
// reasons name fileName. n = 0 gives the old bytes unchanged.
StashEdit AppendToStash(QByteArray old, const AppendRequest &request, const QString &fileName);

// Several items appended at once (a paste of share lines): each item's copies
// in turn, all along one placement sequence from the start cell, with one
// footprint for all of them.
struct AppendItemsRequest {
    QStringList ItemTexts;
    int CopiesEach = 1;
    ItemSize Size;
    Cell Start;
};

// An item of the request left out, by its place in the request (from 1).
struct ItemRefusal {
    int Number = 0;
    Outcome Why;
};

// The outcome of an append of several items: the whole refused, or the new
// content with the copies of every item that could go, and the items that
// could not.
struct ItemsEdit {
    StashEdit Edit;
    QList<ItemRefusal> Refused;
    int Added = 0; // the copies appended
};

// The checks of a request of several items that need no file: the placement,
// the count, and that every copy fits into the grid from the start cell (the
// capacity rule of the import, for the copies of all items together).
Outcome CheckAppendItemsRequest(const AppendItemsRequest &request);

// The old content plus the copies of each item in turn, the count raised by
// their number, in one edit. An item that cannot go (its text is no item, or
// its copies would not read back as records) is left out and named, and the
// next item takes its cells; what concerns the whole (the request, the
// header's count) refuses the whole, as does an edit in which no item is left.
ItemsEdit AppendItemsToStash(QByteArray old, const AppendItemsRequest &request, const QString &fileName);

// The empty item list in place of the old content. A file that has content
// and does not begin with "JM" is not a stash and is refused; an empty file
// and a stash whose count is wrong may be cleared.
StashEdit ResetStashBytes(QByteArrayView old, const QString &fileName);

} // namespace varnok
