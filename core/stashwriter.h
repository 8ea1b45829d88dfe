#pragma once

#include <QString>

namespace varnok {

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
};

inline constexpr int MaxItemTextLength = 32767;

// Replaces the file at path with the empty item list "JM" 00 00.
// The new content replaces the old in one rename: a failure leaves the old file whole.
// On any result but Done, *reason (when given) gets a text naming the file and the cause.
WriteResult ResetStash(const QString &path, QString *reason = nullptr);

// Appends n copies of itemText at successive cells from (startX, startY) and
// raises the header count by n. Every limit is checked before anything is
// written; the whole new file replaces the old one in one rename.
WriteResult AppendCopies(const QString &path, const QString &itemText, int n, int itemW, int itemH,
                         int startX, int startY, QString *reason = nullptr);

} // namespace varnok
