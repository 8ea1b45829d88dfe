// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The find rule: which row a find goes to, round the end of the list, and
// what it looks at in the rows of either list.
#include "document/listsearch.h"

#include "core/stashreader.h"
#include "document/databasemodel.h"
#include "document/itemnames.h"
#include "document/stashmodel.h"
#include "tests/support/stashfixtures.h"

#include <QTest>

#include <optional>

using namespace varnok;
using namespace varnok::test;

// Registered so that QTest::addColumn and QFETCH can carry an optional row and a find step as
// columns of test data.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(varnok::FindStep)

class TestListSearch : public QObject {
    Q_OBJECT

private slots:
    // Each slot ending in _data fills a table, and QtTest runs the slot of the same name once for
    // each of its rows.
    void findRow_data();
    void findRow();
    void anyContains_data();
    void anyContains();
    void databaseRows_data();
    void databaseRows();
    void stashRows_data();
    void stashRows();
};

// Most rows use a list of eight rows that matches at 2 and 5. A start of -1, or of 8 (past the
// last row), stands for no selection.
void TestListSearch::findRow_data() {
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("matching");
    QTest::addColumn<int>("from");
    QTest::addColumn<FindStep>("step");
    QTest::addColumn<std::optional<int>>("expected");

    const QList<int> twoAndFive{2, 5};
    // The lambda returns a pointer because a deduced lambda return type drops the reference, so
    // returning the QTestData itself would mean a copy. The caller dereferences the pointer to
    // stream into the row that was just made.
    const auto row = [](const char *name) {
        return &QTest::newRow(name);
    };
    *row("typing: the first match, wherever the selection")
        << 8 << twoAndFive << 6 << FindStep::First << std::optional<int>(2);
    *row("typing with nothing selected") << 8 << twoAndFive << -1 << FindStep::First << std::optional<int>(2);
    *row("next from a match") << 8 << twoAndFive << 2 << FindStep::Next << std::optional<int>(5);
    *row("next from the last match goes round")
        << 8 << twoAndFive << 5 << FindStep::Next << std::optional<int>(2);
    *row("next from a row between matches")
        << 8 << twoAndFive << 3 << FindStep::Next << std::optional<int>(5);
    *row("next from the list's last row") << 8 << twoAndFive << 7 << FindStep::Next << std::optional<int>(2);
    *row("previous from a match") << 8 << twoAndFive << 5 << FindStep::Previous << std::optional<int>(2);
    *row("previous from the first match goes round")
        << 8 << twoAndFive << 2 << FindStep::Previous << std::optional<int>(5);
    *row("previous from the list's first row")
        << 8 << twoAndFive << 0 << FindStep::Previous << std::optional<int>(5);
    *row("next with nothing selected: from the top")
        << 8 << twoAndFive << -1 << FindStep::Next << std::optional<int>(2);
    *row("previous with nothing selected: from the bottom")
        << 8 << twoAndFive << -1 << FindStep::Previous << std::optional<int>(5);
    *row("a selection beyond the list counts as none")
        << 8 << twoAndFive << 8 << FindStep::Next << std::optional<int>(2);
    *row("the only match: next stays on it")
        << 8 << QList<int>{4} << 4 << FindStep::Next << std::optional<int>(4);
    *row("the only match: previous stays on it")
        << 8 << QList<int>{4} << 4 << FindStep::Previous << std::optional<int>(4);
    *row("the first and last rows") << 8 << QList<int>{0, 7} << 7 << FindStep::Next << std::optional<int>(0);
    *row("a list of one row") << 1 << QList<int>{0} << 0 << FindStep::Previous << std::optional<int>(0);
    *row("no match") << 8 << QList<int>{} << 3 << FindStep::Next << std::optional<int>();
    *row("no match when typing") << 8 << QList<int>{} << 3 << FindStep::First << std::optional<int>();
    *row("an empty list") << 0 << QList<int>{} << -1 << FindStep::First << std::optional<int>();
}

// Checks the row that is found, and also which rows the predicate was asked about along the way.
void TestListSearch::findRow() {
    QFETCH(int, rowCount);
    QFETCH(QList<int>, matching);
    QFETCH(int, from);
    QFETCH(FindStep, step);
    QFETCH(std::optional<int>, expected);

    QList<int> asked;
    // The predicate answers from the matching list and records every row it is asked about, so the
    // checks below can see what FindRow looked at.
    const std::optional<int> found = FindRow(rowCount, from, step, [&](int row) {
        asked.append(row);
        return matching.contains(row);
    });
    QCOMPARE(found, expected);
    // Each row is looked at once at most, and only rows of the list.
    QVERIFY(asked.size() <= rowCount);
    // If the set of asked rows is smaller than the list of asks, some row was asked twice.
    QCOMPARE(QSet<int>(asked.begin(), asked.end()).size(), asked.size());
    for (int row : asked)
        QVERIFY(row >= 0 && row < rowCount);
}

