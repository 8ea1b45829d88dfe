// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/placement.h"

#include <QPoint>
#include <QSet>
#include <QTest>

#include <climits>
#include <optional>

using namespace varnok;

// Registering std::optional<int> with the meta-type system lets countRule_data declare it as a
// column and lets QFETCH read it back; without this the count column would not compile.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using Cells = QList<QPoint>;

// The expected cells in the tables are written as QPoint braces, so each Cell is turned into a
// QPoint to compare whole lists and print both on a failure.
Cells AsPoints(const QList<Cell> &cells) {
    Cells points;
    for (const Cell c : cells)
        points.append(QPoint(c.X, c.Y));
    return points;
}

} // namespace

// The import's rules without a window: size codes, how many copies fit, where
// each goes, and which count texts stand.
class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    // QTest runs each slot once for every row that its partner ending in _data adds.
    void sizeCodes();
    void parseSizeCode_data();
    void parseSizeCode();
    void capacity_data();
    void capacity();
    void placement_data();
    void placement();
    void everyCopyUpToMaxCountFitsTheGrid();
    void countRule_data();
    void countRule();
    void sizeForItems_data();
    void sizeForItems();
};

void TestPlacement::sizeCodes() {
    // The list and its order are checked exactly, since everyCopyUpToMaxCountFitsTheGrid walks
    // every code it gives.
    QCOMPARE(SizeCodes(), (QStringList{"1X1", "1X2", "1X3", "1X4", "2X2", "2X3", "2X4"}));
}

void TestPlacement::parseSizeCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");

    QTest::newRow("1X1") << "1X1" << 1 << 1;
    QTest::newRow("1X4") << "1X4" << 1 << 4;
    QTest::newRow("2X3") << "2X3" << 2 << 3;
    // Only the first and last characters are read, so "2 by 4" gives width 2 and height 4.
    QTest::newRow("first and last character only") << "2 by 4" << 2 << 4;
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("letters") << "AXB" << 0 << 0;
    // A zero width is refused like unreadable text, so no item gets a size that covers no cell.
    QTest::newRow("width 0") << "0X2" << 0 << 0;
    // Full-width digits are not read as digits; only ASCII ones are.
    QTest::newRow("full-width digits") << "２X２" << 0 << 0;
}

// w 0 stands for "no size": the code cannot be placed.
void TestPlacement::parseSizeCode() {
    QFETCH(QString, code);
    QFETCH(int, w);
    QFETCH(int, h);
    const std::optional<ItemSize> size = ParseSizeCode(code);
    // A w of 0 in the table means no size is expected, so the optional must be empty.
    QCOMPARE(size.has_value(), w != 0);
    if (size)
        QCOMPARE(*size, (ItemSize{w, h}));
}

void TestPlacement::capacity_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("rowCount");

    const QPoint origin(0, 0);
    QTest::newRow("1X1 from origin") << "1X1" << origin << 10 << 10;
    QTest::newRow("1X2 from origin") << "1X2" << origin << 10 << 5;
    QTest::newRow("1X3 from origin") << "1X3" << origin << 10 << 3;
    QTest::newRow("1X4 from origin") << "1X4" << origin << 10 << 2;
    QTest::newRow("2X2 from origin") << "2X2" << origin << 5 << 5;
    QTest::newRow("2X3 from origin") << "2X3" << origin << 5 << 3;
    QTest::newRow("2X4 from origin") << "2X4" << origin << 5 << 2;
    // From column 9, one column is left, fewer than the width of 2, so 0 columns fit. MaxCount is
    // then 0 × 5 = 0, although five rows would fit.
    QTest::newRow("X 9 with 2X2") << "2X2" << QPoint(9, 0) << 0 << 5;
    QTest::newRow("Y 7 with 1X4") << "1X4" << QPoint(0, 7) << 10 << 0;
    QTest::newRow("X 5, Y 0 with 2X2") << "2X2" << QPoint(5, 0) << 2 << 5;
    // From (8,9), 10 − 8 = 2 columns and 10 − 9 = 1 row fit, so MaxCount is 2.
    QTest::newRow("X 8, Y 9 with 1X1") << "1X1" << QPoint(8, 9) << 2 << 1;
    // From (3,4), (10 − 3) / 2 = 3 columns (rounded down) and (10 − 4) / 3 = 2 rows fit.
    QTest::newRow("X 3, Y 4 with 2X3") << "2X3" << QPoint(3, 4) << 3 << 2;
    QTest::newRow("X 9, Y 9 with 2X4") << "2X4" << QPoint(9, 9) << 0 << 0;
    QTest::newRow("X 9, Y 9 with 1X1") << "1X1" << QPoint(9, 9) << 1 << 1;
    QTest::newRow("Y 6 with 1X4") << "1X4" << QPoint(0, 6) << 10 << 1;
}

