// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/databaseedit.h"

namespace varnok {

namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF");

// The text being edited: the file's bytes in UTF-8 and the index of its lines.
// A change keeps the index up to date where it cannot change how any other
// line reads (see ReadByCrLf); otherwise the index is made anew before the next
// change looks for a line in it.
struct Text {
    QByteArray Bytes;
    qsizetype Mark = 0;
    DatabaseIndex Index;
    // Index is the index of the text as it is now. A change that keeps it
    // keeps Records, LastLineOpen and SkippedLines; the other parts are right
    // only while there is no skipped line and every byte is UTF-8.
    bool Indexed = true;
    bool ValidUtf8 = true;

    QByteArrayView After() const { return QByteArrayView(Bytes).sliced(Mark); }
    QByteArrayView LineOf(const LineSpan &span) const { return After().sliced(span.Start, span.Length); }
    void Reindex() {
        Index = IndexDatabaseUtf8(After());
        Indexed = true;
    }
};

// True when the text is read by CR LF (see IndexDatabaseUtf8): it has a CR LF,
// or no LF at all. Where a line of such a text ends then depends only on that
// line's own bytes and, for a line that begins with an LF, on the line end
// before it. Whole lines can then be taken out or put in without another
// line reading differently, as long as no line that begins with an LF comes
// to follow another line end.
bool ReadByCrLf(QByteArrayView text) {
    return text.contains("\r\n") || !text.contains('\n');
}

bool BeginsWithLf(QByteArrayView text, qsizetype at) {
    return at < text.size() && text[at] == '\n';
}

// Moves the places of the records from the first one on by delta bytes.
void MoveRecords(QList<LineSpan> &records, qsizetype first, qsizetype delta) {
    for (qsizetype i = first; i < records.size(); ++i)
        records[i].Start = qint32(records[i].Start + delta);
}

QList<qsizetype> LinesEqualTo(const Text &text, QByteArrayView line) {
    QList<qsizetype> found;
    for (qsizetype i = 0; i < text.Index.Records.size(); ++i)
        if (text.Index.Records[i].Length == line.size() && text.LineOf(text.Index.Records[i]) == line)
            found.append(i);
    return found;
}

// Puts lines (ending in a line end) at a line's start, before the record
// numbered record and after the ones before it. The index is kept where the
// lines read as they do on their own, are all ended, hold no skipped line, and
// do not change how the line after them reads.
void InsertLines(Text &text, qsizetype at, qsizetype record, const QByteArray &lines) {
    const bool local = text.Indexed && ReadByCrLf(text.After()) && !BeginsWithLf(text.After(), at) &&
                       !lines.startsWith('\n') && lines.contains("\r\n");
    text.Bytes.insert(text.Mark + at, lines);
    // With a CR LF in them, the lines on their own are read by CR LF too.
    DatabaseIndex own = IndexDatabaseUtf8CheckingLines(lines);
    text.ValidUtf8 = text.ValidUtf8 && own.BadLines.isEmpty();
    if (!local || own.LastLineOpen || own.SkippedLines > 0) {
        text.Indexed = false;
        return;
    }
    MoveRecords(text.Index.Records, record, lines.size());
    MoveRecords(own.Records, 0, at);
    text.Index.Records.insert(record, own.Records.size(), LineSpan());
    std::copy(own.Records.cbegin(), own.Records.cend(), text.Index.Records.begin() + record);
}

// A last line without a line end gets one first, so that the new line stands on its own.
void AppendLine(Text &text, const QByteArray &line) {
    const QByteArray end = LineEndOf(text.After());
    if (text.Index.LastLineOpen) {
        // Read by CR LF, the open line is the same line with the CR LF after it.
        QList<LineSpan> &records = text.Index.Records;
        const qsizetype size = text.After().size();
        if (!ReadByCrLf(text.After()))
            text.Indexed = false;
        else if (!records.isEmpty() && records.last().EndLength == 0 &&
                 records.last().Start + qsizetype(records.last().Length) == size)
            records.last().EndLength = quint32(end.size());
        text.Index.LastLineOpen = false;
        text.Bytes += end;
    }
    InsertLines(text, text.After().size(), text.Index.Records.size(), line + end);
}

bool Remove(Text &text, DatabaseChange &change) {
    const QList<qsizetype> found = LinesEqualTo(text, change.Line);
    if (found.isEmpty())
        return false;
    const qsizetype at =
        change.Occurrence >= 0 && change.Occurrence < found.size() ? found[change.Occurrence] : found.last();
    const LineSpan span = text.Index.Records[at];
    if (at + 1 < text.Index.Records.size())
        change.Followed = text.LineOf(text.Index.Records[at + 1]).toByteArray();
    else
        change.Followed.reset();
    change.LineEnd = text.After().sliced(span.Start + span.Length, span.EndLength).toByteArray();
    const qsizetype length = span.Length + span.EndLength;
    const bool readByCrLf = ReadByCrLf(text.After());
    const bool nextAsBefore = !BeginsWithLf(text.After(), span.Start + length);
    text.Bytes.remove(text.Mark + span.Start, length);
    if (!readByCrLf || !nextAsBefore || !ReadByCrLf(text.After())) {
        text.Indexed = false;
        return true;
    }
    text.Index.Records.removeAt(at);
    MoveRecords(text.Index.Records, at, -length);
    if (span.Start == text.After().size())
        text.Index.LastLineOpen = false;
    return true;
}

void InsertBefore(Text &text, const DatabaseChange &change) {
    const QList<qsizetype> found = change.Before ? LinesEqualTo(text, *change.Before) : QList<qsizetype>();
    if (found.isEmpty()) {
        AppendLine(text, change.Line);
        return;
    }
    const LineSpan span = text.Index.Records[found.first()];
    // A line put back ends as it ended before: a bare LF stays a bare LF.
    const QByteArray end = change.LineEnd.isEmpty() ? LineEndOf(text.After()) : change.LineEnd;
    InsertLines(text, span.Start, found.first(), change.Line + end);
}

} // namespace

