// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/databaseedit.h"

#include <QRandomGenerator>
#include <QTest>

using namespace varnok;

Q_DECLARE_METATYPE(QList<varnok::DatabaseChange>)

namespace {

DatabaseChange InsertChange(const QByteArray &line, const std::optional<QByteArray> &before,
                            const QByteArray &lineEnd = {}) {
    DatabaseChange change;
    change.What = DatabaseChange::InsertBefore;
    change.Line = line;
    change.Before = before;
    change.LineEnd = lineEnd;
    return change;
}

// The changes applied one call each: every call reads the whole text anew,
// which is what one call with all of them must come to. Only a file that was
// empty when read gets a byte-order mark, not a text that the changes emptied.
EditedDatabase OneByOne(QByteArray bytes, const QList<DatabaseChange> &changes) {
    EditedDatabase all;
    for (const DatabaseChange &change : changes) {
        const bool emptied = !all.Applied.isEmpty() && bytes.isEmpty();
        EditedDatabase one = ApplyDatabaseChanges(bytes, {change});
        bytes = emptied ? one.Bytes.sliced(3) : one.Bytes;
        all.Changed = all.Changed || one.Changed;
        all.Applied += one.Applied;
    }
    all.Bytes = bytes;
    return all;
}

QString Shown(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toPercentEncoding("|#", "\r\n"));
}

QString Described(const DatabaseChange &change) {
    static const char *kinds[] = {"append", "remove", "insert"};
    return QLatin1String(kinds[change.What]) + u' ' + Shown(change.Line) + u' ' +
           QString::number(change.Occurrence) + QStringLiteral(" before ") +
           (change.Before ? Shown(*change.Before) : QStringLiteral("-")) + QStringLiteral(" end ") +
           Shown(change.LineEnd) + QStringLiteral(" -> applied ") + QString::number(change.Applied) +
           QStringLiteral(" followed ") + (change.Followed ? Shown(*change.Followed) : QStringLiteral("-"));
}

bool SameIndex(const DatabaseIndex &a, const DatabaseIndex &b) {
    const auto sameSpan = [](const LineSpan &x, const LineSpan &y) {
        return x.Start == y.Start && x.Length == y.Length && x.EndLength == y.EndLength;
    };
    return std::equal(a.Records.cbegin(), a.Records.cend(), b.Records.cbegin(), b.Records.cend(), sameSpan) &&
           a.SkippedLines == b.SkippedLines && a.FirstSkippedLine == b.FirstSkippedLine &&
           a.BadLines == b.BadLines && a.LastLineOpen == b.LastLineOpen;
}

// Empty when one call and one call per change come to the same bytes and the
// same changes as made, and an index the call kept is the one a read finds.
QString Difference(const QByteArray &bytes, const QList<DatabaseChange> &changes) {
    const EditedDatabase together = ApplyDatabaseChanges(bytes, changes);
    if (together.Index && !SameIndex(*together.Index, IndexDatabaseBytes(together.Bytes, QString()).Index))
        return QStringLiteral("file %1\nthe index kept of %2 is not the one read")
            .arg(Shown(bytes), Shown(together.Bytes));
    const EditedDatabase apart = OneByOne(bytes, changes);
    const auto same = [](const DatabaseChange &a, const DatabaseChange &b) {
        return a.Applied == b.Applied && a.Followed == b.Followed && a.LineEnd == b.LineEnd;
    };
    bool alike = together.Bytes == apart.Bytes && together.Changed == apart.Changed &&
                 together.Applied.size() == apart.Applied.size();
    for (qsizetype i = 0; alike && i < apart.Applied.size(); ++i)
        alike = same(together.Applied[i], apart.Applied[i]);
    if (alike)
        return {};
    QString text = QStringLiteral("file %1\ntogether %2\napart    %3")
                       .arg(Shown(bytes), Shown(together.Bytes), Shown(apart.Bytes));
    for (qsizetype i = 0; i < together.Applied.size() && i < apart.Applied.size(); ++i)
        text +=
            QStringLiteral("\n  %1\n  %2").arg(Described(together.Applied[i]), Described(apart.Applied[i]));
    return text;
}

} // namespace

// Database changes applied in one step, as a delete of many rows or its undo
// makes them: each change must find its line as it would in the text that the
// changes before it left, read anew.
class TestDatabaseEdit : public QObject {
    Q_OBJECT

private slots:
    void changesTogetherAsOneByOne_data();
    void changesTogetherAsOneByOne();
    void oddTextsTogetherAsOneByOne();
};

