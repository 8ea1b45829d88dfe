// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace varnok {

class DatabaseModel;
class StashModel;

// Where a find goes: the first matching row of the list (as each keystroke
// does), or the next or the previous one from a row (Enter and F3, Shift+F3).
enum class FindStep { First, Next, Previous };

// The row a find goes to among rowCount rows, rowMatches telling which rows
// hold what is sought. Next looks from the row after `from` down and Previous
// from the row before it up, both going round the end of the list, so that
// `from` itself is found last; with `from` outside the list they begin at the
// top and at the bottom. None when no row matches.
std::optional<int> FindRow(int rowCount, int from, FindStep step,
                           const std::function<bool(int row)> &rowMatches);

// True when one of the texts contains typed, case ignored. The empty text is
// found nowhere: an empty find bar selects nothing.
bool AnyContains(const QStringList &texts, QStringView typed);

// What a find looks at in a row of the database list: the name, size code,
// description and item text.
bool DatabaseRowHolds(const DatabaseModel &rows, int row, QStringView typed);
// And in a row of the stash list: the item text and the name the item
// database gives the item.
bool StashRowHolds(const StashModel &rows, int row, QStringView typed);

} // namespace varnok
