// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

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
//
// The index holds 8 bytes a slot, a slot and a half for each distinct item
// text: the row and the text's hash. Texts and names stay in the database
// list, which is asked for them when a hash matches. A list of more than
// LargeIndexRows rows is indexed on another thread while the waiter (given by
// the window) shows that it waits; the window's thread only waits meanwhile.
class ItemNames : public QObject {
    Q_OBJECT

public:
    // database must outlive the index.
    explicit ItemNames(const DatabaseModel *database, QObject *parent = nullptr);

    // The name of the first record whose item text is itemText, exactly; none when no record has it.
    std::optional<ItemName> Find(const QString &itemText) const;
    // The database row of that record, for its other fields.
    std::optional<int> FirstRow(const QString &itemText) const;
    // The name of a stash record, given its bytes as the file holds them (at any cell).
    std::optional<ItemName> FindRecord(QByteArrayView record) const;

    static constexpr int LargeIndexRows = 100000;
    // Called with the rows being indexed; returns once done() is true.
    using IndexWaiter = std::function<void(int rows, const std::function<bool()> &done)>;
    void SetIndexWaiter(IndexWaiter waiter) { m_waiter = std::move(waiter); }
    // The memory the index holds now, in bytes.
    qsizetype IndexBytes() const { return qsizetype(m_slots.capacity() * sizeof(Slot)); }

private:
    struct Slot {
        quint32 Hash = 0;
        qint32 Row = -1; // -1: an empty slot
    };
    struct Table {
        std::vector<Slot> Slots;
        qsizetype Used = 0;
        qsizetype Longest = 0;
    };

    void Forget();
    void Rebuild() const;
    void Build(int rows, Table *table) const;
    void Add(int row, Table *table) const;
    static void Grow(Table *table, qsizetype slotCount);
    QString ItemTextOf(int row) const;
    ItemName NameOf(int row) const;
    void RowsAppended(int first, int last);
    void FieldsChanged(int firstColumn, int lastColumn);

    const DatabaseModel *m_database;
    mutable std::vector<Slot> m_slots;
    mutable qsizetype m_used = 0;
    // The longest item text of any record: a record whose text is longer has no name.
    mutable qsizetype m_longest = 0;
    mutable bool m_stale = true;
    IndexWaiter m_waiter;
};

// How a list or tooltip shows a stash item in one line: its name and size code
// when the database knows it, then its item text, cut after ShownHexDigits
// characters with "…".
inline constexpr qsizetype ShownHexDigits = 64;
QString ItemLine(const std::optional<ItemName> &name, QByteArrayView record);
// The same line after the item's cell, as the grid's tooltip lists a cell's items.
QString CellItemLine(int x, int y, const std::optional<ItemName> &name, QByteArrayView record);

} // namespace varnok
