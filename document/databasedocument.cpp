// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/databasedocument.h"

#include "core/filelock.h"
#include "core/pathbytes.h"
#include "core/wholefile.h"
#include "document/databasemodel.h"
#include "document/filewatcher.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <list>
#include <system_error>

namespace varnok {

namespace {

// The list shows the file's records: its bytes and the places of its records,
// counted after the byte-order mark, are shared with the list, not copied.
void ShowIn(DatabaseModel *rows, const IndexedDatabase &file) {
    if (file.Encoding != TextEncoding::Utf8)
        rows->SetUtf8Text(file.Converted, file.Index.Records);
    else
        rows->SetUtf8Text(file.Bytes, file.Index.Records, file.MarkLength);
}

QString NameOfLine(const QByteArray &line) {
    return QString::fromUtf8(line.left(qMax<qsizetype>(0, line.indexOf('|'))));
}

QString Describe(const QList<DatabaseChange> &changes) {
    if (changes.isEmpty())
        return {};
    const DatabaseChange &first = changes.first();
    const QString name = NameOfLine(first.Line);
    const QString more = changes.size() > 1 ? QStringLiteral("等 %1 条记录").arg(changes.size()) : QString();
    return (first.What == DatabaseChange::Remove ? QStringLiteral("删除记录“%1”%2")
                                                 : QStringLiteral("保存记录“%1”%2"))
        .arg(name, more);
}

QString LegacyName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Gb18030:
        return QStringLiteral("GB18030 编码（旧的中文编码）");
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        return QStringLiteral("UTF-16 编码（Windows 记事本的“Unicode”）");
    case TextEncoding::Utf8:
        break;
    }
    return QStringLiteral("UTF-8 编码");
}

} // namespace

DatabaseDocument::DatabaseDocument(const QString &path, VersionStore *versions, QObject *parent)
    : QObject(parent), m_path(path),
      m_lockFolder(QFileInfo(versions->Root()).absolutePath() + QStringLiteral("/locks")),
      m_versions(versions), m_rows(new DatabaseModel(this)), m_watcher(new FileWatcher(this)) {
    connect(m_watcher, &FileWatcher::ChangedElsewhere, this, &DatabaseDocument::ChangedOutside);
    // Reading a large database takes about as long as making the window's
    // controls: on a second core both are done at once.
    try {
        m_early = std::async(std::launch::async, ReadIndexedDatabaseUtf8OrGb18030, m_path);
    } catch (const std::system_error &) {
        // No thread to be had: Load reads the file itself.
    }
}

// A read still under way must end before the document does.
DatabaseDocument::~DatabaseDocument() = default;

Outcome DatabaseDocument::Seed() {
    const bool missing = !PathTaken(m_path);
    QString reason;
    if (!SeedDatabaseFile(m_path, &reason))
        return Outcome::Failed(WriteResult::FileError, reason);
    m_seeded = m_seeded || missing;
    return {};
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
                                  [this] { return ReadIndexedDatabaseUtf8OrGb18030(m_path); });
}

