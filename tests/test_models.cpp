// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/databaseindex.h"
#include "core/itemdatabase.h"
#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "document/databasemodel.h"
#include "document/listmodel.h"
#include "document/stashmodel.h"
#include "tests/support/stashfixtures.h"

#include <QTest>

using namespace varnok;
using namespace varnok::test;

namespace {

QStringList RowTexts(const QAbstractItemModel &model, int row) {
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}

QStringList Captions(const QAbstractItemModel &model) {
    QStringList captions;
    for (int column = 0; column < model.columnCount(); ++column)
        captions << model.headerData(column, Qt::Horizontal).toString();
    return captions;
}

QStringList Fields(const DatabaseRecord &record) {
    return {record.Name, record.SizeCode, record.Description, record.ItemText};
}

} // namespace

class TestModels : public QObject {
    Q_OBJECT

private slots:
    void indexFindsTheRecordsParsingFinds_data();
    void indexFindsTheRecordsParsingFinds();
    void databaseRowsShowTheFields();
    void databaseRowsAddedAndRemoved();
    void databaseRowsOfLongLinesShowTheirStart();
    void databaseLineBytesAreTheLinesRead_data();
    void databaseLineBytesAreTheLinesRead();
    void stashRowsShowTheRecords();
    void stashRowsOfLongRecordsFollowTheFile();
};

// The list over the text must hold the records that reading the file gives,
// field for field, whatever the lines that are no records.
void TestModels::indexFindsTheRecordsParsingFinds_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("seed without line end") << SeedRecordText();
    QTest::newRow("two lines, both ended") << QStringLiteral("a|1X1|b|00\r\nc|2X2|d|11\r\n");
    QTest::newRow("three and five fields skipped") << QStringLiteral("a|b|c\r\nok|1X1|x|00\r\na|b|c|d|e\r\n");
    QTest::newRow("empty lines skipped") << QStringLiteral("\r\n\r\na|b|c|d\r\n\r\n");
    QTest::newRow("only separators") << QStringLiteral("|||\r\n|||");
    QTest::newRow("bare LF and CR stay in fields") << QStringLiteral("a\nb|1X1|c\rd|00\r\ne|f|g|h");
    QTest::newRow("CR before the line end") << QStringLiteral("a|b|c|d\r\r\ne|f|g|h\r");
    QTest::newRow("lines ended in LF only") << QStringLiteral("a|b|c|d\ne|f|g|h\nbad\n");
    QTest::newRow("one LF inside a field, no CR LF") << QStringLiteral("a\nb|c|d|e");
    QTest::newRow("CR LF only at the end, LF between") << QStringLiteral("a|b|c|d\ne|f|g|h\r\n");
    QTest::newRow("line end right after a CR LF") << QStringLiteral("\r\r\n|||\r\n\n|||");
    QTest::newRow("byte-order marks inside fields") << QStringLiteral("\uFEFFa|\uFEFF|b\uFEFF|\uFEFF\uFEFF");
    QTest::newRow("spaces and no-break spaces kept") << QStringLiteral(" a | 1X1 |\u00A0c\u2028| d \r\n");
}

void TestModels::indexFindsTheRecordsParsingFinds() {
    QFETCH(QString, text);
    const QList<DatabaseRecord> parsed = ParseDatabase(text);
    const DatabaseParse parse = ParseDatabaseText(text);
    const DatabaseIndex index = IndexDatabase(text);
    QCOMPARE(index.SkippedLines, parse.SkippedLines);
    QCOMPARE(index.FirstSkippedLine, parse.FirstSkippedLine);
    const QList<LineSpan> &spans = index.Records;
    QCOMPARE(spans.size(), parsed.size());
    for (qsizetype i = 0; i < spans.size(); ++i) {
        QCOMPARE(RecordAt(text, spans[i]), parsed[i]);
        for (int field = 0; field < 4; ++field)
            QCOMPARE(FieldAt(text, spans[i], field), Fields(parsed[i])[field]);
    }
    // The same over the text in UTF-8, as the list holds it.
    const QByteArray utf8 = text.toUtf8();
    const DatabaseIndex utf8Index = IndexDatabaseUtf8(utf8);
    QCOMPARE(utf8Index.Records.size(), parsed.size());
    QCOMPARE(utf8Index.SkippedLines, parse.SkippedLines);
    QCOMPARE(utf8Index.FirstSkippedLine, parse.FirstSkippedLine);
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        QCOMPARE(RecordAt(utf8, utf8Index.Records[i]), parsed[i]);
        QCOMPARE(FieldAt(utf8, utf8Index.Records[i], 3), parsed[i].ItemText);
    }
    DatabaseModel model;
    model.SetText(text);
    QCOMPARE(model.Records(), parsed);
}

