// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "document/listmodel.h"

#include <QList>

#include <functional>

class QAbstractItemModel;
class QTreeView;

// The two report-style lists of the main window: their columns and how a list
// over its model is made and its selected row found.
namespace varnok {

// A list whose rows are selected with Ctrl and Shift as well, over model, left-aligned columns
// of the given widths, no editing in place, and cells that paint only the
// start of a huge text. The model gives the column captions.
QTreeView *MakeList(const char *name, QAbstractItemModel *model, const QList<int> &columnWidthsTwips,
                    qreal pointSize);

// The selected row of a list; -1 when none is selected.
// A list lays out its rows only when the memory for it (LayoutBytesPerRow a
// row) is there and within what the rows' file may cost: at most
// LayoutBudgetPerHeldByte times the bytes its model holds, and
// LayoutBudgetBase. Otherwise it shows no row, and refused is called, after
// the layout was asked for, with the rows it would have had (once for each
// count of rows).
inline constexpr qsizetype LayoutBytesPerRow = 48;
inline constexpr qsizetype LayoutBudgetBase = 64 * 1024 * 1024;
inline constexpr qsizetype LayoutBudgetPerHeldByte = 2;
void OnLayoutRefused(QTreeView *list, std::function<void(qsizetype rows)> refused);
// True when a list of this many rows over a model holding heldBytes may be laid out now.
bool LayoutFits(qsizetype rows, qsizetype heldBytes);

int SelectedRow(const QTreeView *list);
// Every selected row of a list, in list order.
QList<int> SelectedRows(const QTreeView *list);
// Makes row the selected row of the list, and its current row when the list
// is on screen.
void SelectRow(QTreeView *list, int row);
void SelectFirstRow(QTreeView *list);

} // namespace varnok
