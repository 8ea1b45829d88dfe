// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"
#include "core/wholefile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace varnok {

// One line of database.txt: four text fields kept exactly as read or entered.
struct DatabaseRecord {
    QString Name;
    QString SizeCode;
    QString Description;
    QString ItemText;
    friend bool operator==(const DatabaseRecord &, const DatabaseRecord &) = default;
};
// For sets and counts of records, which tell equal records apart from others at once.
size_t qHash(const DatabaseRecord &record, size_t seed = 0);

// The text that a missing database.txt is created with (no line break after it).
QString SeedRecordText();

// What a read of database.txt found: the records, and the lines that hold
// text but are not records (numbered from 1 in the text's own lines).
struct DatabaseParse {
    QList<DatabaseRecord> Records;
    int SkippedLines = 0;
    int FirstSkippedLine = 0;
};

// Records from the whole text of database.txt: lines end in CR LF, fields are
// separated by "|"; a line without exactly four fields is skipped, and an
// empty one is no line of text. A text without any CR LF, as editors that end
// lines in LF save it, is split at LF when that finds more records.
DatabaseParse ParseDatabaseText(const QString &dbText);
QList<DatabaseRecord> ParseDatabase(const QString &dbText);

// The notice that lines of the file are no records and will not be written back;
// the file as read is kept as a version before the first write.
QString SkippedLinesNotice(const QString &path, const DatabaseParse &parse);

// The whole text of database.txt for the records: each line ends in CR LF.
QString SerializeDatabase(const QList<DatabaseRecord> &records);

// False when a field cannot be stored in the file format: it holds "|" or
// CR LF, or it is not valid Unicode text. A lone CR or LF stays inside its
// field: every save ends each line in CR LF, so a saved file is never read as
// split at LF. *problem names the cause.
bool FieldFitsDatabase(const QString &field, QString *problem = nullptr);
bool RecordFitsDatabase(const DatabaseRecord &record, QString *problem = nullptr);

// Reads the file whole as UTF-8, one leading byte-order mark dropped.
// Fails, with *reason naming the file and the cause, when the file cannot be
// read or is not valid UTF-8: a damaged file is never taken as an empty one.
bool ReadDatabaseFile(const QString &path, QString *text, QString *reason = nullptr);

// Which encodings a read of database.txt takes. Varnok writes UTF-8; a
// database shared between players is often in GB18030, the legacy Chinese
// encoding, whose bytes are seldom valid UTF-8.
// A byte-order mark decides (UTF-8, UTF-16 LE or BE, GB18030). Without one the
// text is UTF-8, and GB18030 only when it decodes wholly as GB18030 and its
// bytes that are no UTF-8 outnumber its valid multi-byte UTF-8 sequences: one
// stray byte in a UTF-8 file never turns the whole file into another
// encoding. (GB18030 text holds valid two-byte UTF-8 sequences by chance: "说"
// is CB B5. Asking for none at all would read most GB18030 files as UTF-8.)
enum class DatabaseEncodings {
    Utf8Only,      // anything else fails with NotUtf8
    Utf8OrGb18030, // as above; a UTF-8 file with bytes that are no UTF-8 is read, those bytes marked
};

// True when the bytes' valid UTF-8 sequences of two or more bytes outnumber
// their bytes that are no UTF-8.
bool MostlyUtf8(QByteArrayView bytes);

// The text of bytes in GB18030, one leading byte-order mark dropped; nothing
// when they are not valid GB18030, or when this system cannot decode it.
std::optional<QString> DecodeGb18030(QByteArrayView bytes);

// The file as read: its bytes, the encoding they were found in, and its text.
struct DatabaseFile {
    Outcome Result;
    QByteArray Bytes;
    QString Text;
    TextEncoding Encoding = TextEncoding::Utf8;
    qsizetype MarkLength = 0; // the byte-order mark's length at the start of Bytes
    bool ValidUtf8 = true;    // a UTF-8 file: all its bytes are UTF-8
};
DatabaseFile ReadDatabase(const QString &path, DatabaseEncodings taken = DatabaseEncodings::Utf8Only);
// The same checks, the bytes only: for a UTF-8 file Text stays empty. For a
// reader that keeps the text in UTF-8 and decodes only the parts it shows.
// A file in a legacy encoding comes with its Text, since its bytes are no UTF-8.
DatabaseFile ReadDatabaseBytes(const QString &path, DatabaseEncodings taken = DatabaseEncodings::Utf8Only);
// The same for bytes already read from path.
DatabaseFile DecodeDatabaseBytes(QByteArray bytes, const QString &path,
                                 DatabaseEncodings taken = DatabaseEncodings::Utf8Only);

// The checked text of a save: every field must fit the file format; the first
// record that does not is named by its index (-1 when all fit).
struct DatabaseSave {
    Outcome Result;
    int RefusedRecord = -1;
    QString Text;
};
DatabaseSave PrepareDatabaseSave(const QString &path, const QList<DatabaseRecord> &records);

// Writes the byte-order mark and the text in UTF-8 as the file's whole content,
// replacing the file in one rename.
bool WriteDatabaseFile(const QString &path, const QString &text, QString *reason = nullptr);
// The same, telling the observer (a version store) right before and after the replace.
bool WriteDatabaseFile(const QString &path, const QString &text, QString *reason, ReplaceObserver *observer);

// Creates the file holding the seed record when nothing exists at path.
// An existing file is never touched.
bool SeedDatabaseFile(const QString &path, QString *reason = nullptr);

// Checks every record, then writes them all; refuses (and writes nothing)
// when some record would not read back the same.
bool SaveDatabaseFile(const QString &path, const QList<DatabaseRecord> &records, QString *reason = nullptr);
bool SaveDatabaseFile(const QString &path, const QList<DatabaseRecord> &records, QString *reason,
                      ReplaceObserver *observer);

} // namespace varnok
