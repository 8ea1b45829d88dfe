// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/stashreader.h"
#include "document/itemnames.h"
#include "document/listmodel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace varnok {

// The rows of the stash list over the stash file as read: its bytes are held
// once, with the place and cell of each record, and a record's item text is
// made only when the list shows it or a command uses it. The list shows X, Y
// and the item text of each record, and as each row's tooltip the item's
// line: its name from the item database, when given one, and its text.
// Nothing is copied into rows.
class StashModel final : public FlatListModel {
public:
    using FlatListModel::FlatListModel;

    // Shows the records found in bytes (by LocateStashRecords); the bytes are
    // shared and the places moved in, not copied.
    void SetRecords(const QByteArray &bytes, QList<RecordPlace> places);
    void Clear();
    const RecordPlace &Place(int row) const { return Places[row]; }
    // The record of a row with its item text.
    StashRecord Record(int row) const;
    void RemoveRecord(int row);
    // The record's bytes as the file holds them.
    QByteArrayView RecordBytes(int row) const;
    // Where the rows' items find their names; none (the default) names nothing.
    void SetNames(const ItemNames *names) { Names = names; }
    // The name the item database gives the row's item.
    std::optional<ItemName> Name(int row) const;

    qsizetype HeldBytes() const override { return Bytes.size(); }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString ItemText(int row) const;

    QByteArray Bytes;
    QList<RecordPlace> Places;
    const ItemNames *Names = nullptr;
    // The last long item text made: a row of a huge record that is painted
    // again and again converts its bytes once.
    mutable qsizetype CachedFirst = 0;
    mutable QString CachedText;
};

} // namespace varnok
