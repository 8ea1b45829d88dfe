// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/listsearch.h"

#include "document/databasemodel.h"
#include "document/stashmodel.h"

namespace varnok {

std::optional<int> FindRow(int rowCount, int from, FindStep step,
                           const std::function<bool(int row)> &rowMatches) {
    // An empty list has nothing to visit; the modulo below would also divide by zero.
    if (rowCount <= 0)
        return std::nullopt;
    // A `from` such as -1 counts as outside the list.
    const bool inList = from >= 0 && from < rowCount;
    int start = 0;
    int direction = 1;
    switch (step) {
    case FindStep::First:
        break;
    case FindStep::Next:
        // With 5 rows and from 4, Next starts at (4 + 1) % 5 = 0, Previous at (4 + 5 - 1) % 5 = 3;
        // First always starts at row 0, whatever `from` is.
        start = inList ? (from + 1) % rowCount : 0;
        break;
    case FindStep::Previous:
        start = inList ? (from + rowCount - 1) % rowCount : rowCount - 1;
        direction = -1;
        break;
    }
    // Each row is visited at most once; adding rowCount keeps the step non-negative going up, so
    // with 5 rows row 0 goes to (0 - 1 + 5) % 5 = 4.
    for (int looked = 0, row = start; looked < rowCount;
         ++looked, row = (row + direction + rowCount) % rowCount)
        if (rowMatches(row))
            return row;
    return std::nullopt;
}

bool AnyContains(const QStringList &texts, QStringView typed) {
    if (typed.isEmpty())
        return false;
    for (const QString &text : texts)
        if (text.contains(typed, Qt::CaseInsensitive))
            return true;
    return false;
}

bool DatabaseRowHolds(const DatabaseModel &rows, int row, QStringView typed) {
    const DatabaseRecord record = rows.Record(row);
    return AnyContains({record.Name, record.SizeCode, record.Description, record.ItemText}, typed);
}

bool StashRowHolds(const StashModel &rows, int row, QStringView typed) {
    const std::optional<ItemName> name = rows.Name(row);
    // A row without a name is matched against an empty string as well, which never holds a typed
    // text, since an empty one is turned away first.
    return AnyContains({rows.Record(row).ItemText, name ? name->Name : QString()}, typed);
}

} // namespace varnok