void TestPlacement::capacity() {
    QFETCH(QString, size);
    QFETCH(QPoint, start);
    QFETCH(int, colCount);
    QFETCH(int, rowCount);
    // Dereferencing assumes every code in the table parses.
    const Capacity capacity = CapacityFrom(Cell{start.x(), start.y()}, *ParseSizeCode(size));
    // MaxCount is expected to be exactly the number of columns times the number of rows.
    QCOMPARE(capacity, (Capacity{colCount, rowCount, colCount * rowCount}));
}

void TestPlacement::placement_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<Cells>("cells");

    // Copies step right by the width, to columns 5 and 7. The next copy would start at 9 and reach
    // 11, past column 10, so placement returns to the start column one height lower.
    QTest::newRow("2X2 from (5,0) x6")
        << 2 << 2 << QPoint(5, 0) << Cells{{5, 0}, {7, 0}, {5, 2}, {7, 2}, {5, 4}, {7, 4}};
    QTest::newRow("1X1 from (8,9) x2") << 1 << 1 << QPoint(8, 9) << Cells{{8, 9}, {9, 9}};
    QTest::newRow("width 1 at column 8 stays in the row")
        << 1 << 2 << QPoint(8, 0) << Cells{{8, 0}, {9, 0}, {8, 2}};
    // At column 9 a copy of width 1 ends at 10. The next one would start at 10, so each copy moves
    // down by the height of 3: rows 2, 5 and 8.
    QTest::newRow("width 1 at column 9 moves down")
        << 1 << 3 << QPoint(9, 2) << Cells{{9, 2}, {9, 5}, {9, 8}};
    QTest::newRow("width 2 at column 7 moves down") << 2 << 1 << QPoint(7, 0) << Cells{{7, 0}, {7, 1}};
    QTest::newRow("width 2 at column 8 moves down") << 2 << 4 << QPoint(8, 1) << Cells{{8, 1}, {8, 5}};
    QTest::newRow("2X3 from (1,1) x8")
        << 2 << 3 << QPoint(1, 1) << Cells{{1, 1}, {3, 1}, {5, 1}, {7, 1}, {1, 4}, {3, 4}, {5, 4}, {7, 4}};
    // Placement does not stop at the grid's last row; only the count asked for limits how many
    // cells come back.
    QTest::newRow("no stop at row 9") << 1 << 1 << QPoint(9, 9) << Cells{{9, 9}, {9, 10}, {9, 11}};
    // With a width this large, no second copy fits beside the first, so each copy starts its own
    // row at column 3.
    QTest::newRow("width beyond the grid") << INT_MAX << 1 << QPoint(3, 0) << Cells{{3, 0}, {3, 1}};
    // A count of zero gives an empty list.
    QTest::newRow("no copies") << 1 << 1 << QPoint(0, 0) << Cells{};
}

void TestPlacement::placement() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QPoint, start);
    QFETCH(Cells, cells);
    // The number of expected cells is the number of copies asked for.
    QCOMPARE(AsPoints(PlacementCells(int(cells.size()), ItemSize{w, h}, Cell{start.x(), start.y()})), cells);
}

// The capacity and the placement agree: MaxCount copies from any start, of
// any size, lie inside the grid and never share a cell.
void TestPlacement::everyCopyUpToMaxCountFitsTheGrid() {
    for (const QString &code : SizeCodes()) {
        const ItemSize size = *ParseSizeCode(code);
        for (int x = 0; x <= 9; ++x) {
            for (int y = 0; y <= 9; ++y) {
                const Cell start{x, y};
                const int max = CapacityFrom(start, size).MaxCount;
                QSet<int> taken;
                // Every size code is tried from each of the 100 starts, and exactly MaxCount
                // copies are placed.
                for (const Cell c : PlacementCells(max, size, start)) {
                    QVERIFY2(c.X + size.W <= 10 && c.Y + size.H <= 10,
                             qPrintable(QStringLiteral("%1 from (%2,%3)").arg(code).arg(x).arg(y)));
                    for (int dx = 0; dx < size.W; ++dx)
                        for (int dy = 0; dy < size.H; ++dy)
                            taken.insert((c.Y + dy) * 10 + c.X + dx);
                }
                QCOMPARE(taken.size(), max * size.W * size.H);
                // One more copy would leave the grid or the band: the capacity is the most that fits.
                const QList<Cell> oneMore = PlacementCells(max + 1, size, start);
                const Cell extra = oneMore.last();
                QVERIFY2(extra.X + size.W > 10 || extra.Y + size.H > 10,
                         qPrintable(QStringLiteral("%1 from (%2,%3)").arg(code).arg(x).arg(y)));
            }
        }
    }
}