void TestModels::databaseRowsShowTheFields() {
    DatabaseModel model;
    model.SetText(QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03\r\nbad line\r\nb|2X3||11\r\n"));
    QCOMPARE(Captions(model), QStringList({"名称", "占位", "说明", "数据"}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(RowTexts(model, 0), QStringList({"伊斯", "1X1", "6号符文", "1000A0000500F87CEF03"}));
    QCOMPARE(RowTexts(model, 1), QStringList({"b", "2X3", "", "11"}));
    QCOMPARE(model.Record(1), DatabaseRecord({"b", "2X3", "", "11"}));
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
}

// A line too long to show whole shows the start of each long field, cut
// before a character that would not fit and ended with "…"; the edit role
// and the record, which the commands take, hold every field whole.
void TestModels::databaseRowsOfLongLinesShowTheirStart() {
    const qsizetype shown = 64 * 1024;
    const QString name = QString(shown / 3 + 5, u'说');
    const QString data = QString(3 * shown, u'A');
    DatabaseModel model;
    model.SetText(QStringLiteral("a|1X1||00\r\n%1|2X2|短|%2\r\n").arg(name, data));
    QCOMPARE(RowTexts(model, 0), QStringList({"a", "1X1", "", "00"}));
    QCOMPARE(RowTexts(model, 1), QStringList({name.left(shown / 3) + QChar(0x2026), "2X2", "短",
                                              data.left(shown) + QChar(0x2026)}));
    QCOMPARE(model.index(1, DatabaseColumn::ItemText).data(Qt::EditRole).toString(), data);
    QCOMPARE(model.index(1, DatabaseColumn::Name).data(Qt::EditRole).toString(), name);
    QCOMPARE(model.Record(1), DatabaseRecord({name, "2X2", "短", data}));
    // A new text is shown as it is, not as the line that stood at the same place.
    model.SetText(QStringLiteral("a|1X1||00\r\nb|2X2||%1\r\n").arg(QString(2 * shown, u'B')));
    QCOMPARE(RowTexts(model, 1).last(), QString(shown, u'B') + QChar(0x2026));
}

// Added rows come after the file's rows in the order they were added; a
// removed row is gone from the list and from what the exit saves.
void TestModels::databaseRowsAddedAndRemoved() {
    DatabaseModel model;
    model.SetText(QStringLiteral("a|1|x|00\r\nb|2|y|11\r\nc|3|z|22"));
    const DatabaseRecord added{"d", "4", "w", "33"};
    const DatabaseRecord addedWithBar{"e|f", "5", "v\r\n", "44"};
    model.AppendRecord(added);
    model.AppendRecord(addedWithBar);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(RowTexts(model, 3), QStringList({"d", "4", "w", "33"}));
    QCOMPARE(model.Record(4), addedWithBar);

    model.RemoveRecord(1);
    model.RemoveRecord(2); // the first added one, now at row 2
    model.RemoveRecord(7); // no such row
    QCOMPARE(model.Records(),
             QList<DatabaseRecord>({{"a", "1", "x", "00"}, {"c", "3", "z", "22"}, addedWithBar}));

    // A field changed on a row of the text and on an added row.
    QVERIFY(model.setData(model.index(0, DatabaseColumn::Description), QStringLiteral("新")));
    QVERIFY(model.setData(model.index(2, DatabaseColumn::Name), QStringLiteral("e")));
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x"), Qt::DisplayRole));
    QCOMPARE(RowTexts(model, 0), QStringList({"a", "1", "新", "00"}));
    QCOMPARE(
        model.Records(),
        QList<DatabaseRecord>({{"a", "1", "新", "00"}, {"c", "3", "z", "22"}, {"e", "5", "v\r\n", "44"}}));

    const QList<DatabaseRecord> version{{"v", "1X1", "", "00"}, {"w|", "2X2", "\r\n", "11"}};
    model.SetRecords(version);
    QCOMPARE(model.Records(), version);
    QCOMPARE(RowTexts(model, 1), QStringList({"w|", "2X2", "\r\n", "11"}));

    model.SetText(QStringLiteral("q|1|x|00"));
    QCOMPARE(model.Records(), QList<DatabaseRecord>({{"q", "1", "x", "00"}}));
}

// The bytes by which a delete finds a row's line in the file: the line as
// read, without its line end (a bare LF inside a field included); made anew
// for a row added or edited. Lines that are no records are no rows.
void TestModels::databaseLineBytesAreTheLinesRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("removed"); // rows removed, one after the other
    QTest::addColumn<int>("edited");         // row whose description becomes "新", or -1
    QTest::addColumn<bool>("added");         // one record appended
    QTest::addColumn<QList<QByteArray>>("expected");

    const QString three = QStringLiteral("a|1|x|00\r\nb|2|y|11\r\nc|3|z|22\r\n");
    const QByteArray a("a|1|x|00"), b("b|2|y|11"), c("c|3|z|22");
    QTest::newRow("unchanged") << three << QList<int>() << -1 << false << QList<QByteArray>{a, b, c};
    QTest::newRow("last line without its end")
        << QStringLiteral("a|1|x|00\r\nb|2|y|11") << QList<int>() << -1 << false << QList<QByteArray>{a, b};
    QTest::newRow("middle row removed") << three << QList<int>{1} << -1 << false << QList<QByteArray>{a, c};
    QTest::newRow("first and last rows removed")
        << three << QList<int>{0, 1} << -1 << false << QList<QByteArray>{b};
    QTest::newRow("middle row edited")
        << three << QList<int>() << 1 << false << QList<QByteArray>{a, "b|2|新|11", c};
    QTest::newRow("record added") << three << QList<int>() << -1 << true
                                  << QList<QByteArray>{a, b, c, "d|4|w|33"};
    QTest::newRow("added, then a row before it removed")
        << three << QList<int>{0} << -1 << true << QList<QByteArray>{b, c, "d|4|w|33"};
    QTest::newRow("LF line ends") << QStringLiteral("a|1|x|00\nb|2|y|11\n") << QList<int>() << -1 << false
                                  << QList<QByteArray>{a, b};
    QTest::newRow("LF line ends, an empty line between")
        << QStringLiteral("a|1|x|00\n\nb|2|y|11\n") << QList<int>() << -1 << false << QList<QByteArray>{a, b};
    QTest::newRow("lines that are no records between")
        << QStringLiteral("a|1|x|00\r\nbad\r\n\r\nb|2|y|11\r\n") << QList<int>() << -1 << false
        << QList<QByteArray>{a, b};
    QTest::newRow("bare LF inside a CR LF line")
        << QStringLiteral("a|1|x\n0|00\r\nb|2|y|11\r\n") << QList<int>() << -1 << false
        << QList<QByteArray>{"a|1|x\n0|00", b};
}

void TestModels::databaseLineBytesAreTheLinesRead() {
    QFETCH(QString, text);
    QFETCH(QList<int>, removed);
    QFETCH(int, edited);
    QFETCH(bool, added);
    QFETCH(QList<QByteArray>, expected);
    DatabaseModel model;
    model.SetText(text);
    if (added)
        model.AppendRecord({"d", "4", "w", "33"});
    for (const int row : removed)
        model.RemoveRecord(row);
    if (edited >= 0)
        QVERIFY(model.setData(model.index(edited, DatabaseColumn::Description), QStringLiteral("新")));
    QCOMPARE(model.rowCount(), expected.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.LineBytes(row), expected[row]);
        QCOMPARE(model.LineLength(row), expected[row].size());
        QByteArray made;
        QCOMPARE(model.LineView(row, &made), QByteArrayView(expected[row]));
    }
}

void TestModels::stashRowsShowTheRecords() {
    QByteArray far = RuneRecord(0, 0);
    far[5] = char(0xFC);
    far[6] = char(0x0A);
    const QByteArray bytes = StashFile(3, RuneRecord(3, 6) + RuneRecord(9, 9) + far);
    StashPlaces scan = LocateStashRecords(bytes);
    QCOMPARE(scan.Outcome, ScanOutcome::Ok);
    StashModel model;
    model.SetRecords(bytes, std::move(scan.Places));
    QCOMPARE(Captions(model), QStringList({"X", "Y", "物品数据"}));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(RowTexts(model, 0), QStringList({"3", "6", "1000A000058CF97CEF03"}));
    QCOMPARE(RowTexts(model, 2), QStringList({"15", "11", "1000A00005FC0A7CEF03"}));
    QVERIFY(!model.index(3, 0).isValid());
    QVERIFY(!model.index(0, 3).isValid());

    model.RemoveRecord(0);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(RowTexts(model, 0), QStringList({"9", "9", "1000A0000564FA7CEF03"}));
    const StashRecord record = model.Record(0);
    QCOMPARE(record.First, qsizetype(15));
    QCOMPARE(record.Last, qsizetype(24));
    QCOMPARE(record.ItemText, QStringLiteral("1000A0000564FA7CEF03"));
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
}

// A long item text is kept once made; a new file whose record starts at the
// same place must still show its own bytes.
void TestModels::stashRowsOfLongRecordsFollowTheFile() {
    StashModel model;
    for (const char fill : {'\xFF', '\xAB'}) {
        const QByteArray bytes = StashFile(1, RuneRecord(2, 1) + QByteArray(5000, fill));
        model.SetRecords(bytes, LocateStashRecords(bytes).Places);
        const QString expected = ToItemText(bytes, 5, bytes.size());
        QCOMPARE(RowTexts(model, 0).value(2), expected);
        QCOMPARE(RowTexts(model, 0).value(2), expected);
        QCOMPARE(model.Record(0).ItemText, expected);
    }
}

QTEST_APPLESS_MAIN(TestModels)
#include "test_models.moc"
