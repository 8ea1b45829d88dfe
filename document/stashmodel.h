// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/stashreader.h"
#include "document/listmodel.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace varnok {

// The rows of the stash list over the stash file as read: its bytes are held
// once, with the place and cell of each record, and a record's item text is
// made only when the list shows it or a command uses it. The list shows X, Y
// and the item text of each record; nothing is copied into rows.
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

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString ItemText(int row) const;

    QByteArray Bytes;
    QList<RecordPlace> Places;
    // The last long item text made: a row of a huge record that is painted
    // again and again converts its bytes once.
    mutable qsizetype CachedFirst = 0;
    mutable QString CachedText;
};

} // namespace varnok