void TestPlacement::countRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("count");

    // With MaxCount 25 (a 2X2 item from (0, 0)); nullopt means MaxCount replaces the text.
    const std::optional<int> max = std::nullopt;
    QTest::newRow("MaxCount") << "25" << std::optional<int>(25);
    QTest::newRow("whole number below") << "3" << std::optional<int>(3);
    QTest::newRow("zero") << "0" << std::optional<int>(0);
    QTest::newRow("leading zeros") << "007" << std::optional<int>(7);
    // Leading zeros are read up to 18 digits in all.
    QTest::newRow("18 digits, the most read as a number") << "000000000000000007" << std::optional<int>(7);
    QTest::newRow("above MaxCount") << "26" << max;
    QTest::newRow("far above MaxCount") << "999" << max;
    // Digits too many for a 64-bit number are not read and give MaxCount.
    QTest::newRow("beyond 64 bits") << "123456789012345678901234567890" << max;
    QTest::newRow("emptied") << "" << max;
    QTest::newRow("letters") << "ab" << max;
    QTest::newRow("negative") << "-1" << max;
    QTest::newRow("negative zero") << "-0" << max;
    QTest::newRow("plus sign") << "+3" << max;
    // One trailing point is allowed; any other point, or any sign, fails the text.
    QTest::newRow("whole number with its point") << "3." << std::optional<int>(3);
    QTest::newRow("MaxCount with its point") << "25." << std::optional<int>(25);
    QTest::newRow("above MaxCount with its point") << "26." << max;
    QTest::newRow("a point alone") << "." << max;
    QTest::newRow("two points") << "3.." << max;
    QTest::newRow("point first") << ".3" << max;
    QTest::newRow("fraction") << "3.5" << max;
    QTest::newRow("fraction with comma") << "3,5" << max;
    QTest::newRow("exponent") << "1e3" << max;
    QTest::newRow("small exponent") << "1e1" << max;
    QTest::newRow("spaces") << " 7 " << max;
    QTest::newRow("full-width digit") << "９" << max;
    QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0663)) << max;
    QTest::newRow("hex") << "0x5" << max;
    QTest::newRow("infinity") << "inf" << max;
}

void TestPlacement::countRule() {
    QFETCH(QString, text);
    QFETCH(std::optional<int>, count);
    // MaxCount 25 matches a 2X2 item from the origin: 5 columns times 5 rows.
    QCOMPARE(CountWithin(text, 25), count);
}

void TestPlacement::sizeForItems_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("note"); // its start; empty: none

    QTest::newRow("all alike") << QStringList{"1X3", "1X3"} << "1X3" << QString();
    // The shared footprint takes the widest width and the tallest height: 1X4, 2X2 and 1X1 give 2
    // wide and 4 tall, so 2X4.
    QTest::newRow("the wider and the taller") << QStringList{"1X4", "2X2", "1X1"} << "2X4" << QString();
    // 2X1 is not among SizeCodes, yet it is still taken as the footprint, with a note naming item
    // 2 and its recorded code.
    QTest::newRow("a footprint none of them has")
        << QStringList{"1X1", "2X1"} << "2X1" << QStringLiteral("第 2 件物品：记录的尺寸代码“2X1”");
    // "大" has no size and counts as 1X1, so the footprint stays 1X2; the note says item 2's code
    // could not be read.
    QTest::newRow("a code without a size counts as 1X1")
        << QStringList{"1X2", "大"} << "1X2" << QStringLiteral("第 2 件物品：记录的尺寸代码“大”读不出宽和高");
    // Both items lack a size and the result is 1X1. The note expected is the one for item 1.
    QTest::newRow("the first note") << QStringList{"", "x"} << "1X1"
                                    << QStringLiteral("第 1 件物品：记录没有尺寸代码");
}

// Several items imported together share the footprint that holds each of them.
void TestPlacement::sizeForItems() {
    QFETCH(QStringList, codes);
    QFETCH(QString, code);
    QFETCH(QString, note);
    const ImportSize taken = SizeForItems(codes);
    QCOMPARE(taken.Code, code);
    // The Size must be what Code parses to, so the two fields never disagree.
    QCOMPARE(taken.Size, *ParseSizeCode(code));
    QCOMPARE(taken.Note.has_value(), !note.isEmpty());
    if (taken.Note)
        QVERIFY2(taken.Note->startsWith(note), qPrintable(*taken.Note));
}

// The test runs without a GUI application object, as nothing here opens a window.
QTEST_GUILESS_MAIN(TestPlacement)
#include "test_placement.moc"
