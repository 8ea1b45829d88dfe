// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "document/listmodel.h"

#include <QList>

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
int SelectedRow(const QTreeView *list);
// Every selected row of a list, in list order.
QList<int> SelectedRows(const QTreeView *list);
// Makes row the selected row of the list, and its current row when the list
// is on screen.
void SelectRow(QTreeView *list, int row);
void SelectFirstRow(QTreeView *list);

} // namespace varnok
