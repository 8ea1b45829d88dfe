#include "document/databasedocument.h"

#include "core/wholefile.h"
#include "document/databasemodel.h"

#include <system_error>

namespace varnok {

DatabaseDocument::DatabaseDocument(const QString &path, VersionStore *versions, QObject *parent)
    : QObject(parent), m_path(path), m_versions(versions), m_rows(new DatabaseModel(this)) {
    // Reading a large database takes about as long as making the window's
    // controls: on a second core both are done at once.
    try {
        m_early = std::async(std::launch::async, ReadIndexedDatabase, m_path);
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
        IndexedDatabase early = m_early.get();
        if (StillAsRead(early, m_path))
            return early;
    }
    return ReadIndexedDatabase(m_path);
}

Outcome DatabaseDocument::Load() {
    IndexedDatabase file = ReadNow();
    if (!file.Result.ok())
        return file.Result;
    // The list keeps the file's UTF-8 bytes, checked to be valid, and the
    // place of each record in them: a byte for most characters where decoded
    // text takes two, and nothing is decoded before it is shown or used.
    QByteArray utf8 = std::move(file.Bytes);
    m_skippedNotice.reset();
    if (file.Index.SkippedLines > 0) {
        DatabaseParse skipped;
        skipped.SkippedLines = file.Index.SkippedLines;
        skipped.FirstSkippedLine = file.Index.FirstSkippedLine;
        m_skippedNotice = varnok::SkippedLinesNotice(m_path, skipped);
        m_droppedLinesBackup = utf8;
    }
    utf8.remove(0, file.MarkLength);
    m_rows->SetUtf8Text(utf8, std::move(file.Index.Records));
    m_loaded = true;
    return {};
}

void DatabaseDocument::AddRecord(const DatabaseRecord &record) {
    m_rows->AppendRecord(record);
}

void DatabaseDocument::DeleteRow(int row) {
    m_rows->RemoveRecord(row);
}

Outcome DatabaseDocument::Save(int *refusedRow) {
    const DatabaseSave save = PrepareDatabaseSave(m_path, m_rows->Records());
    *refusedRow = save.RefusedRecord;
    if (!save.Result.ok())
        return save.Result;
    QString reason;
    if (!m_droppedLinesBackup.isNull() &&
        !ReplaceWholeFile(DatabaseBackupPath(m_path), m_droppedLinesBackup, &reason))
        return Outcome::Failed(WriteResult::FileError, reason);
    m_droppedLinesBackup = QByteArray();
    if (!WriteDatabaseFile(m_path, save.Text, &reason, m_versions))
        return Outcome::Failed(WriteResult::FileError, reason);
    return {};
}

QList<KeptVersion> DatabaseDocument::Versions() const {
    return m_versions->Versions(m_path);
}

std::optional<QList<DatabaseRecord>> DatabaseDocument::VersionRecords(const KeptVersion &version,
                                                                      QString *reason) {
    const DatabaseFile file = ReadDatabase(version.Path);
    if (!file.Result.ok()) {
        if (reason)
            *reason = file.Result.Reason;
        return std::nullopt;
    }
    return ParseDatabaseText(file.Text).Records;
}

void DatabaseDocument::ReplaceRecords(const QList<DatabaseRecord> &records) {
    m_rows->SetRecords(records);
}

} // namespace varnok
