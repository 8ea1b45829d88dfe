/*
 * Serves the stash records to a list as a table of X, Y and the item text, read from the held
 * record each time a cell is asked for. SetRecords and Clear replace everything through a model
 * reset. AppendRecord and RemoveRecord announce just one row, so attached views adjust only that
 * row instead of rebuilding.
 */
#include "ui/stashmodel.h"

#include "ui/itemlists.h"

namespace varnok {

void StashModel::SetRecords(QList<StashRecord> records) {
    beginResetModel();
    Records = std::move(records);
    endResetModel();
}

void StashModel::Clear() {
    SetRecords({});
}

void StashModel::AppendRecord(const StashRecord &record) {
    const int row = int(Records.size());
    beginInsertRows({}, row, row);
    Records.append(record);
    endInsertRows();
}

void StashModel::RemoveRecord(int row) {
    // Rows outside the list are ignored rather than reported.
    if (row < 0 || row >= Records.size())
        return;
    beginRemoveRows({}, row, row);
    Records.removeAt(row);
    endRemoveRows();
}

int StashModel::rowCount(const QModelIndex &parent) const {
    // A flat table: no index has child rows.
    return parent.isValid() ? 0 : int(Records.size());
}

int StashModel::columnCount(const QModelIndex &parent) const {
    // ItemText is the last column, so the count follows from it.
    return parent.isValid() ? 0 : StashColumn::ItemText + 1;
}

QVariant StashModel::data(const QModelIndex &index, int role) const {
    // Other roles get an empty value, which leaves the view its defaults.
    if (!index.isValid() || index.row() >= Records.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const StashRecord &record = Records[index.row()];
    switch (index.column()) {
    case StashColumn::X:
        return QString::number(record.X);
    case StashColumn::Y:
        return QString::number(record.Y);
    case StashColumn::ItemText:
        return record.ItemText;
    default:
        return {};
    }
}

QVariant StashModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case StashColumn::X:
        return QStringLiteral("X");
    case StashColumn::Y:
        return QStringLiteral("Y");
    case StashColumn::ItemText:
        return QStringLiteral("物品数据");
    default:
        return {};
    }
}

} // namespace varnok
