// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/stashdocument.h"

#include "core/countrepair.h"
#include "core/fileat.h"
#include "core/filelock.h"
#include "core/stashheader.h"
#include "core/stashwriter.h"
#include "core/wholefile.h"

#include "document/filewatcher.h"
#include "document/stashmodel.h"
#include <QFileInfo>

namespace varnok {

namespace {

// A file with more records than a header can count is a format error too;
// the message says why, since no repair of the count can mend it.
Outcome FormatError(const QString &path, const StashPlaces &scan) {
    QString text = QStringLiteral("格式错误");
    if (FoundPastLimit(scan))
        text += QStringLiteral("\n\n文件%1中的物品多于 %2 件（物品数的上限），无法作为共享仓库读取。")
                    .arg(QuotedPath(path))
                    .arg(MaxStashCount);
    return Outcome::Failed(WriteResult::NotReadable, text);
}

} // namespace

StashDocument::StashDocument(VersionStore *versions, QObject *parent)
    : QObject(parent), m_versions(versions), m_rows(new StashModel(this)), m_watcher(new FileWatcher(this)) {
    connect(m_watcher, &FileWatcher::ChangedElsewhere, this, &StashDocument::ChangedOutside);
}

StashDocument::~StashDocument() = default;

Outcome StashDocument::Open(const QString &path) {
    if (!IsRegularFile(path))
        return Outcome::Failed(WriteResult::Missing, QStringLiteral("文件不存在"));
    return Read(path);
}

Outcome StashDocument::Read(const QString &path) {
    return NoMemoryIsAMessage(path, [&]() -> Outcome {
        QByteArray bytes;
        QString reason;
        FileState read;
        StashPlaces scan;
        if (!ReadFile(path, &bytes, &reason, &read, &scan))
            return Outcome::Failed(WriteResult::FileError, reason);
        Show(path, bytes, std::move(scan), true, read);
        return m_scan.Outcome == ScanOutcome::Ok ? Outcome{} : FormatError(path, m_scan);
    });
}

Outcome StashDocument::ReloadQuietly() {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        QByteArray bytes;
        QString reason;
        FileState state;
        StashPlaces scan;
        const bool read = ReadFile(m_path, &bytes, &reason, &state, &scan);
        Show(m_path, bytes, std::move(scan), read, read ? std::optional<FileState>(state) : std::nullopt);
        if (!read)
            return Outcome::Failed(WriteResult::FileError, reason);
        return m_scan.Outcome == ScanOutcome::Ok ? Outcome{} : FormatError(m_path, m_scan);
    });
}

// A large file is read and scanned on another thread, so that the window
// goes on drawing itself and can show that it waits; a small one at once.
bool StashDocument::ReadFile(const QString &path, QByteArray *bytes, QString *reason, FileState *state,
                             StashPlaces *scan) const {
    const std::optional<FileState> now = StateOf(path);
    return ReadOffThreadWhenLarge(m_waiter, path, now ? now->Size : 0, [&] {
        if (!ReadWholeFile(path, bytes, reason, state))
            return false;
        *scan = LocateStashRecords(*bytes);
        return true;
    });
}

// What was read is kept: a removal checks the file against it, and a change
// on disk is a content other than it. The list and the grid share the bytes
// and the records' places: nothing is copied.
void StashDocument::Show(const QString &path, const QByteArray &bytes, StashPlaces scan, bool readSucceeded,
                         const std::optional<FileState> &read) {
    if (path != m_path || bytes.size() != m_bytes.size())
        m_countedExtra.clear();
    // Undo can walk back through the whole history of the file the window
    // shows: no thinning, in this process or another, takes a state of it.
    if (m_holdHistory && path != m_path) {
        if (!m_path.isEmpty())
            m_versions->ReleaseHistory(m_path);
        m_versions->HoldHistory(path);
    }
    m_path = path;
    m_read = read;
    m_bytes = bytes;
    m_readSucceeded = readSucceeded;
    if (read)
        m_watcher->Watch(path, bytes, read);
    else
        m_watcher->Watch(path, bytes);
    m_scan = readSucceeded ? std::move(scan) : StashPlaces{};
    if (m_scan.Outcome == ScanOutcome::Ok)
        m_rows->SetRecords(bytes, m_scan.Places);
    else
        m_rows->Clear();
    emit RecordsChanged();
}

// A write that is no undo or redo ends the walk through the history; one
// that stopped because no version could be kept says so.
Outcome StashDocument::Written(WriteResult result, const QString &reason) {
    if (result == WriteResult::Done) {
        m_walk.End();
        WroteFile();
        return {};
    }
    if (result == WriteResult::FileError && m_versions->KeepFailed())
        return Outcome::Failed(WriteResult::VersionNotKept, reason);
    return Outcome::Failed(result, reason);
}

// Varnok processes writing the same stash take turns: each reads, edits and
// writes it whole before the next one reads it.
FileLock StashDocument::Lock() const {
    return FileLock(QFileInfo(m_versions->Root()).absolutePath() + QStringLiteral("/locks"), m_path);
}

