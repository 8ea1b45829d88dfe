// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractTableModel>

// The columns of the two lists and the base of their models: what the lists
// show, apart from the widgets that show it.
namespace varnok {

// The stash list: X, Y, item text.
namespace StashColumn {
inline constexpr int X = 0;
inline constexpr int Y = 1;
inline constexpr int ItemText = 2;
} // namespace StashColumn

// The database list: name, size code, description, item text.
namespace DatabaseColumn {
inline constexpr int Name = 0;
inline constexpr int SizeCode = 1;
inline constexpr int Description = 2;
inline constexpr int ItemText = 3;
} // namespace DatabaseColumn

// The base of the lists' models: rows under the root only. A list view asks
// for the index and flags of every row when it lays its rows out, tens of
// thousands for the largest files; these answer without the base class's
// checks of the index.
class FlatListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The bytes of the file the rows are read from, held by the model: what a
    // list may spend on its rows is weighed against them.
    virtual qsizetype HeldBytes() const { return 0; }
};

} // namespace varnok
