#pragma once

#include "core/databaseindex.h"
#include "core/itemdatabase.h"
#include "core/results.h"
#include "core/versionstore.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <future>
#include <optional>

namespace varnok {

class DatabaseModel;

// The item database file, database.txt: its path, its records (the rows of
// the database list) and its versions. The file is read on a second thread as
// soon as the document exists, so that a large database is read while the
// window builds its controls. Operations return the one result shape, with
// the file and the reason, and never show anything.
class DatabaseDocument : public QObject {
    Q_OBJECT

public:
    // versions keeps what every write replaces; it must outlive the document.
    DatabaseDocument(const QString &path, VersionStore *versions, QObject *parent = nullptr);
    ~DatabaseDocument() override;

    const QString &Path() const { return m_path; }
    DatabaseModel *Rows() const { return m_rows; }
    // True once the file has been read; only then may a save write it.
    bool Loaded() const { return m_loaded; }

    // Creates the file with the seed record when nothing is at its path.
    Outcome Seed();
    // Fills the list with the file's records: the early read when the file is
    // still what it read, else a read now.
    Outcome Load();
    // After Load: the notice that lines of the file are no records and will
    // not be written back; none when every line is a record.
    std::optional<QString> SkippedLinesNotice() const { return m_skippedNotice; }

    void AddRecord(const DatabaseRecord &record);
    void DeleteRow(int row);
    // Writes every record to the file. *refusedRow gets the index of the first
    // record that the file cannot hold, or -1. A file whose lines the save
    // drops is kept beside it first.
    Outcome Save(int *refusedRow);

    // The file's kept versions, newest first.
    QList<KeptVersion> Versions() const;
    // The records of a kept version; nullopt, with *reason naming the version's
    // file and the cause, when it cannot be read or is no UTF-8 text.
    static std::optional<QList<DatabaseRecord>> VersionRecords(const KeptVersion &version,
                                                               QString *reason = nullptr);
    // The list shows these records instead, a version's say; the file gets them with the next save.
    void ReplaceRecords(const QList<DatabaseRecord> &records);

private:
    IndexedDatabase ReadNow();

    QString m_path;
    VersionStore *m_versions;
    DatabaseModel *m_rows;
    bool m_loaded = false;
    std::optional<QString> m_skippedNotice;
    // The file as read, when it held lines that are not records: the save keeps it beside the new one.
    QByteArray m_droppedLinesBackup;
    std::future<IndexedDatabase> m_early;
};

} // namespace varnok