Outcome StashDocument::Clear() {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        const FileLock lock = Lock();
        QString reason;
        return Written(ResetStash(m_path, &reason, m_versions), reason);
    });
}

WriteResult StashDocument::AppendCopies(const QString &itemText, int count, int itemW, int itemH, int startX,
                                        int startY, QString *reason) {
    const Outcome written = NoMemoryIsAMessage(m_path, [&] {
        const FileLock lock = Lock();
        QString cause;
        return Written(
            varnok::AppendCopies(m_path, itemText, count, itemW, itemH, startX, startY, &cause, m_versions),
            cause);
    });
    if (reason)
        *reason = written.Reason;
    return written.Result;
}

ItemsAppended StashDocument::AppendItems(const AppendItemsRequest &request) {
    ItemsAppended appended;
    const Outcome written = NoMemoryIsAMessage(m_path, [&] {
        const FileLock lock = Lock();
        appended = AppendItemsToFile(m_path, request, m_versions);
        return Written(appended.Result.Result, appended.Result.Reason);
    });
    appended.Result = written;
    if (!written.ok())
        appended.Added = 0;
    return appended;
}

Outcome StashDocument::RemoveRow(int row) {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        const FileLock lock = Lock();
        const RecordPlace &place = m_rows->Place(row);
        const Outcome removed = RemoveRecordFromFile(m_path, m_bytes, {place.First, place.Last}, m_versions);
        return Written(removed.Result, removed.Reason);
    });
}

Outcome StashDocument::RemoveRows(const QList<int> &rows) {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        const FileLock lock = Lock();
        QList<RecordSpan> spans;
        spans.reserve(rows.size());
        for (const int row : rows) {
            const RecordPlace &place = m_rows->Place(row);
            spans.append({place.First, place.Last});
        }
        const Outcome removed = RemoveRecordsFromFile(m_path, m_bytes, spans, m_versions);
        return Written(removed.Result, removed.Reason);
    });
}

Outcome StashDocument::RepairCount() {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        const FileLock lock = Lock();
        const QList<qsizetype> extra = RecordsCountedExtra(m_scan);
        const Outcome repaired = RepairCountOfFile(m_path, m_bytes, m_versions);
        if (repaired.ok()) {
            WroteFile();
            m_countedExtra = extra;
        }
        return repaired;
    });
}

// The file this program just wrote is the one a later restore may replace,
// also before it is read again. The records a repair counted extra are known
// by their place in the file, which any other write may move.
void StashDocument::WroteFile() {
    m_read = StateOf(m_path);
    m_countedExtra.clear();
}

bool StashDocument::MayBeHalfOfSplitItem(int row) const {
    return varnok::MayBeHalfOfSplitItem(m_countedExtra, row);
}

QList<KeptVersion> StashDocument::Versions() const {
    return m_path.isEmpty() ? QList<KeptVersion>() : m_versions->Versions(m_path);
}

bool StashDocument::ChangedSinceLastWrite() const {
    return m_versions->ChangedSinceLastWrite(m_path);
}

Outcome StashDocument::WriteVersion(const KeptVersion &version, HistoryStep step) {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        const FileLock lock = Lock();
        QString reason;
        // Nothing read (the file was gone at the last read): a restore may create it anew.
        const WriteResult written = ReadOffThreadWhenLarge(m_waiter, version.Path, version.Size, [&] {
            return m_versions->Restore(m_path, version, m_read ? &*m_read : nullptr, &reason, step);
        });
        if (written == WriteResult::Done) {
            WroteFile();
            return {};
        }
        if (written == WriteResult::FileError && m_versions->KeepFailed())
            return Outcome::Failed(WriteResult::VersionNotKept, reason);
        return Outcome::Failed(written, reason);
    });
}

Outcome StashDocument::Restore(const KeptVersion &version) {
    const Outcome restored = WriteVersion(version, HistoryStep::Restore);
    if (restored.ok())
        m_walk.End();
    return restored;
}

Outcome StashDocument::Undo() {
    return m_walk.Undo([this] { return Versions(); },
                       [this](const KeptVersion &v) { return WriteVersion(v, HistoryStep::Undo); },
                       QStringLiteral("共享仓库文件") + QuotedPath(m_path));
}

Outcome StashDocument::Redo() {
    return m_walk.Redo([this] { return Versions(); },
                       [this](const KeptVersion &v) { return WriteVersion(v, HistoryStep::Redo); },
                       QStringLiteral("共享仓库文件") + QuotedPath(m_path));
}

std::optional<int> StashDocument::VersionItemCount(const KeptVersion &version) {
    // The header alone: the history lists many versions, and each may be large.
    QByteArray header;
    if (!ReadFileStart(version.Path, 4, &header, nullptr))
        return std::nullopt;
    return ReadStashCount(header);
}

} // namespace varnok
