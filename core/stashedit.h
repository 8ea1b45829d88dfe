// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemrecord.h"
#include "core/placement.h"
#include "core/results.h"

#include <QByteArray>
#include <QString>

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

// The empty item list in place of the old content. A file that has content
// and does not begin with "JM" is not a stash and is refused; an empty file
// and a stash whose count is wrong may be cleared.
StashEdit ResetStashBytes(QByteArrayView old, const QString &fileName);

} // namespace varnok
