// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractTableModel>
#include <QList>

class QTreeView;

// The two report-style lists of the main window: their columns and how a list
// over its model is made and its selected row found.
namespace varnok {

// LV_stash: X, Y, item text.
namespace StashColumn {
inline constexpr int X = 0;
inline constexpr int Y = 1;
inline constexpr int ItemText = 2;
} // namespace StashColumn

// LV_database: name, size code, description, item text.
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
};

// A list with one selectable row at a time over model, left-aligned columns
// of the given widths, no editing in place, and cells that paint only the
// start of a huge text. The model gives the column captions.
QTreeView *MakeList(const char *name, QAbstractItemModel *model, const QList<int> &columnWidthsTwips,
                    qreal pointSize);

// The selected row of a list; -1 when none is selected.
int SelectedRow(const QTreeView *list);
// Makes row the selected row of the list, and its current row when the list
// is on screen.
void SelectRow(QTreeView *list, int row);
void SelectFirstRow(QTreeView *list);

} // namespace varnok
