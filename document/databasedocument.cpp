// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/databasedocument.h"

#include "core/wholefile.h"
#include "document/databasemodel.h"
#include "document/filewatcher.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>

namespace varnok {

namespace {

void Apply(QList<DatabaseRecord> &records, const QList<DatabaseRecord> &added,
           const QList<DatabaseRecord> &deleted) {
    for (const DatabaseRecord &gone : deleted)
        if (const qsizetype at = records.indexOf(gone); at >= 0)
            records.removeAt(at);
    records += added;
}

// The file as the list takes it: the list and the watcher share the bytes with
// the byte-order mark in them (taking it out would copy them all), so the
// records' places, counted after it, are moved past it here, on the reading
// thread: a database of tens of millions of records takes a while.
IndexedDatabase ReadForList(const QString &path) {
    IndexedDatabase file = ReadIndexedDatabaseUtf8OrGb18030(path);
    if (file.Result.ok() && file.Encoding == TextEncoding::Utf8 && file.MarkLength > 0)
        for (LineSpan &record : file.Index.Records)
            record.Start += qint32(file.MarkLength);
    return file;
}

} // namespace

DatabaseDocument::DatabaseDocument(const QString &path, VersionStore *versions, QObject *parent)
    : QObject(parent), m_path(path), m_versions(versions), m_rows(new DatabaseModel(this)),
      m_watcher(new FileWatcher(this)) {
    connect(m_watcher, &FileWatcher::ChangedElsewhere, this, &DatabaseDocument::ChangedOutside);
    // Reading a large database takes about as long as making the window's
    // controls: on a second core both are done at once.
    try {
        m_early = std::async(std::launch::async, ReadForList, m_path);
    } catch (const std::system_error &) {
        // No thread to be had: Load reads the file itself.
    }
}

// A read still under way must end before the document does.
DatabaseDocument::~DatabaseDocument() = default;

Outcome DatabaseDocument::Seed() {
    QString reason;
    if (SeedDatabaseFile(m_path, &reason))
        return {};
    return Outcome::Failed(WriteResult::FileError, reason);
}

// The early read stands only for the file as it is now: one that was missing
// (and has just been seeded), could not be read or has changed since is read again.
IndexedDatabase DatabaseDocument::ReadNow() {
    if (m_early.valid()) {
        const auto done = [this] {
            return m_early.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        // A large file still being read: the window shows that it waits.
        if (const std::optional<FileState> now = StateOf(m_path);
            m_waiter && now && IsLargeRead(now->Size) && !done())
            m_waiter(m_path, now->Size, done);
        IndexedDatabase early = m_early.get();
        if (StillAsRead(early, m_path))
            return early;
    }
    return ReadWhole();
}

// A large file is read on another thread while the window shows that it waits.
IndexedDatabase DatabaseDocument::ReadWhole() const {
    const std::optional<FileState> now = StateOf(m_path);
    return ReadOffThreadWhenLarge(m_waiter, m_path, now ? now->Size : 0,
                                  [this] { return ReadForList(m_path); });
}

Outcome DatabaseDocument::Load() {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        IndexedDatabase file = ReadNow();
        if (file.Result.Result == WriteResult::UnknownEncoding) {
            // Not a text Varnok can read: the session goes on without it, and nothing may replace it.
            m_readOnly = file.Result.Reason +
                         QStringLiteral("本次运行中物品数据库为只读：列表为空，这个文件不会被写入。");
            m_known = file.State;
            m_watcher->Watch(m_path, file.Bytes, file.State);
            m_rows->SetRecords({});
            m_loaded = true;
            return {};
        }
        if (!file.Result.ok())
            return file.Result;
        m_encodingNotice.reset();
        if (file.Encoding == TextEncoding::Gb18030)
            m_encodingNotice =
                QStringLiteral("文件%1是 GB18030 编码（旧的中文编码）。在物品数据库下次改动时，"
                               "它会以 UTF-8 写入，原文件保存为一个历史版本；在那之前文件保持原样。")
                    .arg(QuotedPath(m_path));
        m_skippedNotice.reset();
        if (file.Index.SkippedLines > 0) {
            DatabaseParse skipped;
            skipped.SkippedLines = file.Index.SkippedLines;
            skipped.FirstSkippedLine = file.Index.FirstSkippedLine;
            m_skippedNotice = varnok::SkippedLinesNotice(m_path, skipped);
        }
        Show(std::move(file));
        m_loaded = true;
        return {};
    });
}

