// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/itemnames.h"

#include "core/itemrecord.h"
#include "document/databasemodel.h"
#include "document/listmodel.h"

namespace varnok {

ItemNames::ItemNames(const DatabaseModel *database, QObject *parent) : QObject(parent), m_database(database) {
    connect(database, &QAbstractItemModel::modelReset, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::layoutChanged, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::rowsMoved, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::rowsRemoved, this, &ItemNames::Forget);
    connect(database, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { RowsAppended(first, last); });
    connect(database, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                FieldsChanged(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
            });
}

void ItemNames::Forget() {
    m_stale = true;
    m_first.clear();
    m_longest = 0;
}

void ItemNames::Rebuild() const {
    m_first.clear();
    m_longest = 0;
    const int rows = m_database->rowCount();
    m_first.reserve(rows);
    for (int row = 0; row < rows; ++row)
        Add(row);
    m_stale = false;
}

// Keeps the row when it is the first with its item text.
void ItemNames::Add(int row) const {
    const QString text = m_database->index(row, DatabaseColumn::ItemText).data().toString();
    if (m_first.contains(text))
        return;
    m_first.insert(text,
                   Entry{row, ItemName{m_database->index(row, DatabaseColumn::Name).data().toString(),
                                       m_database->index(row, DatabaseColumn::SizeCode).data().toString()}});
    m_longest = qMax(m_longest, text.size());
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
    for (int row = first; row <= last; ++row)
        Add(row);
}

// A new name or size code is followed where the row is the one that names
// its text; a new item text can make another row the first for two texts.
void ItemNames::FieldsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    if (m_stale)
        return;
    if (firstColumn <= DatabaseColumn::ItemText && lastColumn >= DatabaseColumn::ItemText) {
        Forget();
        return;
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        const auto found = m_first.find(m_database->index(row, DatabaseColumn::ItemText).data().toString());
        if (found != m_first.end() && found->Row == row)
            found->Name = ItemName{m_database->index(row, DatabaseColumn::Name).data().toString(),
                                   m_database->index(row, DatabaseColumn::SizeCode).data().toString()};
    }
}

std::optional<ItemName> ItemNames::Find(const QString &itemText) const {
    if (m_stale)
        Rebuild();
    const auto found = m_first.constFind(itemText);
    if (found == m_first.cend())
        return std::nullopt;
    return found->Name;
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
