#pragma once

#include "core/stashreader.h"

#include <QAbstractTableModel>
#include <QList>

namespace varnok {

// The rows of the stash list: the records of the last scan, held once. The
// list shows X, Y and the item text of each; nothing is copied into rows.
class StashModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Takes the records over; the scan's list is moved in, not copied.
    void SetRecords(QList<StashRecord> records);
    void Clear();
    const StashRecord &Record(int row) const { return Records[row]; }
    void AppendRecord(const StashRecord &record);
    void RemoveRecord(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<StashRecord> Records;
};

} // namespace varnok
