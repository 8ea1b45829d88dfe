// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/databaseedit.h"
#include "core/databaseindex.h"
#include "core/itemdatabase.h"
#include "core/results.h"
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "document/largeread.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <future>
#include <optional>

namespace varnok {

class DatabaseModel;
class FileWatcher;

// The item database file, database.txt: its path, its bytes and the index of
// its lines, the records in them (the rows of the database list are a view of
// those records) and its versions. The file is read on a second thread as
// soon as the document exists, so that a large database is read while the
// window builds its controls.
//
// The file is edited, never rewritten from the list: a save appends one line,
// a delete takes one line out, and every other byte (lines that are no
// records, empty lines, line ends, the byte-order mark, another program's
// additions) stays as it is. Each change is one checked step: the file is read
// under a lock that Varnok processes share, the change applied to what it
// holds now, and the file replaced only if it is still exactly what was read.
// Undo and redo take back this document's own changes, applied to the file as
// it is then. Operations return the one result shape, with the file and the
// reason, and never show anything.
class DatabaseDocument : public QObject {
    Q_OBJECT

public:
    // versions keeps what every write replaces; it must outlive the document.
    // The lock files live beside the version store's root, in the user's data folder.
    DatabaseDocument(const QString &path, VersionStore *versions, QObject *parent = nullptr);
    ~DatabaseDocument() override;

    const QString &Path() const { return m_path; }
    DatabaseModel *Rows() const { return m_rows; }
    FileWatcher *Watcher() const { return m_watcher; }
    // True once the file has been read; only then may a save write it.
    bool Loaded() const { return m_loaded; }
    // True while changes of the records have not reached the file (their write failed).
    bool HasUnwrittenChanges() const { return !m_pending.isEmpty(); }
    // The records added in this session that have not reached the file.
    QList<DatabaseRecord> UnwrittenRecords() const;
    // Takes the changes that have not reached the file out of the list: the
    // list then shows the file as it is.
    void DiscardUnwritten();

    // Reading a large file (the database, or a version to restore) waits with
    // the waiter, as the stash document's reads do.
    void SetLargeReadWaiter(ReadWaiter waiter) { m_waiter = std::move(waiter); }

    // Creates the file with the seed record when nothing is at its path.
    Outcome Seed();
    // Fills the list with the file's records: the early read when the file is
    // still what it read, else a read now.
    Outcome Load();
    // After Load: the notice that lines of the file are no records (they stay
    // in the file as they are); none when every line is a record.
    std::optional<QString> SkippedLinesNotice() const { return m_skippedNotice; }
    // After Load: the notice that the file is in a legacy encoding and will be
    // written as UTF-8 with the next change, or that lines of it are no UTF-8;
    // none for a UTF-8 file that is all UTF-8.
    std::optional<QString> EncodingNotice() const { return m_encodingNotice; }
    // After a write: what the window should tell besides (a legacy file written
    // as UTF-8, bytes brought over from another program); taken once.
    std::optional<QString> TakeWriteNotice();

    // Nothing writes the file in this session: a change of the list is refused
    // with why, and the save at exit writes nothing.
    void SetReadOnly(const QString &why) { m_readOnly = why; }
    // A window's document: from Load on, no thinning takes a state of the
    // file while the window is open (VersionStore::HoldHistory).
    void HoldHistoryWhileOpen() { m_holdHistory = true; }
    std::optional<QString> ReadOnlyReason() const { return m_readOnly; }
    // Reads the file again after another program changed it; changes not yet
    // written are shown applied to what it holds now.
    Outcome ReloadQuietly();