void TestDatabaseEdit::changesTogetherAsOneByOne_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<DatabaseChange>>("changes");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray mark("\xEF\xBB\xBF");
    const QByteArray a("a|1X1|x|00"), b("b|1X2|y|11"), c("c|2X2|z|22");
    QTest::newRow("equal lines, the later ones")
        << mark + a + "\r\n" + b + "\r\n" + a + "\r\n" + a + "\r\n"
        << QList<DatabaseChange>{RemoveChange(a, 2), RemoveChange(a, 1)} << mark + a + "\r\n" + b + "\r\n";
    QTest::newRow("first and last line")
        << mark + a + "\r\n" + b + "\r\n" + c + "\r\n"
        << QList<DatabaseChange>{RemoveChange(c, 0), RemoveChange(a, 0)} << mark + b + "\r\n";
    QTest::newRow("the last line without a line end, then an append")
        << a + "\r\n" + b + "\r\n" + c << QList<DatabaseChange>{RemoveChange(c, 0), AppendChange(c)}
        << a + "\r\n" + b + "\r\n" + c + "\r\n";
    QTest::newRow("appends after a last line without a line end")
        << mark + a << QList<DatabaseChange>{AppendChange(b), AppendChange(c)}
        << mark + a + "\r\n" + b + "\r\n" + c + "\r\n";
    QTest::newRow("every line, and one more that is not there")
        << mark + a + "\r\n" + b
        << QList<DatabaseChange>{RemoveChange(b, 0), RemoveChange(a, 0), RemoveChange(a, 0)} << mark;
    QTest::newRow("lines put back before the lines that followed them")
        << mark + b + "\r\n"
        << QList<DatabaseChange>{InsertChange(a, b, "\r\n"), InsertChange(c, std::nullopt, "\n"),
                                 InsertChange(a, c, "\r\n")}
        << mark + a + "\r\n" + b + "\r\n" + a + "\r\n" + c + "\r\n";
    // Once the line before it is gone, the empty line after a bare LF starts the next record.
    QTest::newRow("an empty line after a line ended by a bare LF")
        << mark + a + "\r\n" + b + "\n\n" + c + "\r\n" + b + "\n"
        << QList<DatabaseChange>{RemoveChange(b, 1), RemoveChange(b, 0), RemoveChange("\n" + c, 0)}
        << mark + a + "\r\n";
    QTest::newRow("LF only") << a + "\n" + b + "\n" + c + "\n"
                             << QList<DatabaseChange>{RemoveChange(c, 0), RemoveChange(a, 0), AppendChange(c)}
                             << b + "\n" + c + "\n";
    QTest::newRow("the only CR LF goes")
        << a + "\r\n" + b + "\n" + c + "\n"
        << QList<DatabaseChange>{RemoveChange(a, 0), RemoveChange(c, 0)} << b + "\n";
}

void TestDatabaseEdit::changesTogetherAsOneByOne() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<DatabaseChange>, changes);
    QFETCH(QByteArray, expected);
    QCOMPARE(ApplyDatabaseChanges(bytes, changes).Bytes, expected);
    const QString difference = Difference(bytes, changes);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Texts made of lines that read differently by what stands around them: line
// ends of every kind, empty lines, lines that are no records, bare LFs inside
// a field and after item texts that are no hexadecimal digits.
void TestDatabaseEdit::oddTextsTogetherAsOneByOne() {
    // clang-format off
    const QList<QByteArray> lines{
        "a|1X1|x|00", "a|1X1|x|00", "b|1X2||0A",  // records, one of them twice
        "c|1|x\ny|00",                            // a bare LF inside a field
        "d|1|e|zz",                               // an item text that is no hexadecimal digits
        "#", "a|b", "h|1X1|x\r\nj|1|y|zz|0\r\nl", // lines that are no records
        "", "\n",                                 // empty lines
        "e|2X2|f|1\r",                            // a CR before the line end
        "\nk|1|x|00",                             // an LF at the start
        "a|1|x|00\r\nb|1|y|0A",                   // two records in one
        "a|1|x|00\r\nd|1|e|zz",                   // the same, the second one not ended by a bare LF
    };
    // clang-format on
    // A byte that is no UTF-8 only where a byte-order mark keeps the file read as UTF-8.
    const QList<QByteArray> marked = lines + QList<QByteArray>{"g|1X1|\xE9|00"};
    const QList<QByteArray> ends{"\r\n", "\r\n", "\n", "\n", ""};
    QRandomGenerator random(20261213);
    const auto pick = [&](const QList<QByteArray> &from) {
        return from[random.bounded(int(from.size()))];
    };
    for (int round = 0; round < 20000; ++round) {
        const bool mark = random.bounded(2);
        const QList<QByteArray> &pool = mark ? marked : lines;
        QByteArray bytes = mark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (int i = random.bounded(8); i > 0; --i)
            bytes += pick(pool) + pick(ends);
        QList<DatabaseChange> changes;
        for (int i = random.bounded(1, 7); i > 0; --i) {
            switch (random.bounded(3)) {
            case 0:
                changes.append(AppendChange(pick(pool)));
                break;
            case 1:
                changes.append(RemoveChange(pick(pool), random.bounded(-1, 3)));
                break;
            default:
                changes.append(InsertChange(
                    pick(pool), random.bounded(4) ? std::optional(pick(pool)) : std::nullopt, pick(ends)));
            }
        }
        const QString difference = Difference(bytes, changes);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

QTEST_APPLESS_MAIN(TestDatabaseEdit)
#include "test_databaseedit.moc"