Outcome DatabaseDocument::Load() {
    // A restore of a kept version can be taken back while the window is open:
    // no thinning takes a state of the file meanwhile.
    if (m_holdHistory)
        m_versions->HoldHistory(m_path);
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        IndexedDatabase file = ReadNow();
        if (!file.Result.ok())
            return file.Result;
        m_encodingNotice.reset();
        if (file.Encoding != TextEncoding::Utf8)
            m_encodingNotice = QStringLiteral("文件%1是 %2。在物品数据库下次改动时，它会以 UTF-8 写入，"
                                              "原文件保存为一个历史版本；在那之前文件保持原样。")
                                   .arg(QuotedPath(m_path), LegacyName(file.Encoding));
        else if (!file.Index.BadLines.isEmpty())
            m_encodingNotice =
                QStringLiteral("文件%1中有 %2 行含有不是 UTF-8 的字节（第一处在第 %3 行）。列表中这些字节"
                               "显示为“\uFFFD”；文件中它们原样保留，不会被改动。")
                    .arg(QuotedPath(m_path))
                    .arg(file.Index.BadLines.size())
                    .arg(file.Index.BadLines.first());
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

void DatabaseDocument::Show(IndexedDatabase file) {
    m_file = std::move(file);
    m_watcher->Watch(m_path, m_file.Bytes, m_file.State);
    ShowWithPending();
}

// The list is the file with the changes that have not reached it applied.
// They are applied to the list's rows, not to a copy of the file: a change
// whose write found no memory is still shown.
void DatabaseDocument::ShowWithPending() {
    ShowIn(m_rows, m_file);
    for (const DatabaseChange &change : m_pending) {
        if (change.What == DatabaseChange::Remove) {
            if (const int row = RowOfLine(change.Line, change.Occurrence); row >= 0)
                m_rows->RemoveRecord(row);
        } else if (const std::optional<DatabaseRecord> record = RecordOfLine(change.Line)) {
            // A record put back before another one shows at the end until it is written.
            m_rows->AppendRecord(*record);
        }
    }
}

// The row of the occurrence-th line equal to line (counted from 0), or of the
// last one when there are fewer, as an edit of the file finds it; -1 for none.
int DatabaseDocument::RowOfLine(const QByteArray &line, int occurrence) const {
    int found = -1;
    int seen = 0;
    QByteArray made;
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (m_rows->LineLength(row) != line.size() || m_rows->LineView(row, &made) != line)
            continue;
        found = row;
        if (seen++ == occurrence)
            break;
    }
    return found;
}

std::optional<DatabaseRecord> DatabaseDocument::RecordOfLine(const QByteArray &line) const {
    const IndexedDatabase read = IndexDatabaseBytes("\xEF\xBB\xBF" + line, m_path);
    if (read.Index.Records.isEmpty())
        return std::nullopt;
    return RecordAt(read.Utf8Text(), read.Index.Records.first());
}

std::optional<QString> DatabaseDocument::TakeWriteNotice() {
    return std::exchange(m_writeNotice, std::nullopt);
}

QList<DatabaseRecord> DatabaseDocument::UnwrittenRecords() const {
    // A removal that has not reached the file either takes back an unwritten
    // addition of the same line; the lines left are what the file lacks.
    QList<QByteArray> lines;
    for (const DatabaseChange &change : m_pending)
        if (change.What != DatabaseChange::Remove)
            lines.append(change.Line);
        else if (const qsizetype at = lines.lastIndexOf(change.Line); at >= 0)
            lines.removeAt(at);
    QList<DatabaseRecord> records;
    for (const QByteArray &line : lines)
        if (const std::optional<DatabaseRecord> record = RecordOfLine(line))
            records.append(*record);
    return records;
}

void DatabaseDocument::DiscardUnwritten() {
    m_pending.clear();
    ShowWithPending();
}

Outcome DatabaseDocument::RefuseIfReadOnly() const {
    if (!m_readOnly)
        return {};
    return Outcome::Failed(WriteResult::ReadOnly, *m_readOnly);
}

Outcome DatabaseDocument::ReloadQuietly() {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        IndexedDatabase file = ReadWhole();
        if (!file.Result.ok())
            return file.Result;
        Show(std::move(file));
        return {};
    });
}

// Which of the rows with the same line each of these is, counted from the
// top: one walk down the list, counting each line seen in a hash of views.
QList<int> DatabaseDocument::Occurrences(const QList<int> &ascendingRows) const {
    QHash<QByteArrayView, int> seen;
    // The lines of records added since the file was read, which the views of seen show.
    std::list<QByteArray> made;
    QList<int> occurrences;
    occurrences.reserve(ascendingRows.size());
    for (int row = 0; occurrences.size() < ascendingRows.size(); ++row) {
        QByteArray line;
        const QByteArrayView view = m_rows->LineView(row, &line);
        int &count = seen[line.isNull() ? view : QByteArrayView(made.emplace_back(std::move(line)))];
        if (row == ascendingRows[occurrences.size()])
            occurrences.append(count);
        ++count;
    }
    return occurrences;
}

Outcome DatabaseDocument::AddRecords(const QList<DatabaseRecord> &records) {
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    if (const DatabaseSave checked = PrepareDatabaseSave(m_path, records); !checked.Result.ok())
        return checked.Result;
    for (const DatabaseRecord &record : records)
        m_pending.append(AppendChange(RecordLine(record)));
    return WriteOrShowPending();
}

