// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

namespace varnok {

Q_NAMESPACE

// What the reader finds in a stash file's bytes.
enum class ScanOutcome { Ok, BadMagic, FirstRecordMisplaced, CountMismatch };
Q_ENUM_NS(ScanOutcome)

// What every operation that changes a file returns; the database file uses the same values.
enum class WriteResult {
    Done,
    NoPath,              // reset with an empty path: nothing happens
    Missing,             // no ordinary file at the path
    OddLength,           // item text of odd length: nothing happens
    NegativeCount,       // fewer than zero copies asked for
    EmptyItem,           // copies of an empty item text would raise the count without records
    TextTooLong,         // item text longer than MaxItemTextLength characters
    NotHex,              // a character pair of the item text is not two hexadecimal digits
    BadPlacement,        // start cell outside 0-9, or a width or height below 1
    NotStashFile,        // shorter than 4 bytes or not beginning with "JM"
    StoredCountTooLarge, // the header already holds a count above MaxStashCount
    CountOverflow,       // the new count would pass MaxStashCount
    RowByteOverflow,     // byte +6 of some copy would pass 255
    StrayBytes,          // the header counts no items but bytes follow it: copies would land behind them
    FileError,           // the file could not be read, written or replaced
    ChangedOnDisk,       // the file's bytes are no longer those its caller read
    NotReadable,         // the file does not read as a well-formed stash
    NoSuchRecord,        // no record of the file has the given first and last position
    RemovalBreaksFile,   // without the record the file would not read back as the other records
    NotStashToClear,     // clearing would wipe a file that has content and does not begin with "JM"
    CopiesNotRecords,    // the reader would not find the copies as exactly n new records
    NotUtf8,             // a database file that is not valid UTF-8 text
    UnknownEncoding,     // a database file that is neither valid UTF-8 nor valid GB18030 text
    FieldNotStorable,    // a database field that the file cannot hold
    VersionNotKept,      // the content a write would replace could not be kept, so nothing was written
    ReadOnly,            // the file may not be written in this session
    CountAlreadyRight,   // the header's count already equals the records found: nothing to repair
    NoRecordsToCount,    // no record was found, so no count could be put right
    DoesNotFit,          // the copies of several items asked for do not all fit into the grid
    NoItemTaken,         // every one of several items was refused: nothing to append
};
Q_ENUM_NS(WriteResult)

// Why a share line found in a text was not taken.
enum class ShareProblem {
    Incomplete,       // the line breaks off before its checksum, or holds a character no line has
    UnknownVersion,   // a format version this program does not know
    ChecksumWrong,    // the line was changed on the way
    FieldNotStorable, // a field that the database cannot hold (or no valid text)
    NotAnItem,        // the item text is not the text of an item record
};
Q_ENUM_NS(ShareProblem)

// The encoding in which a text file was found.
enum class TextEncoding { Utf8, Gb18030, Utf16Le, Utf16Be };
Q_ENUM_NS(TextEncoding)

// The one shape of a result that can fail: the value and, for a failure, a
// reason that names the file and the cause, ready to be shown.
struct Outcome {
    WriteResult Result = WriteResult::Done;
    QString Reason;

    bool ok() const { return Result == WriteResult::Done; }
    static Outcome Failed(WriteResult result, const QString &reason) { return Outcome{result, reason}; }
};

// For the out-parameter form: gives *reason (when asked for) the text, and false.
inline bool Fail(QString *reason, const QString &text) {
    if (reason)
        *reason = text;
    return false;
}

// Hands the outcome to the older out-parameter form and returns its value.
inline WriteResult Report(const Outcome &outcome, QString *reason) {
    if (reason && !outcome.ok())
        *reason = outcome.Reason;
    return outcome.Result;
}

} // namespace varnok
