#pragma once

#include "core/itemdatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The two report-style lists of the main window: their columns, their rows and
// how a row becomes a database record and back.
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

struct ListColumn {
    QString Caption;
    int WidthTwips;
};

// A list with one selectable row at a time, left-aligned columns of the given
// widths, no editing in place, and cells that paint only the start of a huge text.
QTreeWidget *MakeList(const char *name, const QList<ListColumn> &columns, qreal pointSize);

// Appends the rows in one batch: the list then lays itself out once, not once per row.
void AddRows(QTreeWidget *list, QList<QStringList> rows);
// The same, for rows that keep the place they are added at: RowNumber gives it back
// however the list changes later.
void AddNumberedRows(QTreeWidget *list, QList<QStringList> rows);
// The place a numbered row was added at; -1 for any other row and for none.
int RowNumber(const QTreeWidgetItem *row);
void SelectFirstRow(QTreeWidget *list);

QStringList DatabaseRowTexts(const DatabaseRecord &record);
DatabaseRecord DatabaseRecordOfRow(const QTreeWidgetItem *row);

} // namespace varnok