Outcome DatabaseDocument::DeleteRows(const QList<int> &rows) {
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    QList<int> chosen;
    for (const int row : rows)
        if (row >= 0 && row < m_rows->rowCount())
            chosen.append(row);
    if (chosen.isEmpty())
        return {};
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    const QList<int> occurrences = Occurrences(chosen);
    // From the bottom up: a removal then never moves the place of the next one.
    for (qsizetype i = chosen.size() - 1; i >= 0; --i)
        m_pending.append(RemoveChange(m_rows->LineBytes(chosen[i]), occurrences[i]));
    return WriteOrShowPending();
}

// A change that does not reach the file stays in the list, to be written with
// the next one or at exit.
Outcome DatabaseDocument::WriteOrShowPending() {
    const Outcome written = NoMemoryIsAMessage(m_path, [&] { return WritePending(); });
    if (!written.ok())
        ShowWithPending();
    return written;
}

Outcome DatabaseDocument::WritePending() {
    if (m_pending.isEmpty())
        return {};
    QList<DatabaseChange> applied;
    const Outcome written = WriteChanges(m_pending, &applied);
    if (!written.ok())
        return written;
    m_pending.clear();
    ShowWithPending();
    QList<DatabaseChange> made;
    for (const DatabaseChange &change : applied)
        if (change.Applied)
            made.append(change);
    if (!made.isEmpty()) {
        m_undo.append({made, std::nullopt, std::nullopt, Describe(made)});
        m_redo.clear();
    }
    return {};
}

// One checked step under the lock that Varnok processes share. A large file
// is read and written on another thread while the window shows that it waits.
Outcome DatabaseDocument::Checked(const FileEdit &edit, EditedFile *done) {
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        const FileLock lock(m_lockFolder, m_path);
        const std::optional<FileState> now = StateOf(m_path);
        const Outcome written = ReadOffThreadWhenLarge(m_waiter, m_path, now ? now->Size : 0, [&] {
            return EditFileChecked(m_path, edit, m_versions, done);
        });
        if (written.Result == WriteResult::FileError && m_versions->KeepFailed())
            return Outcome::Failed(WriteResult::VersionNotKept, written.Reason);
        if (!written.ok())
            return written;
        if (!done->LateTail.isEmpty())
            return BringOver(done);
        return {};
    });
}

// Bytes that another program appended to the file in the instant before the
// rename went to the old file: they are appended to the new one.
Outcome DatabaseDocument::BringOver(EditedFile *done) {
    const QByteArray tail = done->LateTail;
    EditedFile again;
    const Outcome written = EditFileChecked(
        m_path,
        [&](const QByteArray &now, bool) -> FileEditResult {
            return {{}, now + tail};
        },
        m_versions, &again);
    if (!written.ok())
        return written;
    if (again.Wrote) {
        done->Written = std::move(again.Written);
        done->Wrote = true;
    }
    m_writeNotice =
        QStringLiteral("写入文件%1时，另一个程序同时向它追加了 %2 字节；这些字节已补写到文件末尾。")
            .arg(QuotedPath(m_path))
            .arg(tail.size());
    return {};
}

Outcome DatabaseDocument::WriteChanges(const QList<DatabaseChange> &changes, QList<DatabaseChange> *applied) {
    bool converted = false;
    TextEncoding from = TextEncoding::Utf8;
    QByteArray made;
    std::optional<DatabaseIndex> madeIndex;
    EditedFile done;
    const Outcome written = Checked(
        [&](const QByteArray &now, bool) -> FileEditResult {
            // The file as the list read it, most often: its index is there already.
            EditedDatabase edited =
                ApplyDatabaseChanges(now == m_file.Bytes ? m_file : IndexDatabaseBytes(now, m_path), changes);
            *applied = edited.Applied;
            converted = edited.Converted;
            from = edited.From;
            if (!edited.Changed)
                return {{}, std::nullopt};
            made = edited.Bytes;
            madeIndex = std::move(edited.Index);
            return {{}, std::move(edited.Bytes)};
        },
        &done);
    if (!written.ok())
        return written;
    if (converted && done.Wrote)
        m_writeNotice = QStringLiteral("文件%1原是 %2，现在以 UTF-8（带字节顺序标记）写入；原文件保存为一个"
                                       "历史版本（Ctrl+H 可以查看）。")
                            .arg(QuotedPath(m_path), LegacyName(from));
    // The bytes written are the ones the edit made (they share its array) unless
    // another program's late additions were brought over.
    const bool asMade = done.Wrote && done.Written.constData() == made.constData();
    Wrote(done, asMade ? std::move(madeIndex) : std::nullopt);
    return {};
}

