/*
 * Keeps the item database's text and shows its records as table rows without copying them out.
 * Each row is a RecordSpan: a span with a non-negative Start is read straight from Text through
 * RecordAt or FieldAt, and a negative Start points into Added, which holds every appended or
 * edited record. SetText resets both lists and rebuilds the spans with IndexDatabase. Removing a
 * row drops only its span, so no other row's Added index ever moves.
 */
#include "ui/databasemodel.h"

namespace varnok {

namespace {

QString FieldOf(const DatabaseRecord &record, int field) {
    switch (field) {
    case DatabaseModel::NameColumn:
        return record.Name;
    case DatabaseModel::SizeCodeColumn:
        return record.SizeCode;
    case DatabaseModel::DescriptionColumn:
        return record.Description;
    case DatabaseModel::ItemTextColumn:
        return record.ItemText;
    default:
        return {};
    }
}

} // namespace

void DatabaseModel::SetText(const QString &dbText) {
    beginResetModel();
    Text = dbText;
    Rows = IndexDatabase(Text).Records;
    Added.clear();
    endResetModel();
}

DatabaseRecord DatabaseModel::Record(int row) const {
    if (row < 0 || row >= Rows.size())
        return {};
    const RecordSpan span = Rows[row];
    // Start -1 means Added[0] and -2 means Added[1]. A span with Start 0 or more is read from
    // Text.
    return span.Start < 0 ? Added[-(span.Start + 1)] : RecordAt(Text, span);
}

QList<DatabaseRecord> DatabaseModel::Records() const {
    QList<DatabaseRecord> records;
    records.reserve(Rows.size());
    for (int row = 0; row < Rows.size(); ++row)
        records.append(Record(row));
    return records;
}

void DatabaseModel::AppendRecord(const DatabaseRecord &record) {
    const int row = int(Rows.size());
    beginInsertRows({}, row, row);
    Added.append(record);
    // After the append Added.size() is n, so Start = -n maps back through -(Start + 1) to
    // Added[n-1].
    Rows.append({-Added.size(), 0});
    endInsertRows();
}

void DatabaseModel::RemoveRecord(int row) {
    if (row < 0 || row >= Rows.size())
        return;
    beginRemoveRows({}, row, row);
    // The Added entry this span may point at stays, which keeps the negative indices of later rows
    // valid.
    Rows.removeAt(row);
    endRemoveRows();
}

bool DatabaseModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.row() >= Rows.size() || index.column() >= ColumnCount ||
        role != Qt::EditRole)
        return false;
    DatabaseRecord record = Record(index.row());
    // The column number indexes this array directly, so its order must match the column order.
    QString *fields[] = {&record.Name, &record.SizeCode, &record.Description, &record.ItemText};
    *fields[index.column()] = value.toString();
    RecordSpan &span = Rows[index.row()];
    if (span.Start < 0) {
        Added[-(span.Start + 1)] = record;
    } else {
        // A row still read from Text is copied into Added on its first edit and its span
        // re-pointed. Later edits then overwrite that copy.
        Added.append(record);
        span = {-Added.size(), 0};
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QString DatabaseModel::Field(int row, int field) const {
    // Unlike Record, this does no range check: row must be valid, as data checks before calling.
    const RecordSpan span = Rows[row];
    return span.Start < 0 ? FieldOf(Added[-(span.Start + 1)], field) : FieldAt(Text, span, field);
}

int DatabaseModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(Rows.size());
}

int DatabaseModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DatabaseModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= Rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Field(index.row(), index.column());
}

QVariant DatabaseModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList captions{QStringLiteral("名称"), QStringLiteral("占位"), QStringLiteral("说明"),
                                      QStringLiteral("数据")};
    // value() gives an empty string for any section past the four captions.
    return captions.value(section);
}

} // namespace varnok