QByteArray RecordLine(const DatabaseRecord &record) {
    return (record.Name + u'|' + record.SizeCode + u'|' + record.Description + u'|' + record.ItemText)
        .toUtf8();
}

QByteArray LineEndOf(QByteArrayView utf8Text) {
    if (utf8Text.contains("\r\n") || !utf8Text.contains('\n'))
        return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\n");
}

EditedDatabase ApplyDatabaseChanges(const QByteArray &fileBytes, const QList<DatabaseChange> &changes) {
    return ApplyDatabaseChanges(IndexDatabaseBytes(fileBytes, QString()), changes);
}

EditedDatabase ApplyDatabaseChanges(const IndexedDatabase &file, const QList<DatabaseChange> &changes) {
    EditedDatabase edited;
    edited.From = file.Encoding;
    edited.Converted = file.Encoding != TextEncoding::Utf8;
    Text text;
    if (edited.Converted) {
        text.Bytes = Utf8Mark + file.Converted;
        text.Mark = Utf8Mark.size();
        text.Index = file.Index;
        text.ValidUtf8 = QByteArrayView(file.Converted).isValidUtf8();
    } else if (file.Bytes.isEmpty()) {
        // An empty file has no encoding of its own: it gets the mark the design writes.
        text.Bytes = Utf8Mark;
        text.Mark = Utf8Mark.size();
    } else {
        text.Bytes = file.Bytes;
        text.Mark = file.MarkLength;
        text.Index = file.Index;
        // A UTF-8 file with bytes that are no UTF-8 has the lines that hold them named.
        text.ValidUtf8 = file.Index.BadLines.isEmpty();
    }
    for (const DatabaseChange &asked : changes) {
        DatabaseChange change = asked;
        if (!text.Indexed)
            text.Reindex();
        switch (change.What) {
        case DatabaseChange::Append:
            AppendLine(text, change.Line);
            change.Applied = true;
            break;
        case DatabaseChange::Remove:
            change.Applied = Remove(text, change);
            break;
        case DatabaseChange::InsertBefore:
            InsertBefore(text, change);
            change.Applied = true;
            break;
        }
        edited.Changed = edited.Changed || change.Applied;
        edited.Applied.append(change);
    }
    // The bytes are read again as UTF-8, with the mark only where they begin with one.
    if (text.Indexed && text.ValidUtf8 && text.Index.SkippedLines == 0 &&
        text.Bytes.startsWith(Utf8Mark) == (text.Mark == Utf8Mark.size()))
        edited.Index = std::move(text.Index);
    edited.Bytes = std::move(text.Bytes);
    return edited;
}

} // namespace varnok
