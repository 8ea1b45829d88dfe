// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace varnok {

class DatabaseModel;

// What the item database calls an item.
struct ItemName {
    QString Name;
    QString SizeCode;
    friend bool operator==(const ItemName &, const ItemName &) = default;
};

// The names of the items that the item database knows, by item text: a stash
// item is known by the first database record whose item text equals its own
// in origin form. The index follows the database list as it changes, and is
// made again only when it is asked after a change that it cannot follow row
// by row (a new list, a removed row, a changed item text): a large database
// read at start costs nothing until a name is first wanted, and a hover never
// looks through the list.
class ItemNames : public QObject {
    Q_OBJECT

public:
    // database must outlive the index.
    explicit ItemNames(const DatabaseModel *database, QObject *parent = nullptr);

    // The name of the first record whose item text is itemText, exactly; none when no record has it.
    std::optional<ItemName> Find(const QString &itemText) const;
    // The name of a stash record, given its bytes as the file holds them (at any cell).
    std::optional<ItemName> FindRecord(QByteArrayView record) const;

private:
    struct Entry {
        int Row = 0;
        ItemName Name;
    };

    void Forget();
    void Rebuild() const;
    void Add(int row) const;
    void RowsAppended(int first, int last);
    void FieldsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn);

    const DatabaseModel *m_database;
    mutable QHash<QString, Entry> m_first;
    // The longest item text of any record: a record whose text is longer has no name.
    mutable qsizetype m_longest = 0;
    mutable bool m_stale = true;
};

// How a list or tooltip shows a stash item in one line: its name and size code
// when the database knows it, then its item text, cut after ShownHexDigits
// characters with "…".
inline constexpr qsizetype ShownHexDigits = 64;
QString ItemLine(const std::optional<ItemName> &name, QByteArrayView record);
// The same line after the item's cell, as the grid's tooltip lists a cell's items.
QString CellItemLine(int x, int y, const std::optional<ItemName> &name, QByteArrayView record);

} // namespace varnok