    // Each call is one edit, one checked write and one undo step. A write that
    // fails for a cause that may pass leaves the change in the list, to be
    // written with the next one or at exit; one refused (no version kept)
    // leaves it there until the caller writes it without a version
    // (WritePending) or discards it (DiscardUnwritten).
    Outcome AddRecords(const QList<DatabaseRecord> &records);
    Outcome DeleteRows(const QList<int> &rows);
    Outcome AddRecord(const DatabaseRecord &record) { return AddRecords({record}); }
    Outcome DeleteRow(int row) { return DeleteRows({row}); }
    // Writes the changes that have not reached the file yet.
    Outcome WritePending();
    // The save at exit: writes only the changes that have not reached the
    // file, and gives a file seeded in this session its first line end. A
    // start and a close change nothing else. *refusedRow is always -1: a
    // record the file cannot hold is refused when it is added.
    Outcome Save(int *refusedRow);

    // The file's kept versions, newest first.
    QList<KeptVersion> Versions() const;
    // The records of a kept version; nullopt, with *reason naming the version's
    // file and the cause, when it cannot be read.
    static std::optional<QList<DatabaseRecord>> VersionRecords(const KeptVersion &version,
                                                               QString *reason = nullptr);
    // The records a kept version holds, counted for the history; none for a
    // version that is no database, and none for one above CountedVersionBytes,
    // which the history does not read: it lists up to 50 versions and more.
    static constexpr qint64 CountedVersionBytes = 8 * 1024 * 1024;
    static std::optional<qsizetype> VersionRecordCount(const KeptVersion &version);
    // The records of the list that the version lacks: what a restore of it drops.
    QList<DatabaseRecord> RecordsNotIn(const KeptVersion &version) const;

    // Writes a kept version as the whole file, as the user asked, and shows its records.
    Outcome Restore(const KeptVersion &version);

    // Undo and redo of this document's own changes. A step that writes the
    // whole file (the undo of a restore) names the records it drops in Drops,
    // for the question asked first.
    struct Step {
        QString What;                      // the change, as the user sees it
        bool WholeFile = false;            // a restore, or its undo
        std::optional<KeptVersion> Writes; // for a whole-file step: the content it writes
    };
    std::optional<Step> NextUndo() const;
    std::optional<Step> NextRedo() const;
    Outcome Undo();
    Outcome Redo();

signals:
    // Another program changed the file, or removed it.
    void ChangedOutside();

private:
    // One undo step: the changes as applied, or a whole-file write.
    struct Done {
        QList<DatabaseChange> Changes;
        std::optional<KeptVersion> Before; // a restore: the content it replaced
        std::optional<KeptVersion> After;  // a restore: the content it wrote
        QString What;
    };

    IndexedDatabase ReadNow();
    IndexedDatabase ReadWhole() const;
    void Show(IndexedDatabase file);
    void ShowWithPending();
    Outcome RefuseIfReadOnly() const;
    Outcome WriteChanges(const QList<DatabaseChange> &changes, QList<DatabaseChange> *applied);
    Outcome WriteWhole(const KeptVersion &version);
    Outcome BringOver(EditedFile *done);
    Outcome Checked(const FileEdit &edit, EditedFile *done);
    void Wrote(const EditedFile &done, std::optional<DatabaseIndex> index = std::nullopt);
    QList<int> Occurrences(const QList<int> &ascendingRows) const;
    int RowOfLine(const QByteArray &line, int occurrence) const;
    std::optional<DatabaseRecord> RecordOfLine(const QByteArray &line) const;
    Outcome WriteOrShowPending();
    static QList<DatabaseChange> Inverse(const QList<DatabaseChange> &applied);

    QString m_path;
    QString m_lockFolder;
    VersionStore *m_versions;
    DatabaseModel *m_rows;
    FileWatcher *m_watcher;
    bool m_loaded = false;
    bool m_seeded = false;
    std::optional<QString> m_skippedNotice;
    std::optional<QString> m_encodingNotice;
    std::optional<QString> m_writeNotice;
    std::optional<QString> m_readOnly;
    bool m_holdHistory = false;
    // The file as this document last read or wrote it.
    IndexedDatabase m_file;
    QList<DatabaseChange> m_pending;
    QList<Done> m_undo;
    QList<Done> m_redo;
    std::future<IndexedDatabase> m_early;
    ReadWaiter m_waiter;
};

} // namespace varnok
