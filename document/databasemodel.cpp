// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/databasemodel.h"

#include "core/databaseedit.h"
#include "document/listmodel.h"

namespace varnok {

namespace {

// Maps a column number to the matching field of an added record; any other number gives an empty
// string, as FieldAt's callers expect for a field that is not there.
QString FieldOf(const DatabaseRecord &record, int field) {
    switch (field) {
    case DatabaseColumn::Name:
        return record.Name;
    case DatabaseColumn::SizeCode:
        return record.SizeCode;
    case DatabaseColumn::Description:
        return record.Description;
    case DatabaseColumn::ItemText:
        return record.ItemText;
    default:
        return {};
    }
}

} // namespace

// The QString is encoded and indexed the same way a file read as bytes is, so both paths end in
// SetUtf8Text; skip stays 0, so places count from the first byte.
void DatabaseModel::SetText(const QString &dbText) {
    const QByteArray utf8 = dbText.toUtf8();
    SetUtf8Text(utf8, IndexDatabaseUtf8(utf8).Records);
}

void DatabaseModel::SetUtf8Text(const QByteArray &utf8Text, QList<LineSpan> records, qsizetype skip) {
    beginResetModel();
    // The cached fields belong to the old text: a new text may hold a different long line at the
    // same place, and ShownField would otherwise return the old line's fields.
    LongLineStart = -1;
    // The places count from past the skipped start: a view of the bytes from
    // there, which the held array keeps alive, spares copying the text or
    // moving every place.
    HeldText = utf8Text;
    // Example: a 100-byte text with skip 3 makes Utf8Text a view of bytes 3 to 99, 97 bytes, so a
    // record at place 0 starts just past the skipped bytes.
    Utf8Text =
        skip > 0 ? QByteArray::fromRawData(HeldText.constData() + skip, HeldText.size() - skip) : HeldText;
    Rows = std::move(records);
    // Every row from a text has Start 0 or above, so no row refers to an added record and the old
    // ones can go.
    Added.clear();
    endResetModel();
}

void DatabaseModel::SetRecords(QList<DatabaseRecord> records) {
    beginResetModel();
    LongLineStart = -1;
    Utf8Text.clear();
    HeldText.clear();
    Added = std::move(records);
    Rows.clear();
    Rows.reserve(Added.size());
    for (qsizetype i = 0; i < Added.size(); ++i)
        Rows.append({qint32(-(i + 1)), 0});
    endResetModel();
}

// A row out of range gives an empty record rather than failing.
DatabaseRecord DatabaseModel::Record(int row) const {
    if (row < 0 || row >= Rows.size())
        return {};
    const LineSpan span = Rows[row];
    return span.Start < 0 ? Added[-(span.Start + 1)] : RecordAt(Utf8Text, span);
}

QByteArray DatabaseModel::LineBytes(int row) const {
    if (row < 0 || row >= Rows.size())
        return {};
    const LineSpan span = Rows[row];
    // A copy of its own: Utf8Text may only view bytes that a later reset frees,
    // and mid() of the whole of it would share them.
    return span.Start < 0 ? RecordLine(Added[-(span.Start + 1)])
                          : QByteArray(Utf8Text.constData() + span.Start, span.Length);
}

// For a line of the text this returns a slice of Utf8Text and leaves *made untouched; for an added
// record the line is built into *made and the view points into it, so *made must outlive the view
// and must not be null for such a row.
QByteArrayView DatabaseModel::LineView(int row, QByteArray *made) const {
    if (row < 0 || row >= Rows.size())
        return {};
    const LineSpan span = Rows[row];
    if (span.Start >= 0)
        return QByteArrayView(Utf8Text).sliced(span.Start, span.Length);
    *made = RecordLine(Added[-(span.Start + 1)]);
    return *made;
}

// A line of the text has its length in its span without touching the bytes; an added record's line
// must be built to be counted.
qsizetype DatabaseModel::LineLength(int row) const {
    if (row < 0 || row >= Rows.size())
        return 0;
    return Rows[row].Start < 0 ? LineBytes(row).size() : Rows[row].Length;
}

QList<DatabaseRecord> DatabaseModel::Records() const {
    QList<DatabaseRecord> records;
    records.reserve(Rows.size());
    for (int row = 0; row < Rows.size(); ++row)
        records.append(Record(row));
    return records;
}

// After the append Added holds n records, so Start -n points back to index n - 1: with two records
// already added, the new row gets -3 and reads Added[2].
void DatabaseModel::AppendRecord(const DatabaseRecord &record) {
    const int row = int(Rows.size());
    beginInsertRows({}, row, row);
    Added.append(record);
    Rows.append({qint32(-Added.size()), 0});
    endInsertRows();
}

// Only the row goes; an added record it pointed to stays in Added, so the negative Starts of other
// rows keep their indexes. A row out of range is ignored.
void DatabaseModel::RemoveRecord(int row) {
    if (row < 0 || row >= Rows.size())
        return;
    beginRemoveRows({}, row, row);
    Rows.removeAt(row);
    endRemoveRows();
}

// The pointer array is indexed by column, so it follows the column order Name, SizeCode,
// Description, ItemText; columns past ItemText are refused before it is used.
bool DatabaseModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.row() >= Rows.size() || index.column() > DatabaseColumn::ItemText ||
        role != Qt::EditRole)
        return false;
    DatabaseRecord record = Record(index.row());
    QString *fields[] = {&record.Name, &record.SizeCode, &record.Description, &record.ItemText};
    *fields[index.column()] = value.toString();
    LineSpan &span = Rows[index.row()];
    // A record already added is replaced where it is; a line of the text is never edited in place:
    // the edited record joins Added and the row points to it, so LineBytes then gives RecordLine's
    // form of the record, not the file's bytes.
    if (span.Start < 0) {
        Added[-(span.Start + 1)] = record;
    } else {
        Added.append(record);
        span = {qint32(-Added.size()), 0};
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

// No range check here: data checks the row before calling, and any other caller must do the same.
QString DatabaseModel::Field(int row, int field) const {
    const LineSpan span = Rows[row];
    return span.Start < 0 ? FieldOf(Added[-(span.Start + 1)], field) : FieldAt(Utf8Text, span, field);
}

// A line longer than this shows the start of each field in the list (the
// edit role, and every command, take the whole field): making a field of
// hundreds of megabytes took a second and as much memory at every paint.
constexpr qint32 kShownLineBytes = 64 * 1024;

// Only a line of the text longer than kShownLineBytes, and a field from 0 to 3, takes the
// shortened path. The starts of all its fields are made once and kept by the line's Start, so
// painting the same row again reuses them; -1 never matches, since such rows start at 0 or above.
QString DatabaseModel::ShownField(int row, int field) const {
    const LineSpan span = Rows[row];
    if (span.Start < 0 || span.Length <= kShownLineBytes || field < 0 || field > 3)
        return Field(row, field);
    if (LongLineStart != span.Start) {
        LongLineStart = span.Start;
        LongLineFields = FieldStartsAt(Utf8Text, span, kShownLineBytes);
    }
    return LongLineFields[field];
}

int DatabaseModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(Rows.size());
}

int DatabaseModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : DatabaseColumn::ItemText + 1;
}

// The display role may show a shortened field, while the edit role always gives the whole field,
// so an edit never writes back a cut field.
QVariant DatabaseModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= Rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return role == Qt::DisplayRole ? ShownField(index.row(), index.column())
                                   : Field(index.row(), index.column());
}

QVariant DatabaseModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList captions{QStringLiteral("名称"), QStringLiteral("占位"), QStringLiteral("说明"),
                                      QStringLiteral("数据")};
    // value() gives an empty string for a section past the four captions.
    return captions.value(section);
}

} // namespace varnok