// The list shows the file as this step left it; the pending changes, cleared
// by the caller when they were written, are shown on top. An index that the
// edit kept of the bytes it wrote spares reading them again.
void DatabaseDocument::Wrote(const EditedFile &done, std::optional<DatabaseIndex> index) {
    if (index) {
        m_file = IndexedDatabase();
        m_file.Bytes = done.Written;
        m_file.MarkLength = done.Written.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        m_file.Index = std::move(*index);
    } else {
        m_file = IndexDatabaseBytes(done.Wrote ? done.Written : done.Read, m_path);
    }
    m_file.State = done.Wrote ? StateOf(m_path) : std::optional<FileState>(done.ReadState);
    m_watcher->Watch(m_path, m_file.Bytes, m_file.State);
}

Outcome DatabaseDocument::Save(int *refusedRow) {
    *refusedRow = -1;
    if (m_readOnly || !m_loaded)
        return {};
    if (!m_pending.isEmpty())
        return WritePending();
    if (!m_seeded)
        return {};
    // The design's save at exit ends the seed record's line; nothing else of the file changes.
    EditedFile done;
    const QByteArray seed = "\xEF\xBB\xBF" + SeedRecordText().toUtf8();
    const Outcome ended = Checked(
        [&](const QByteArray &now, bool exists) -> FileEditResult {
            if (!exists || now != seed)
                return {{}, std::nullopt};
            return {{}, now + "\r\n"};
        },
        &done);
    if (ended.ok()) {
        m_seeded = false;
        Wrote(done);
        ShowWithPending();
    }
    return ended;
}

QList<KeptVersion> DatabaseDocument::Versions() const {
    return m_versions->Versions(m_path);
}

std::optional<QList<DatabaseRecord>> DatabaseDocument::VersionRecords(const KeptVersion &version,
                                                                      QString *reason) {
    const IndexedDatabase file = ReadIndexedDatabaseUtf8OrGb18030(version.Path);
    if (!file.Result.ok()) {
        if (reason)
            *reason = file.Result.Reason;
        return std::nullopt;
    }
    QList<DatabaseRecord> records;
    records.reserve(file.Index.Records.size());
    for (const LineSpan &span : file.Index.Records)
        records.append(RecordAt(file.Utf8Text(), span));
    return records;
}

std::optional<qsizetype> DatabaseDocument::VersionRecordCount(const KeptVersion &version) {
    if (version.Size > CountedVersionBytes)
        return std::nullopt;
    const std::optional<QList<DatabaseRecord>> records = VersionRecords(version);
    return records ? std::optional<qsizetype>(records->size()) : std::nullopt;
}

// Equal records are counted: a record the list holds twice and the version
// once is dropped once, at its later place in the list.
QList<DatabaseRecord> DatabaseDocument::RecordsNotIn(const KeptVersion &version) const {
    QHash<DatabaseRecord, qsizetype> kept;
    if (const std::optional<QList<DatabaseRecord>> records = VersionRecords(version)) {
        kept.reserve(records->size());
        for (const DatabaseRecord &record : *records)
            ++kept[record];
    }
    QList<DatabaseRecord> dropped;
    for (const DatabaseRecord &record : m_rows->Records()) {
        const auto left = kept.find(record);
        if (left != kept.end() && *left > 0)
            --*left;
        else
            dropped.append(record);
    }
    return dropped;
}