// The list keeps the file's UTF-8 bytes, checked to be valid, and the place of
// each record in them: a byte for most characters where decoded text takes
// two, and nothing is decoded before it is shown or used.
void DatabaseDocument::Show(IndexedDatabase file) {
    m_known = file.State;
    m_watcher->Watch(m_path, file.Bytes, file.State);
    m_legacyUntouched = file.Encoding == TextEncoding::Gb18030;
    // The records' places are past the byte-order mark already (ReadForList).
    m_rows->SetUtf8Text(file.Encoding == TextEncoding::Utf8 ? file.Bytes : file.Converted,
                        std::move(file.Index.Records));
}

Outcome DatabaseDocument::RefuseIfReadOnly() const {
    if (!m_readOnly)
        return {};
    return Outcome::Failed(WriteResult::ReadOnly, *m_readOnly);
}

// Only what a change of content changes counts: a new mode or owner is no new content.
bool DatabaseDocument::ChangedSinceKnown() const {
    const std::optional<FileState> now = StateOf(m_path);
    if (!now || !m_known)
        return now.has_value() != m_known.has_value();
    return now->Device != m_known->Device || now->Inode != m_known->Inode || now->Size != m_known->Size ||
           now->ModifiedNs != m_known->ModifiedNs;
}

// The file as it is now, with the changes not yet written applied to it.
Outcome DatabaseDocument::Reread() {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        IndexedDatabase file = ReadWhole();
        if (!file.Result.ok())
            return file.Result;
        Show(std::move(file));
        if (m_pending.isEmpty())
            return {};
        QList<DatabaseRecord> added;
        QList<DatabaseRecord> deleted;
        for (const Change &change : m_pending)
            (change.What == Change::Add ? added : deleted).append(change.Record);
        QList<DatabaseRecord> records = m_rows->Records();
        Apply(records, added, deleted);
        m_rows->SetRecords(records);
        return {};
    });
}

Outcome DatabaseDocument::ReloadQuietly() {
    return Reread();
}

Outcome DatabaseDocument::AddRecord(const DatabaseRecord &record) {
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    m_rows->AppendRecord(record);
    m_pending.append({Change::Add, record});
    return WritePending();
}

QList<DatabaseRecord> DatabaseDocument::UnwrittenRecords() const {
    QList<DatabaseRecord> added;
    for (const Change &change : m_pending)
        if (change.What == Change::Add)
            added.append(change.Record);
        else if (const qsizetype at = added.indexOf(change.Record); at >= 0)
            added.removeAt(at);
    return added;
}

Outcome DatabaseDocument::DeleteRow(int row) {
    if (row < 0 || row >= m_rows->rowCount())
        return {};
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    const DatabaseRecord record = m_rows->Record(row);
    m_rows->RemoveRecord(row);
    m_pending.append({Change::Delete, record});
    return WritePending();
}

Outcome DatabaseDocument::AddRecords(const QList<DatabaseRecord> &records) {
    if (records.isEmpty())
        return {};
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    for (const DatabaseRecord &record : records) {
        m_rows->AppendRecord(record);
        m_pending.append({Change::Add, record});
    }
    return WritePending();
}

// From the last row up, so that each index still names the row it named.
Outcome DatabaseDocument::DeleteRows(const QList<int> &rows) {
    QList<int> valid;
    for (const int row : rows)
        if (row >= 0 && row < m_rows->rowCount())
            valid.append(row);
    if (valid.isEmpty())
        return {};
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    std::sort(valid.begin(), valid.end(), std::greater<int>());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    QList<DatabaseRecord> records = m_rows->Records();
    for (const int row : valid) {
        m_pending.append({Change::Delete, records[row]});
        records.removeAt(row);
    }
    m_rows->SetRecords(records);
    return WritePending();
}

Outcome DatabaseDocument::WritePending() {
    if (m_pending.isEmpty())
        return {};
    int refusedRow = -1;
    return Save(&refusedRow);
}

Outcome DatabaseDocument::Save(int *refusedRow) {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        *refusedRow = -1;
        if (m_readOnly)
            return {};
        // A file that is gone has nothing to merge with: the list is all there is.
        if (ChangedSinceKnown() && StateOf(m_path))
            if (const Outcome reread = Reread(); !reread.ok())
                return reread;
        // A file in the legacy encoding is written (as UTF-8) only once something changed.
        if (m_legacyUntouched && m_pending.isEmpty())
            return {};
        const QByteArray bytes = m_rows->FileBytes(refusedRow);
        if (bytes.isNull())
            return PrepareDatabaseSave(m_path, {m_rows->Record(*refusedRow)}).Result;
        const Outcome written = Write(bytes);
        if (written.ok())
            m_pending.clear();
        return written;
    });
}

