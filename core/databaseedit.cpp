// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/databaseedit.h"

namespace varnok {

namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF");

// The text being edited: the file's bytes in UTF-8 and the index of its lines.
struct Text {
    QByteArray Bytes;
    qsizetype Mark = 0;
    DatabaseIndex Index;

    QByteArrayView After() const { return QByteArrayView(Bytes).sliced(Mark); }
    QByteArrayView LineOf(const LineSpan &span) const { return After().sliced(span.Start, span.Length); }
    void Reindex() { Index = IndexDatabaseUtf8(After()); }
};

QList<qsizetype> LinesEqualTo(const Text &text, QByteArrayView line) {
    QList<qsizetype> found;
    for (qsizetype i = 0; i < text.Index.Records.size(); ++i)
        if (text.Index.Records[i].Length == line.size() && text.LineOf(text.Index.Records[i]) == line)
            found.append(i);
    return found;
}

// A last line without a line end gets one first, so that the new line stands on its own.
void AppendLine(Text &text, const QByteArray &line) {
    const QByteArray end = LineEndOf(text.After());
    if (text.Index.LastLineOpen)
        text.Bytes += end;
    text.Bytes += line;
    text.Bytes += end;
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
    text.Bytes.remove(text.Mark + span.Start, span.Length + span.EndLength);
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
    text.Bytes.insert(text.Mark + span.Start, change.Line + end);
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
    } else if (file.Bytes.isEmpty()) {
        // An empty file has no encoding of its own: it gets the mark the design writes.
        text.Bytes = Utf8Mark;
        text.Mark = Utf8Mark.size();
    } else {
        text.Bytes = file.Bytes;
        text.Mark = file.MarkLength;
        text.Index = file.Index;
    }
    for (qsizetype i = 0; i < changes.size(); ++i) {
        DatabaseChange change = changes[i];
        if (i > 0)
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
    edited.Bytes = std::move(text.Bytes);
    return edited;
}

} // namespace varnok
