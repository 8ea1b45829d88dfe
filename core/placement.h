// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemrecord.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace varnok {

// An item's footprint on the grid in cells.
struct ItemSize {
    int W = 1;
    int H = 1;
    friend bool operator==(const ItemSize &, const ItemSize &) = default;
};

// The footprints an item can have, in the order the drop-down lists offer them.
const QStringList &SizeCodes();

// The footprint of a size code: the first character is the width, the last the
// height, each a digit 1-9. nullopt for any other text.
std::optional<ItemSize> ParseSizeCode(const QString &code);

// How the import dialog takes a record's size code. One of the seven is taken
// as it is. Another is read by the design's rule, the width the first
// character and the height the last, each a digit 1-9 ("1x4" is 1X4, "2X1" is
// 2X1); one that rule cannot read is taken as 1X1. Note says which code was
// taken and why, whenever it is not the record's own.
struct ImportSize {
    QString Code;
    ItemSize Size;
    std::optional<QString> Note;
};
ImportSize SizeForImport(const QString &code);

// The footprint that several items share in one import: the widest width and
// the tallest height of their size codes, each taken as SizeForImport takes
// it, so that every item fits into each cell of the placement. Note is the
// first item's note, naming the item by its place (from 1).
ImportSize SizeForItems(const QStringList &codes);

// How many copies fit from a start cell to the grid's right and bottom edges.
struct Capacity {
    int ColCount = 0;
    int RowCount = 0;
    int MaxCount = 0;
    friend bool operator==(const Capacity &, const Capacity &) = default;
};

// The grid is 10 x 10: columns and rows from the start cell to 9, divided by the footprint.
Capacity CapacityFrom(Cell start, ItemSize size);

// The placement sequence: the band of rows from the start row is filled
// rightwards from the start column as long as a further copy fits up to column
// 9, then the next band starts ItemH rows further down. For n up to MaxCount
// every copy lies inside the grid. The row is 64-bit: n bands of a tall item
// may pass INT_MAX before a caller's limit refuses them, and so may twice a huge width.
template <typename Visit> void ForEachCell(int n, ItemSize size, Cell start, Visit visit) {
    int x = start.X;
    qint64 y = start.Y;
    for (int i = 0; i < n; ++i) {
        visit(x, y);
        if (x + 2 * qint64(size.W) - 1 > 9) {
            y += size.H;
            x = start.X;
        } else {
            x += size.W;
        }
    }
}

// The cells of the first n copies.
QList<Cell> PlacementCells(int n, ItemSize size, Cell start);

// The number of copies that a count text stands for: plain ASCII decimal
// digits, perhaps followed by a point ("3."). A sign, a fraction, an exponent,
// spaces or other digits are not a number, so no such text ever reaches the writer.
std::optional<qint64> CountFromText(const QString &text);

// The count rule of the import: a text that is a number up to maxCount stands;
// anything else (not a number, or above maxCount) is replaced by maxCount, so
// nullopt here means "show maxCount".
std::optional<int> CountWithin(const QString &text, int maxCount);

} // namespace varnok
