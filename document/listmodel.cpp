// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/listmodel.h"

namespace varnok {

// Any child of a valid parent, or a row or column outside the list, gets an invalid index; every
// other cell gets one with no internal pointer.
QModelIndex FlatListModel::index(int row, int column, const QModelIndex &parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

// Each valid cell can be selected but never edited; the flag that it has no children spares a view
// from asking for them.
Qt::ItemFlags FlatListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace varnok
