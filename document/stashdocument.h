// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/filelock.h"
#include "core/recordremoval.h"
#include "core/results.h"
#include "core/stashreader.h"
#include "core/stashwriter.h"
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "document/largeread.h"
#include "document/undowalk.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace varnok {

class FileWatcher;
class StashModel;

// The stash file on show: its path, its bytes as last read, the records found
// in them (the rows of the stash list), a watcher for changes made by other
// programs, and the file's versions. Operations return the one result shape,
// with the file and the reason, and never show anything; listeners learn what
// changed through the signals.
class StashDocument : public QObject {
    Q_OBJECT

public:
    // versions keeps what every write replaces; it must outlive the document.
    explicit StashDocument(VersionStore *versions, QObject *parent = nullptr);
    ~StashDocument() override;

    // The file last read; empty before the first read.
    const QString &Path() const { return m_path; }
    // The file's bytes as last read: a removal checks the file against them.
    const QByteArray &Bytes() const { return m_bytes; }
    // What the last read found, every record included also when the list shows
    // none (a file whose count does not match its records, say).
    const StashPlaces &Scan() const { return m_scan; }
    // False when the last read could not read the file at all.
    bool ReadSucceeded() const { return m_readSucceeded; }
    // The rows of the stash list: the records of a file that reads, else none.
    StashModel *Rows() const { return m_rows; }
    FileWatcher *Watcher() const { return m_watcher; }

    // A file above this size is read on another thread, while the waiter
    // (given by the window) shows that a read is under way. It is called with
    // the file and its size, and returns once done() is true.
    // A restore of a large version waits the same way, with the version's file.
    static constexpr qint64 LargeReadBytes = varnok::LargeReadBytes;
    using ReadWaiter = varnok::ReadWaiter;
    void SetLargeReadWaiter(ReadWaiter waiter) { m_waiter = std::move(waiter); }

    // Missing when no ordinary file is at path; otherwise as Read.
    Outcome Open(const QString &path);
    // Reads the file whole and finds its records. A file that cannot be read
    // changes nothing (FileError). Otherwise the file becomes the one on show,
    // and NotReadable says it does not read as a stash (the list is then empty).
    Outcome Read(const QString &path);
    // Reads the file on show again. A file that cannot be read now empties the
    // list as one that does not read as a stash does.
    Outcome ReloadQuietly();

    // Replaces the file on show with the empty item list.
    Outcome Clear();
    // Appends copies of one item as AppendCopies does.
    WriteResult AppendCopies(const QString &itemText, int count, int itemW, int itemH, int startX, int startY,
                             QString *reason);
    // Appends the copies of several items in one write, as AppendItemsToFile does.
    ItemsAppended AppendItems(const AppendItemsRequest &request);
    // Takes a row's record out of the file, provided the file is still what
    // was read. Like every write, it leaves reading the file back to its caller.
    Outcome RemoveRow(int row);
    // Takes several rows' records out of the file in one write, or none of them.
    Outcome RemoveRows(const QList<int> &rows);
    // Sets the header's item count to the records found, provided the file is
    // still what was read (RepairCount); the reload is the caller's too.
    Outcome RepairCount();
    // After a repair that counted more records than the header did, until the
    // next write or another file: true when removing the row may take out half
    // of an item that a start pattern in its bytes split in two.
    bool MayBeHalfOfSplitItem(int row) const;

    // The file's kept versions, newest first.
    QList<KeptVersion> Versions() const;
    // True when another program changed the file since this program's last write to it.
    bool ChangedSinceLastWrite() const;
    // A window's document: while it shows a file, no thinning, in this process
    // or another, takes a state its undo can reach (VersionStore::HoldHistory).
    // A command that writes once and ends holds nothing.
    void HoldHistoryWhileOpen() { m_holdHistory = true; }
    // Writes the version's content as the file's (the content replaced is kept
    // too), only over the file last read: ChangedOnDisk when the name now
    // refers to another file, which the caller then reads again before it asks.
    Outcome Restore(const KeptVersion &version);
    // Undo and redo over the file's history (see UndoWalk); like Restore they
    // leave reading the file back to their caller.
    std::optional<KeptVersion> NextUndo() const { return m_walk.NextUndo(Versions()); }
    std::optional<KeptVersion> NextRedo() const { return m_walk.NextRedo(Versions()); }
    Outcome Undo();
    Outcome Redo();
    // Which file the path names now and when it last changed: a question
    // answered after the file changed must be asked again.
    std::optional<FileState> CurrentState() const { return StateOf(m_path); }

    // The item count a kept version's header declares, read from the header
    // alone; none when the version does not begin as a stash.
    static std::optional<int> VersionItemCount(const KeptVersion &version);

signals:
    // The records on show changed: a read, a reload, a failed reload.
    void RecordsChanged();
    // Another program changed the file, or removed it.
    void ChangedOutside();

private:
    void Show(const QString &path, const QByteArray &bytes, StashPlaces scan, bool readSucceeded,
              const std::optional<FileState> &read);
    Outcome Written(WriteResult result, const QString &reason);
    Outcome WriteVersion(const KeptVersion &version, HistoryStep step);
    bool ReadFile(const QString &path, QByteArray *bytes, QString *reason, FileState *state,
                  StashPlaces *scan) const;
    void WroteFile();
    FileLock Lock() const;

    VersionStore *m_versions;
    StashModel *m_rows;
    FileWatcher *m_watcher;
    QString m_path;
    QByteArray m_bytes;
    std::optional<FileState> m_read; // which file was read: a restore writes only over that one
    StashPlaces m_scan;
    bool m_readSucceeded = false;
    bool m_holdHistory = false;
    UndoWalk m_walk;
    ReadWaiter m_waiter;
    QList<qsizetype> m_countedExtra; // the records the last repair counted beyond the header's count
};

} // namespace varnok
