// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The names the item database gives the stash's items: which record names an
// item, how the index follows the database list as it changes, and the line
// that shows a named item in the tooltips.
#include "document/itemnames.h"

#include "core/databaseindex.h"
#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "document/databasemodel.h"
#include "document/listmodel.h"
#include "document/stashmodel.h"
#include "tests/support/stashfixtures.h"

#include <QTest>
#include <QThread>

#include <optional>

using namespace varnok;
using namespace varnok::test;

namespace {

using Name = std::optional<ItemName>;

const QString Seed = QStringLiteral("1000A0000500F87CEF03");

// A database line for each record, as database.txt holds them.
QString DatabaseText(const QList<DatabaseRecord> &records) {
    QString text;
    for (const DatabaseRecord &r : records)
        text +=
            QStringList{r.Name, r.SizeCode, r.Description, r.ItemText}.join(u'|') + QStringLiteral("\r\n");
    return text;
}

Name Named(const QString &name, const QString &sizeCode) {
    return ItemName{name, sizeCode};
}

} // namespace

Q_DECLARE_METATYPE(varnok::DatabaseRecord)
Q_DECLARE_METATYPE(Name)

namespace QTest {
template <> char *toString(const Name &name) {
    return name ? QTest::toString(name->Name + u'/' + name->SizeCode) : qstrdup("no name");
}
} // namespace QTest

class TestItemNames : public QObject {
    Q_OBJECT

private slots:
    void whichRecordNamesAnItem_data();
    void whichRecordNamesAnItem();
    void followsTheDatabaseList();
    void largeListIndexedOnAnotherThread_data();
    void largeListIndexedOnAnotherThread();
    void itemLine_data();
    void itemLine();
    void stashRowsShowTheLineAsTooltip();
};

void TestItemNames::whichRecordNamesAnItem_data() {
    QTest::addColumn<QList<DatabaseRecord>>("database");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<Name>("expected");

    const DatabaseRecord seed{"伊斯", "1X1", "6号符文", Seed};
    QTest::newRow("the seed record at cell 0,0")
        << QList<DatabaseRecord>{seed} << RuneRecord(0, 0) << Named("伊斯", "1X1");
    QTest::newRow("the same item at another cell, by its origin form")
        << QList<DatabaseRecord>{seed} << RuneRecord(3, 6) << Named("伊斯", "1X1");
    QTest::newRow("two records of one item: the first")
        << QList<DatabaseRecord>{{"拉尔", "1X2", "", "00"}, {"甲", "1X1", "", Seed}, {"乙", "2X2", "", Seed}}
        << RuneRecord(9, 9) << Named("甲", "1X1");
    QTest::newRow("a record stored at its cell does not name the item")
        << QList<DatabaseRecord>{{"错位", "1X1", "", RuneItemText(3, 6)}} << RuneRecord(3, 6) << Name();
    QTest::newRow("lower-case digits are another text")
        << QList<DatabaseRecord>{{"小写", "1X1", "", Seed.toLower()}} << RuneRecord(0, 0) << Name();
    QTest::newRow("a longer item with the same start")
        << QList<DatabaseRecord>{seed} << RuneRecord(0, 0) + Hex("EE") << Name();
    QTest::newRow("a shorter item that the record starts with")
        << QList<DatabaseRecord>{{"长", "1X1", "", Seed + QStringLiteral("EE")}} << RuneRecord(0, 0)
        << Name();
    QTest::newRow("empty name and size code still name it")
        << QList<DatabaseRecord>{{"", "", "说明", Seed}} << RuneRecord(5, 5) << Named("", "");
    QTest::newRow("an empty database") << QList<DatabaseRecord>{} << RuneRecord(0, 0) << Name();
}

void TestItemNames::whichRecordNamesAnItem() {
    QFETCH(QList<DatabaseRecord>, database);
    QFETCH(QByteArray, record);
    QFETCH(Name, expected);

    DatabaseModel model;
    model.SetText(DatabaseText(database));
    ItemNames names(&model);
    QCOMPARE(names.FindRecord(record), expected);
    QCOMPARE(names.Find(ToOriginForm(ToItemText(record, 1, record.size()))), expected);
}

// Every change of the list shows in the next look-up, whether the index
// follows it row by row or is made again.
void TestItemNames::followsTheDatabaseList() {
    const QString rune = RuneItemText(0, 0);
    const QString other = QStringLiteral("0000000000008800");
    DatabaseModel model;
    model.SetText(DatabaseText({{"a", "1X1", "", "11"}, {"伊斯", "1X1", "", rune}}));
    ItemNames names(&model);
    QCOMPARE(names.Find(rune), Named("伊斯", "1X1"));
    QCOMPARE(names.Find(other), Name());

    model.AppendRecord({"后来", "2X2", "", rune});
    model.AppendRecord({"新", "1X3", "", other});
    QCOMPARE(names.Find(rune), Named("伊斯", "1X1")); // the earlier record stays first
    QCOMPARE(names.Find(other), Named("新", "1X3"));

    model.RemoveRecord(1);
    QCOMPARE(names.Find(rune), Named("后来", "2X2"));
    model.RemoveRecord(0); // the rows after it move up
    QCOMPARE(names.Find(QStringLiteral("11")), Name());
    QCOMPARE(names.Find(rune), Named("后来", "2X2"));

    QVERIFY(model.setData(model.index(0, DatabaseColumn::Name), QStringLiteral("改名")));
    QVERIFY(model.setData(model.index(0, DatabaseColumn::SizeCode), QStringLiteral("1X4")));
    QCOMPARE(names.Find(rune), Named("改名", "1X4"));
    QVERIFY(model.setData(model.index(1, DatabaseColumn::Name), QStringLiteral("另一个")));
    QCOMPARE(names.Find(other), Named("另一个", "1X3"));

    QVERIFY(model.setData(model.index(0, DatabaseColumn::ItemText), other));
    QCOMPARE(names.Find(rune), Name());
    QCOMPARE(names.Find(other), Named("改名", "1X4")); // now row 0 holds it too, before row 1

    model.SetRecords({{"版本", "2X4", "", rune}});
    QCOMPARE(names.Find(rune), Named("版本", "2X4"));
    QCOMPARE(names.Find(other), Name());
    model.SetText(QString());
    QCOMPARE(names.Find(rune), Name());
    model.AppendRecord({"唯一", "1X1", "", rune});
    QCOMPARE(names.Find(rune), Named("唯一", "1X1"));
}