// The version's bytes become the file's as they are; the list then shows the file.
Outcome DatabaseDocument::WriteWhole(const KeptVersion &version) {
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    return NoMemoryIsAMessage(m_path, [&]() -> Outcome {
        QByteArray bytes;
        QString reason;
        const bool read = ReadOffThreadWhenLarge(m_waiter, version.Path, version.Size, [&] {
            return m_versions->ReadVersion(version, -1, &bytes, &reason);
        });
        if (!read)
            return Outcome::Failed(WriteResult::FileError, reason);
        EditedFile done;
        const Outcome written = Checked(
            [&](const QByteArray &now, bool exists) -> FileEditResult {
                if (exists && now == bytes)
                    return {{}, std::nullopt};
                return {{}, bytes};
            },
            &done);
        if (!written.ok())
            return written;
        // The whole file is what the user asked for: changes not written yet go with the rest.
        m_pending.clear();
        Wrote(done);
        ShowWithPending();
        return {};
    });
}

Outcome DatabaseDocument::Restore(const KeptVersion &version) {
    const Outcome restored = WriteWhole(version);
    if (!restored.ok())
        return restored;
    // What the restore replaced is the newest version now (unless the user let it go without one).
    const QList<KeptVersion> versions = Versions();
    if (!m_versions->KeepFailed() && !versions.isEmpty()) {
        m_undo.append({{}, versions.first(), version, QStringLiteral("恢复历史版本")});
        m_redo.clear();
    }
    return {};
}

QList<DatabaseChange> DatabaseDocument::Inverse(const QList<DatabaseChange> &applied) {
    QList<DatabaseChange> inverse;
    for (auto change = applied.crbegin(); change != applied.crend(); ++change) {
        DatabaseChange back;
        back.Line = change->Line;
        if (change->What == DatabaseChange::Remove) {
            back.What = DatabaseChange::InsertBefore;
            back.Before = change->Followed;
            back.LineEnd = change->LineEnd;
        } else {
            // The last equal record: the one this change added, unless another came after it.
            back.What = DatabaseChange::Remove;
            back.Occurrence = -1;
        }
        inverse.append(back);
    }
    return inverse;
}

std::optional<DatabaseDocument::Step> DatabaseDocument::NextUndo() const {
    if (m_undo.isEmpty())
        return std::nullopt;
    const Done &last = m_undo.last();
    return Step{last.What, last.Before.has_value(), last.Before};
}

std::optional<DatabaseDocument::Step> DatabaseDocument::NextRedo() const {
    if (m_redo.isEmpty())
        return std::nullopt;
    const Done &last = m_redo.last();
    return Step{last.What, last.After.has_value(), last.After};
}

Outcome DatabaseDocument::Undo() {
    if (m_undo.isEmpty())
        return Outcome::Failed(WriteResult::NoSuchRecord,
                               QStringLiteral("物品数据库%1没有可以撤销的改动。").arg(QuotedPath(m_path)));
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    Done step = m_undo.last();
    if (step.Before) {
        const Outcome written = WriteWhole(*step.Before);
        if (!written.ok())
            return written;
        // The content the undo replaced is kept too: the redo writes the restored version again.
    } else {
        QList<DatabaseChange> applied;
        const Outcome written = WriteChanges(Inverse(step.Changes), &applied);
        if (!written.ok())
            return written;
        ShowWithPending();
    }
    m_undo.removeLast();
    m_redo.append(step);
    return {};
}

Outcome DatabaseDocument::Redo() {
    if (m_redo.isEmpty())
        return Outcome::Failed(WriteResult::NoSuchRecord,
                               QStringLiteral("物品数据库%1没有可以重做的改动。").arg(QuotedPath(m_path)));
    if (const Outcome refused = RefuseIfReadOnly(); !refused.ok())
        return refused;
    Done step = m_redo.last();
    if (step.After) {
        const Outcome written = WriteWhole(*step.After);
        if (!written.ok())
            return written;
    } else {
        QList<DatabaseChange> again;
        for (DatabaseChange change : step.Changes) {
            change.Followed.reset();
            change.Applied = false;
            again.append(change);
        }
        QList<DatabaseChange> applied;
        const Outcome written = WriteChanges(again, &applied);
        if (!written.ok())
            return written;
        ShowWithPending();
        step.Changes.clear();
        for (const DatabaseChange &change : applied)
            if (change.Applied)
                step.Changes.append(change);
    }
    m_redo.removeLast();
    m_undo.append(step);
    return {};
}

} // namespace varnok
