// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/itemnames.h"

#include "core/itemrecord.h"
#include "document/databasemodel.h"
#include "document/listmodel.h"

#include <chrono>
#include <future>
#include <new>
#include <system_error>

namespace varnok {

namespace {

quint32 TextHash(QStringView text) {
    const size_t hash = qHash(text);
    return quint32(hash ^ (quint64(hash) >> 32));
}

// The slot where a hash's probe begins, spread over all slots.
size_t HomeSlot(quint32 hash, size_t slotCount) {
    return size_t((quint64(hash) * slotCount) >> 32);
}

// Slots for this many distinct texts: at most two in three slots used.
size_t SlotsFor(qsizetype texts) {
    return size_t(qMax<qsizetype>(16, texts + texts / 2 + 1));
}

} // namespace

ItemNames::ItemNames(const DatabaseModel *database, QObject *parent) : QObject(parent), m_database(database) {
    connect(database, &QAbstractItemModel::modelReset, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::layoutChanged, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::rowsMoved, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::rowsRemoved, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { RowsAppended(first, last); });
    connect(database, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                FieldsChanged(topLeft.column(), bottomRight.column());
            });
}

void ItemNames::Forget() {
    m_stale = true;
    std::vector<Slot>().swap(m_slots);
    m_used = 0;
    m_longest = 0;
}

QString ItemNames::ItemTextOf(int row) const {
    return m_database->index(row, DatabaseColumn::ItemText).data(Qt::EditRole).toString();
}

ItemName ItemNames::NameOf(int row) const {
    return ItemName{m_database->index(row, DatabaseColumn::Name).data(Qt::EditRole).toString(),
                    m_database->index(row, DatabaseColumn::SizeCode).data(Qt::EditRole).toString()};
}

// A large list is indexed on another thread: the window's thread waits
// meanwhile and changes nothing of the list. An index that finds no memory
// names nothing, as a database without the item would.
void ItemNames::Rebuild() const {
    std::vector<Slot>().swap(m_slots); // no old index beside the new one
    const int rows = m_database->rowCount();
    Table table;
    try {
        if (rows > LargeIndexRows && m_waiter) {
            std::future<void> running = std::async(std::launch::async, [&] { Build(rows, &table); });
            m_waiter(rows, [&running] {
                return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
            running.get();
        } else {
            Build(rows, &table);
        }
    } catch (const std::bad_alloc &) {
        table = Table();
    } catch (const std::system_error &) {
        Build(rows, &table); // no thread to be had
    }
    m_slots = std::move(table.Slots);
    m_used = table.Used;
    m_longest = table.Longest;
    m_stale = false;
}

void ItemNames::Build(int rows, Table *table) const {
    table->Slots.assign(SlotsFor(rows), Slot());
    for (int row = 0; row < rows; ++row)
        Add(row, table);
}

// Keeps the row when it is the first with its item text.
void ItemNames::Add(int row, Table *table) const {
    const QString text = ItemTextOf(row);
    const quint32 hash = TextHash(text);
    if (SlotsFor(table->Used + 1) > table->Slots.size())
        Grow(table, qsizetype(SlotsFor(2 * (table->Used + 1))));
    const size_t slotCount = table->Slots.size();
    for (size_t at = HomeSlot(hash, slotCount);; at = at + 1 == slotCount ? 0 : at + 1) {
        Slot &slot = table->Slots[at];
        if (slot.Row < 0) {
            slot = Slot{hash, qint32(row)};
            ++table->Used;
            table->Longest = qMax(table->Longest, text.size());
            return;
        }
        if (slot.Hash == hash && ItemTextOf(slot.Row) == text)
            return;
    }
}

// Places every used slot anew in a larger table, by the hash it keeps.
void ItemNames::Grow(Table *table, qsizetype slotCount) {
    std::vector<Slot> grown(static_cast<size_t>(slotCount), Slot{});
    for (const Slot &slot : table->Slots) {
        if (slot.Row < 0)
            continue;
        size_t at = HomeSlot(slot.Hash, grown.size());
        while (grown[at].Row >= 0)
            at = at + 1 == grown.size() ? 0 : at + 1;
        grown[at] = slot;
    }
    table->Slots = std::move(grown);
}

// Rows added at the end come after every row indexed: a text already there
// keeps its earlier record. Rows put in between move the rows after them.
void ItemNames::RowsAppended(int first, int last) {
    if (m_stale)
        return;
    if (last != m_database->rowCount() - 1) {
        Forget();
        return;
    }
    Table table{std::move(m_slots), m_used, m_longest};
    for (int row = first; row <= last; ++row)
        Add(row, &table);
    m_slots = std::move(table.Slots);
    m_used = table.Used;
    m_longest = table.Longest;
}

// A new name or size code needs nothing: names are read from the list when
// asked. A new item text can make another row the first for two texts.
void ItemNames::FieldsChanged(int firstColumn, int lastColumn) {
    if (!m_stale && firstColumn <= DatabaseColumn::ItemText && lastColumn >= DatabaseColumn::ItemText)
        Forget();
}

std::optional<ItemName> ItemNames::Find(const QString &itemText) const {
    const std::optional<int> row = FirstRow(itemText);
    if (!row)
        return std::nullopt;
    return NameOf(*row);
}

std::optional<int> ItemNames::FirstRow(const QString &itemText) const {
    if (m_stale)
        Rebuild();
    if (m_slots.empty())
        return std::nullopt;
    const quint32 hash = TextHash(itemText);
    for (size_t at = HomeSlot(hash, m_slots.size());; at = at + 1 == m_slots.size() ? 0 : at + 1) {
        const Slot &slot = m_slots[at];
        if (slot.Row < 0)
            return std::nullopt;
        if (slot.Hash == hash && ItemTextOf(slot.Row) == itemText)
            return slot.Row;
    }
}

std::optional<ItemName> ItemNames::FindRecord(QByteArrayView record) const {
    if (m_stale)
        Rebuild();
    // The origin form keeps the text's length once it reaches byte +6.
    if (record.size() >= 7 && 2 * record.size() > m_longest)
        return std::nullopt;
    return Find(ToOriginForm(ToItemText(record, 1, record.size())));
}

QString ItemLine(const std::optional<ItemName> &name, QByteArrayView record) {
    const qsizetype shownBytes = ShownHexDigits / 2;
    QString text = ToItemText(record, 1, qMin(record.size(), shownBytes));
    if (record.size() > shownBytes)
        text += QChar(0x2026);
    if (!name)
        return text;
    QString known = name->Name;
    if (!name->SizeCode.isEmpty())
        known += QStringLiteral("（%1）").arg(name->SizeCode);
    return known.isEmpty() ? text : known + u' ' + text;
}

QString CellItemLine(int x, int y, const std::optional<ItemName> &name, QByteArrayView record) {
    return QStringLiteral("X %1, Y %2：%3").arg(x).arg(y).arg(ItemLine(name, record));
}

} // namespace varnok