// A list of more than LargeIndexRows rows is indexed on another thread while
// the waiter waits; a smaller one at once. Either way the index keeps a few
// bytes a record, not the texts and names, and the first record of a text names it.
void TestItemNames::largeListIndexedOnAnotherThread_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("waited");

    QTest::newRow("as many as are indexed at once") << ItemNames::LargeIndexRows << false;
    QTest::newRow("one more") << ItemNames::LargeIndexRows + 1 << true;
}

void TestItemNames::largeListIndexedOnAnotherThread() {
    QFETCH(int, rows);
    QFETCH(bool, waited);
    const auto itemText = [rows](int row) {
        return QStringLiteral("%1").arg(row % (rows - 1), 8, 16, QChar(u'0'));
    };
    QByteArray text;
    for (int row = 0; row < rows; ++row)
        text += QStringLiteral("n%1|1X1||%2\r\n").arg(row).arg(itemText(row)).toUtf8();
    DatabaseModel model;
    model.SetUtf8Text(text, IndexDatabaseUtf8(text).Records);
    ItemNames names(&model);
    QList<int> waits;
    names.SetIndexWaiter([&](int indexed, const std::function<bool()> &done) {
        waits.append(indexed);
        while (!done())
            QThread::msleep(1);
    });
    QCOMPARE(names.Find(itemText(5)), Named("n5", "1X1"));
    QCOMPARE(waits, waited ? QList<int>{rows} : QList<int>{});
    // The last row repeats the first row's text: the first names it.
    QCOMPARE(names.Find(itemText(rows - 1)), Named("n0", "1X1"));
    QCOMPARE(names.Find(itemText(rows - 2)), Named(QStringLiteral("n%1").arg(rows - 2), "1X1"));
    QCOMPARE(names.Find(QStringLiteral("ffffffff")), Name());
    QVERIFY2(names.IndexBytes() <= 12 * qsizetype(rows) + 128,
             qPrintable(QString::number(names.IndexBytes())));
}

void TestItemNames::itemLine_data() {
    QTest::addColumn<Name>("name");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");

    const QByteArray rune = RuneRecord(3, 6);
    const QString text = RuneItemText(3, 6);
    QTest::newRow("no name: the text alone") << Name() << rune << text;
    QTest::newRow("name and size code") << Named("伊斯", "1X1") << rune << "伊斯（1X1） " + text;
    QTest::newRow("a name without size code") << Named("伊斯", "") << rune << "伊斯 " + text;
    QTest::newRow("a size code without name") << Named("", "2X2") << rune << "（2X2） " + text;
    QTest::newRow("a record naming neither") << Named("", "") << rune << text;
    const QByteArray exactly32 = rune + Filler(22);
    QTest::newRow("32 bytes: all 64 digits")
        << Name() << exactly32 << QString::fromLatin1(exactly32.toHex().toUpper());
    const QByteArray longer = exactly32 + Hex("AB");
    QTest::newRow("33 bytes: 64 digits and an ellipsis")
        << Named("长", "1X2") << longer
        << "长（1X2） " + QString::fromLatin1(exactly32.toHex().toUpper()) + u'…';
}

void TestItemNames::itemLine() {
    QFETCH(Name, name);
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    QCOMPARE(ItemLine(name, record), expected);
    QCOMPARE(CellItemLine(3, 6, name, record), QStringLiteral("X 3, Y 6：") + expected);
}

void TestItemNames::stashRowsShowTheLineAsTooltip() {
    const QByteArray bytes = StashFile(2, RuneRecord(3, 6) + RuneRecord(12, 1) + Filler(40));
    DatabaseModel database;
    database.SetText(DatabaseText({{"伊斯", "1X1", "", Seed}}));
    ItemNames names(&database);
    StashModel stash;
    stash.SetRecords(bytes, LocateStashRecords(bytes).Places);
    QCOMPARE(stash.rowCount(), 2);
    // Without names the tooltips show the texts.
    QCOMPARE(stash.index(0, 2).data(Qt::ToolTipRole).toString(), "X 3, Y 6：" + RuneItemText(3, 6));

    stash.SetNames(&names);
    for (int column = 0; column < 3; ++column)
        QCOMPARE(stash.index(0, column).data(Qt::ToolTipRole).toString(),
                 "X 3, Y 6：伊斯（1X1） " + RuneItemText(3, 6));
    QCOMPARE(stash.Name(0), Named("伊斯", "1X1"));
    // The long record is no database item: its text, cut.
    const QByteArray second = QByteArrayView(bytes).sliced(14).toByteArray();
    QCOMPARE(stash.Name(1), Name());
    QCOMPARE(stash.index(1, 0).data(Qt::ToolTipRole).toString(),
             "X 12, Y 1：" + QString::fromLatin1(second.left(32).toHex().toUpper()) + u'…');
}

QTEST_APPLESS_MAIN(TestItemNames)
#include "test_itemnames.moc"