// A content the file holds already is not written: no new inode, no new
// time, and no version that only repeats the one before.
Outcome DatabaseDocument::Write(const QByteArray &bytes) {
    // Only a file of the same size can hold them: a save that adds or deletes
    // a record is known to change the file without reading it.
    const std::optional<FileState> state = StateOf(m_path);
    QByteArray now;
    FileState read;
    bool wasRead = false;
    if (state && state->Size == bytes.size()) {
        wasRead = ReadOffThreadWhenLarge(m_waiter, m_path, state->Size,
                                         [&] { return ReadWholeFile(m_path, &now, nullptr, &read); });
        if (wasRead && now == bytes) {
            Known(bytes);
            return {};
        }
    } else if (state) {
        // The file looked at, so that the write goes only over that one.
        read = *state;
        wasRead = true;
    }
    QString reason;
    // Written only over the file just compared (or none, when there was none to read).
    const WriteResult written =
        ReplaceFileAsRead(m_path, bytes, wasRead ? &read : nullptr, &reason, m_versions);
    if (written != WriteResult::Done)
        return Outcome::Failed(written == WriteResult::FileError && m_versions->KeepFailed()
                                   ? WriteResult::VersionNotKept
                                   : written,
                               reason);
    Known(bytes);
    m_walk.End();
    return {};
}

void DatabaseDocument::Known(const QByteArray &bytes) {
    m_legacyUntouched = false;
    m_known = StateOf(m_path);
    m_watcher->Watch(m_path, bytes, m_known);
}

QList<KeptVersion> DatabaseDocument::Versions() const {
    return m_versions->Versions(m_path);
}

std::optional<QList<DatabaseRecord>> DatabaseDocument::VersionRecords(const KeptVersion &version,
                                                                      QString *reason) {
    const DatabaseFile file = ReadDatabase(version.Path, DatabaseEncodings::Utf8OrGb18030);
    if (!file.Result.ok()) {
        if (reason)
            *reason = file.Result.Reason;
        return std::nullopt;
    }
    return ParseDatabaseText(file.Text).Records;
}

std::optional<qsizetype> DatabaseDocument::VersionRecordCount(const KeptVersion &version) {
    if (version.Size > CountedVersionBytes)
        return std::nullopt;
    const std::optional<QList<DatabaseRecord>> records = VersionRecords(version);
    return records ? std::optional<qsizetype>(records->size()) : std::nullopt;
}

// The version's bytes become the file's as they are, so an undo and a redo
// bring back exactly what was there; the list then shows the file.
Outcome DatabaseDocument::WriteVersion(const KeptVersion &version) {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
            return refused;
        // Read once, on another thread when large: the version must be a
        // database text, becomes the file as its bytes stand, and the list
        // then shows what was written. Nothing there touches the list.
        struct Written {
            Outcome Result;
            IndexedDatabase File;
        };
        Written written = ReadOffThreadWhenLarge(m_waiter, version.Path, version.Size, [&]() -> Written {
            IndexedDatabase file = ReadForList(version.Path);
            if (!file.Result.ok())
                return {Outcome::Failed(WriteResult::NotUtf8, file.Result.Reason), {}};
            QString reason;
            if (!ReplaceWholeFile(m_path, file.Bytes, &reason, m_versions))
                return {Outcome::Failed(m_versions->KeepFailed() ? WriteResult::VersionNotKept
                                                                 : WriteResult::FileError,
                                        reason),
                        {}};
            file.State = StateOf(m_path);
            return {{}, std::move(file)};
        });
        if (!written.Result.ok())
            return written.Result;
        // The whole file is what the user asked for: changes not written yet go with the rest.
        m_pending.clear();
        Show(std::move(written.File));
        return {};
    });
}

Outcome DatabaseDocument::Restore(const KeptVersion &version) {
    const Outcome restored = WriteVersion(version);
    if (restored.ok())
        m_walk.End();
    return restored;
}

Outcome DatabaseDocument::Undo() {
    return m_walk.Undo([this] { return Versions(); },
                       [this](const KeptVersion &v) { return WriteVersion(v); }, QuotedPath(m_path));
}

Outcome DatabaseDocument::Redo() {
    return m_walk.Redo([this] { return Versions(); },
                       [this](const KeptVersion &v) { return WriteVersion(v); }, QuotedPath(m_path));
}

} // namespace varnok
