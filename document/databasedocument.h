// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/databaseindex.h"
#include "core/itemdatabase.h"
#include "core/results.h"
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "document/largeread.h"
#include "document/undowalk.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <future>
#include <optional>

namespace varnok {

class DatabaseModel;
class FileWatcher;

// The item database file, database.txt: its path, its records (the rows of
// the database list) and its versions. The file is read on a second thread as
// soon as the document exists, so that a large database is read while the
// window builds its controls. Every change of the records is written at once;
// a file that another program (or another Varnok) changed since it was read
// or written is read again first and the change applied to what it holds now.
// Operations return the one result shape, with the file and the reason, and
// never show anything.
class DatabaseDocument : public QObject {
    Q_OBJECT

public:
    // versions keeps what every write replaces; it must outlive the document.
    DatabaseDocument(const QString &path, VersionStore *versions, QObject *parent = nullptr);
    ~DatabaseDocument() override;

    const QString &Path() const { return m_path; }
    DatabaseModel *Rows() const { return m_rows; }
    FileWatcher *Watcher() const { return m_watcher; }
    // True once the file has been read; only then may a save write it.
    bool Loaded() const { return m_loaded; }
    // True while changes of the records have not reached the file (their write failed).
    bool HasUnwrittenChanges() const { return !m_pending.isEmpty(); }

    // Reading a large file (the database, or a version to restore) waits with
    // the waiter, as the stash document's reads do.
    void SetLargeReadWaiter(ReadWaiter waiter) { m_waiter = std::move(waiter); }

    // Creates the file with the seed record when nothing is at its path.
    Outcome Seed();
    // Fills the list with the file's records: the early read when the file is
    // still what it read, else a read now.
    Outcome Load();
    // After Load: the notice that lines of the file are no records and will
    // not be written back; none when every line is a record.
    std::optional<QString> SkippedLinesNotice() const { return m_skippedNotice; }
    // After Load: the notice that the file is in the legacy Chinese encoding
    // and will be written as UTF-8 with the next change; none for UTF-8.
    std::optional<QString> EncodingNotice() const { return m_encodingNotice; }

    // Nothing writes the file in this session: a change of the list is refused
    // with why, and the save at exit writes nothing. A file that is neither
    // UTF-8 nor GB18030 makes the session read-only by itself (with an empty
    // list); one the user may not write is made so by the program.
    void SetReadOnly(const QString &why) { m_readOnly = why; }
    std::optional<QString> ReadOnlyReason() const { return m_readOnly; }
    // Reads the file again after another program changed it; changes not yet
    // written are applied to what it holds now.
    Outcome ReloadQuietly();

    // Each change is made to the list and written at once. A failed write
    // leaves the change in the list, to be written with the next one or at exit.
    Outcome AddRecord(const DatabaseRecord &record);
    // The records added in this session that have not reached the file.
    QList<DatabaseRecord> UnwrittenRecords() const;
    Outcome DeleteRow(int row);
    // Several records added, or several rows deleted, as one change: one write, one version.
    Outcome AddRecords(const QList<DatabaseRecord> &records);
    Outcome DeleteRows(const QList<int> &rows);
    // Writes the changes that have not reached the file yet.
    Outcome WritePending();
    // The save at exit: the file gets the list's content unless it holds
    // exactly that already. *refusedRow gets the index of the first record
    // that the file cannot hold, or -1.
    Outcome Save(int *refusedRow);

    // The file's kept versions, newest first.
    QList<KeptVersion> Versions() const;
    // The records of a kept version; nullopt, with *reason naming the version's
    // file and the cause, when it cannot be read or is no UTF-8 text.
    static std::optional<QList<DatabaseRecord>> VersionRecords(const KeptVersion &version,
                                                               QString *reason = nullptr);
    // The records a kept version holds, counted for the history; none for a
    // version that is no database, and none for one above CountedVersionBytes,
    // which the history does not read: it lists up to 50 versions and more.
    static constexpr qint64 CountedVersionBytes = 8 * 1024 * 1024;
    static std::optional<qsizetype> VersionRecordCount(const KeptVersion &version);

    // Writes a kept version as the whole file, as the user asked, and shows its records.
    Outcome Restore(const KeptVersion &version);

    // Undo and redo over the file's history; see UndoWalk.
    std::optional<KeptVersion> NextUndo() const { return m_walk.NextUndo(Versions()); }
    std::optional<KeptVersion> NextRedo() const { return m_walk.NextRedo(Versions()); }
    Outcome Undo();
    Outcome Redo();

signals:
    // Another program changed the file, or removed it.
    void ChangedOutside();

private:
    struct Change {
        enum Kind { Add, Delete } What;
        DatabaseRecord Record;
    };

    IndexedDatabase ReadNow();
    IndexedDatabase ReadWhole() const;
    void Show(IndexedDatabase file);
    bool ChangedSinceKnown() const;
    Outcome Reread();
    Outcome Write(const QByteArray &bytes);
    Outcome RefuseIfReadOnly() const;
    Outcome WriteVersion(const KeptVersion &version);
    void Known(const QByteArray &bytes);

    QString m_path;
    VersionStore *m_versions;
    DatabaseModel *m_rows;
    FileWatcher *m_watcher;
    bool m_loaded = false;
    std::optional<QString> m_skippedNotice;
    std::optional<QString> m_encodingNotice;
    std::optional<QString> m_readOnly;
    // The file as last read is in the legacy encoding and nothing changed since:
    // the save at exit leaves it as it is.
    bool m_legacyUntouched = false;
    // The file as this document last read or wrote it: a file that differs changed elsewhere.
    std::optional<FileState> m_known;
    QList<Change> m_pending;
    UndoWalk m_walk;
    std::future<IndexedDatabase> m_early;
    ReadWaiter m_waiter;
};

} // namespace varnok
