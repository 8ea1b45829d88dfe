// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/databaseindex.h"
#include "core/itemdatabase.h"
#include "document/listmodel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace varnok {

// The rows of the database list over the text of database.txt as read: the
// text is held once, in UTF-8 as the file holds it, with the place of each
// record's line, and a record's fields are made only when the list shows them
// or a command uses them. Records added while the program runs are held beside
// the text.
class DatabaseModel final : public FlatListModel {
public:
    using FlatListModel::FlatListModel;

    // Shows the records of the text.
    void SetText(const QString &dbText);
    // Shows the records of the text in UTF-8 found by IndexDatabaseUtf8, their
    // places counted from skip bytes in (past a byte-order mark); the bytes
    // are shared, not copied.
    void SetUtf8Text(const QByteArray &utf8Text, QList<LineSpan> records, qsizetype skip = 0);
    // Shows these records instead, none of them from a text.
    void SetRecords(QList<DatabaseRecord> records);
    DatabaseRecord Record(int row) const;
    // The bytes of a row's line in UTF-8, without its line end, as the file
    // holds them (bytes that are no UTF-8 included); and their length.
    QByteArray LineBytes(int row) const;
    qsizetype LineLength(int row) const;
    // The same bytes without a copy where the text holds them: a view of the
    // text, valid until the list is next reset, or of *made for a record added
    // since (made anew there; left null for a line of the text).
    QByteArrayView LineView(int row, QByteArray *made) const;
    // Every record in list order.
    QList<DatabaseRecord> Records() const;
    void AppendRecord(const DatabaseRecord &record);
    void RemoveRecord(int row);
    // Replaces one field of a record; the record is then held beside the text.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    qsizetype HeldBytes() const override { return Utf8Text.size(); }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A row is a line of Text, or with Start below 0 the added record -(Start + 1).
    QString Field(int row, int field) const;
    QString ShownField(int row, int field) const;

    QByteArray HeldText; // owns the bytes that Utf8Text may only view
    QByteArray Utf8Text;
    QList<LineSpan> Rows;
    QList<DatabaseRecord> Added;
    // The fields as shown of the last line too long to show whole, by its
    // place in the text: a list paints its rows again and again.
    mutable qint32 LongLineStart = -1;
    mutable QStringList LongLineFields;
};

} // namespace varnok
