#pragma once

#include <QList>
#include <QString>

namespace varnok {

// One line of database.txt: four text fields kept exactly as read or entered.
struct DatabaseRecord {
    QString Name;
    QString SizeCode;
    QString Description;
    QString ItemText;
    friend bool operator==(const DatabaseRecord &, const DatabaseRecord &) = default;
};

// The text that a missing database.txt is created with (no line break after it).
QString SeedRecordText();

// Records from the whole text of database.txt: lines end in CR LF, fields are
// separated by "|"; a line without exactly four fields is skipped.
QList<DatabaseRecord> ParseDatabase(const QString &dbText);

// The whole text of database.txt for the records: each line ends in CR LF.
QString SerializeDatabase(const QList<DatabaseRecord> &records);

// False when a field cannot be stored in the file format: it holds "|" or
// CR LF, or it is not valid Unicode text. *problem names the cause.
bool FieldFitsDatabase(const QString &field, QString *problem = nullptr);
bool RecordFitsDatabase(const DatabaseRecord &record, QString *problem = nullptr);

// Reads the file whole as UTF-8, one leading byte-order mark dropped.
// Fails, with *reason naming the file and the cause, when the file cannot be
// read or is not valid UTF-8: a damaged file is never taken as an empty one.
bool ReadDatabaseFile(const QString &path, QString *text, QString *reason = nullptr);

// Writes the byte-order mark and the text in UTF-8 as the file's whole content,
// replacing the file in one rename.
bool WriteDatabaseFile(const QString &path, const QString &text, QString *reason = nullptr);

// Creates the file holding the seed record when nothing exists at path.
// An existing file is never touched.
bool SeedDatabaseFile(const QString &path, QString *reason = nullptr);

// Checks every record, then writes them all; refuses (and writes nothing)
// when some record would not read back the same.
bool SaveDatabaseFile(const QString &path, const QList<DatabaseRecord> &records, QString *reason = nullptr);

} // namespace varnok