// Each text is searched on its own. So "伊斯1X1" finds nothing even though "伊斯" and "1X1" are
// neighbouring fields, and an empty search text matches nothing.
void TestListSearch::anyContains_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");

    const QStringList seed{"伊斯", "1X1", "6号符文", "1000A0000500F87CEF03"};
    QTest::newRow("part of a name") << seed << "斯" << true;
    QTest::newRow("a size code, lower case") << seed << "1x1" << true;
    QTest::newRow("hex digits in lower case") << seed << "f87cef" << true;
    QTest::newRow("part of the description") << seed << "号符" << true;
    QTest::newRow("across two fields is no match") << seed << "伊斯1X1" << false;
    QTest::newRow("nowhere") << seed << "拉尔" << false;
    QTest::newRow("the empty text is found nowhere") << seed << "" << false;
    QTest::newRow("Latin letters, any case") << QStringList{"Rune of ÉCLAT"} << "of éclat" << true;
    QTest::newRow("no texts") << QStringList{} << "a" << false;
}

void TestListSearch::anyContains() {
    QFETCH(QStringList, texts);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    // Case is ignored: "1x1" finds "1X1", "f87cef" finds the upper-case hex, and "of éclat" finds
    // "ÉCLAT".
    QCOMPARE(AnyContains(texts, typed), found);
}

void TestListSearch::databaseRows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("rows");

    // "符文" appears in both descriptions, "6号符文" and "8号符文", so it yields rows 0 and 1. "cef03"
    // lies only in row 0's item text.
    QTest::newRow("by name") << "拉尔" << QList<int>{1};
    QTest::newRow("by size code") << "2x2" << QList<int>{1};
    QTest::newRow("by description") << "符文" << QList<int>{0, 1};
    QTest::newRow("by item text") << "cef03" << QList<int>{0};
    QTest::newRow("in a record added while running") << "新" << QList<int>{2};
    QTest::newRow("nothing") << "乌姆" << QList<int>{};
}

void TestListSearch::databaseRows() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);

    DatabaseModel model;
    // Two lines ending in CR LF give rows 0 and 1. The appended record becomes row 2 and is
    // searched the same way as rows read from the text.
    model.SetText(QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03\r\n拉尔|2X2|8号符文|0000\r\n"));
    model.AppendRecord({"新", "1X3", "", "11"});
    QList<int> found;
    // Rows are collected in ascending order, which is why the expected lists are sorted.
    for (int row = 0; row < model.rowCount(); ++row)
        if (DatabaseRowHolds(model, row, typed))
            found.append(row);
    QCOMPARE(found, rows);
}

void TestListSearch::stashRows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("rows");

    // Row 0 is the rune at (3, 6), known as 伊斯; row 1 the same rune at (0, 0); row 2 unknown.
    QTest::newRow("by the known name") << "伊斯" << QList<int>{0, 1};
    // Row 0's item text contains 058CF9 (compare the record at (3, 6) shown elsewhere as
    // 1000A000058CF97CEF03), and the copy at (0, 0) does not.
    QTest::newRow("by the item text at its cell") << "058cf9" << QList<int>{0};
    // All three records begin with the same bytes, including the altered one, so this prefix
    // matches every row.
    QTest::newRow("by bytes all three share") << "1000a0" << QList<int>{0, 1, 2};
    // Stash rows are matched on their name and item text, never on the database's description,
    // even for a known item.
    QTest::newRow("the database's description is not the stash's") << "符文" << QList<int>{};
    QTest::newRow("nothing") << "拉尔" << QList<int>{};
}

void TestListSearch::stashRows() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);

    DatabaseModel database;
    database.SetText(QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03\r\n"));
    // The names come from the database loaded just above, which is what makes rows 0 and 1 match
    // "伊斯".
    ItemNames names(&database);
    QByteArray unknown = RuneRecord(1, 1);
    // Byte 9 is changed so that this record's bytes differ from the database entry.
    unknown[9] = char(0x05);
    const QByteArray bytes = StashFile(3, RuneRecord(3, 6) + RuneRecord(0, 0) + unknown);
    StashModel model;
    // The places come from scanning those same bytes, so each row maps onto a record in this file.
    model.SetRecords(bytes, LocateStashRecords(bytes).Places);
    model.SetNames(&names);
    // Confirms that all three records were found before any search result is trusted.
    QCOMPARE(model.rowCount(), 3);
    QList<int> found;
    for (int row = 0; row < model.rowCount(); ++row)
        if (StashRowHolds(model, row, typed))
            found.append(row);
    QCOMPARE(found, rows);
}

// Runs without an application object.
QTEST_APPLESS_MAIN(TestListSearch)
#include "test_listsearch.moc"
