// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/fileat.h"
#include "core/itemdatabase.h"
#include "core/results.h"
#include "core/wholefile.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <QStringView>

#include <limits>
#include <optional>

namespace varnok {

// Where one database record stands in the text of database.txt: its line,
// without the line end, and the length of the line end that follows it (2 for
// CR LF, 1 for a bare LF, 0 for a last line without one).
// A text read is at most MaxReadBytes (a GB18030 one half as much again in
// UTF-8), so 32 bits hold every place: a list of tens of millions of records
// then keeps 8 bytes a record, not 24.
struct LineSpan {
    qint32 Start = 0;
    quint32 Length : 30 = 0;
    quint32 EndLength : 2 = 0;
};
static_assert(MaxReadBytes * 3 / 2 < (qint64(1) << 30));
static_assert(sizeof(LineSpan) == 8);

// The lines of the text that are records, in order, and the count of lines
// that hold text but are no records (numbered from 1 in the text's own lines).
struct DatabaseIndex {
    QList<LineSpan> Records;
    int SkippedLines = 0;
    int FirstSkippedLine = 0;
    // The lines (numbered from 1) that hold bytes that are no UTF-8; only
    // looked for in a UTF-8 text that is not valid as a whole.
    QList<int> BadLines;
    // The text's last line has text and no line end: a line added after it needs one first.
    bool LastLineOpen = false;
};

// Finds the records of the whole text of database.txt: lines end in CR LF,
// fields are separated by "|"; a line without exactly four fields is skipped,
// and an empty one is no line of text. A bare LF right after a record's item
// text (hexadecimal digits, at least one) ends that record too: a line added
// with a tool that ends lines in LF is read as the record it holds. Elsewhere a
// bare LF stays a character of its field. A text without any CR LF, as editors
// that end lines in LF save it, is split at LF when that finds more records.
// Nothing of the text is copied, so a list over a large database holds the
// text once and makes a record's fields only when asked.
DatabaseIndex IndexDatabase(QStringView dbText);
// The same over the text in UTF-8, without the byte-order mark: "|", CR and LF
// are one byte each there, and the places are counted in bytes. The text then
// takes a byte for most characters, not two.
DatabaseIndex IndexDatabaseUtf8(QByteArrayView utf8Text);
// The same, also naming the lines that are not valid UTF-8 (BadLines).
DatabaseIndex IndexDatabaseUtf8CheckingLines(QByteArrayView utf8Text);

// database.txt as a list shows it: read and checked as ReadDatabaseBytes does,
// and its records found by IndexDatabaseUtf8 in the text after the byte-order mark.
struct IndexedDatabase {
    Outcome Result;
    QByteArray Bytes;                           // the whole file as read
    qsizetype MarkLength = 0;                   // the byte-order mark's length at the start of Bytes
    TextEncoding Encoding = TextEncoding::Utf8; // what the bytes were found to be
    QByteArray Converted;                       // legacy encodings only: the text after the mark in UTF-8
    DatabaseIndex Index;                        // places counted in Utf8Text()
    std::optional<FileState> State;             // the file when its reading began
    qint64 ReadBeganNs = 0;                     // the system's clock then

    // The text after the mark in UTF-8: for a UTF-8 file the rest of Bytes,
    // which is not copied; for a file in a legacy encoding the converted text.
    QByteArrayView Utf8Text() const {
        return Encoding == TextEncoding::Utf8 ? QByteArrayView(Bytes).sliced(MarkLength)
                                              : QByteArrayView(Converted);
    }
};
// Needs nothing but the path: it may run on a thread of its own while the
// window is built. Takes UTF-8 only: a file in another encoding fails with NotUtf8.
IndexedDatabase ReadIndexedDatabase(const QString &path);
// The same, for a read that began at readBeganNs on the system's clock: how
// long the file had been unchanged then is what StillAsRead weighs.
IndexedDatabase ReadIndexedDatabaseBeganAt(const QString &path, qint64 readBeganNs);
// The same, taking the encoding as ReadDatabaseBytes does with
// DatabaseEncodings::Utf8OrGb18030 (Encoding tells which): lines of a UTF-8 file that
// are no UTF-8 are named in Index.BadLines. A valid UTF-8 file costs what it
// costs ReadIndexedDatabase.
IndexedDatabase ReadIndexedDatabaseUtf8OrGb18030(const QString &path);
// The same for bytes already read (path names them in messages); State stays empty.
IndexedDatabase IndexDatabaseBytes(QByteArray bytes, const QString &path);
// True when database, read earlier, is what the file at path holds now: it
// was read without failing, the file is the same inode with the same size and
// times, and it had not changed for a while when its reading began. A file
// system stamps changes in ticks of its clock (up to seconds on some), so a
// file written just before the read could change again within the same tick
// without its times showing it; such a file is not taken as unchanged.
bool StillAsRead(const IndexedDatabase &database, const QString &path);

// The four fields of the record on a line that the index found.
DatabaseRecord RecordAt(QStringView dbText, LineSpan span);
DatabaseRecord RecordAt(QByteArrayView utf8Text, LineSpan span);

// One field (0 name, 1 size code, 2 description, 3 item text) of that record.
QString FieldAt(QStringView dbText, LineSpan span, int field);
QString FieldAt(QByteArrayView utf8Text, LineSpan span, int field);
// The starts of the four fields, for a list that shows a line of megabytes: at
// most maxBytes of each, cut at a character's start and then ended with "…".
QStringList FieldStartsAt(QByteArrayView utf8Text, LineSpan span, qsizetype maxBytes);

} // namespace varnok
