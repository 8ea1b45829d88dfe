// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/stashmodel.h"

#include "core/itemrecord.h"
#include "document/listmodel.h"

namespace varnok {

namespace {

// Texts up to this many characters are made anew each time they are asked for.
constexpr qsizetype kCachedTextCharacters = 4096;

} // namespace

// Resetting the model makes views drop every row at once. RecordBytes treats First as 1-based, so
// a CachedFirst of 0 matches no record, and the cached text of the old bytes can never be returned
// for the new ones.
void StashModel::SetRecords(const QByteArray &bytes, QList<RecordPlace> places) {
    beginResetModel();
    Bytes = bytes;
    Places = std::move(places);
    CachedFirst = 0;
    CachedText = QString();
    endResetModel();
}

void StashModel::Clear() {
    SetRecords(QByteArray(), {});
}

// Row must be in range: Places is indexed without a check, here and in Place, RecordBytes and
// ItemText.
StashRecord StashModel::Record(int row) const {
    const RecordPlace &place = Places[row];
    return StashRecord{place.First, place.Last, place.X, place.Y, ItemText(row)};
}

QString StashModel::ItemText(int row) const {
    const RecordPlace &place = Places[row];
    // The cache is keyed by the record's first byte, which stays right while Bytes is unchanged,
    // including after RemoveRecord drops other rows.
    if (place.First == CachedFirst)
        return CachedText;
    QString text = ToItemText(Bytes, place.First, place.Last);
    // Only long texts replace the cache, so short rows painted in between do not evict a huge
    // record's converted text.
    if (text.size() > kCachedTextCharacters) {
        CachedFirst = place.First;
        CachedText = text;
    }
    return text;
}

// Only the row goes; Bytes stays as read, so the remaining rows' places still point at their
// records.
void StashModel::RemoveRecord(int row) {
    if (row < 0 || row >= Places.size())
        return;
    beginRemoveRows({}, row, row);
    Places.removeAt(row);
    endRemoveRows();
}

int StashModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(Places.size());
}

int StashModel::columnCount(const QModelIndex &parent) const {
    // ItemText is the last column, so the count is its index plus one.
    return parent.isValid() ? 0 : StashColumn::ItemText + 1;
}

QByteArrayView StashModel::RecordBytes(int row) const {
    const RecordPlace &place = Places[row];
    // Places are 1-based and inclusive: First 5, Last 9 gives sliced(4, 5), the file's bytes 5 to
    // 9.
    return QByteArrayView(Bytes).sliced(place.First - 1, place.Last - place.First + 1);
}

std::optional<ItemName> StashModel::Name(int row) const {
    return Names ? Names->FindRecord(RecordBytes(row)) : std::nullopt;
}

QVariant StashModel::data(const QModelIndex &index, int role) const {
    // A view may still ask for a row that a reset or removal has just taken away.
    if (!index.isValid() || index.row() >= Places.size())
        return {};
    const RecordPlace &place = Places[index.row()];
    // The tooltip answers for every column of the row, before the column is looked at.
    if (role == Qt::ToolTipRole)
        return CellItemLine(place.X, place.Y, Name(index.row()), RecordBytes(index.row()));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case StashColumn::X:
        return QString::number(place.X);
    case StashColumn::Y:
        return QString::number(place.Y);
    case StashColumn::ItemText:
        return ItemText(index.row());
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
