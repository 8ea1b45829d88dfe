// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/databaseindex.h"
#include "core/itemdatabase.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace varnok {

// One change of database.txt, made to the file's bytes as they are when it is
// written: only the record's own line is touched, every other byte stays.
// Records are found by the exact bytes of their line (in UTF-8), so a line
// that holds bytes that are no UTF-8 is found as it is.
struct DatabaseChange {
    enum Kind {
        Append,       // Line goes at the end, on a line of its own
        Remove,       // the Occurrence-th line equal to Line goes (the last one when there are fewer, or -1)
        InsertBefore, // Line goes right before the first line equal to Before, or at the end
    } What = Append;
    QByteArray Line; // the record's line without its line end
    int Occurrence = -1;
    std::optional<QByteArray> Before;
    // A removal as made: the line that followed the removed one and the
    // removed line's own line end, for its undo; an insertion puts LineEnd
    // after its line when it is set.
    std::optional<QByteArray> Followed;
    QByteArray LineEnd;
    bool Applied = false; // false when the file held no line to remove
};

inline DatabaseChange AppendChange(const QByteArray &line) {
    DatabaseChange change;
    change.Line = line;
    return change;
}

inline DatabaseChange RemoveChange(const QByteArray &line, int occurrence) {
    DatabaseChange change;
    change.What = DatabaseChange::Remove;
    change.Line = line;
    change.Occurrence = occurrence;
    return change;
}

// The record's line in UTF-8, without a line end.
QByteArray RecordLine(const DatabaseRecord &record);

// The line end a new line of the text takes: LF for a text that has LF line
// ends and no CR LF, CR LF otherwise (as every save of the design writes).
QByteArray LineEndOf(QByteArrayView utf8Text);

// The file's bytes after the changes, each applied to what the ones before
// left; *applied gets the changes as made (Applied, Followed). A file in a
// legacy encoding (GB18030, UTF-16) becomes UTF-8 with a byte-order mark.
struct EditedDatabase {
    QByteArray Bytes;
    bool Changed = false;   // false when no change found anything to do
    bool Converted = false; // the file was in a legacy encoding
    TextEncoding From = TextEncoding::Utf8;
    QList<DatabaseChange> Applied;
    // The index of Bytes as IndexDatabaseBytes finds it, where the changes
    // kept it: Bytes are then UTF-8 through and through, with no skipped line.
    std::optional<DatabaseIndex> Index;
};
EditedDatabase ApplyDatabaseChanges(const QByteArray &fileBytes, const QList<DatabaseChange> &changes);

// The same over a text already decoded and indexed.
EditedDatabase ApplyDatabaseChanges(const IndexedDatabase &file, const QList<DatabaseChange> &changes);

} // namespace varnok
