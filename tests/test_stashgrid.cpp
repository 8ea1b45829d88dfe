#include "grid/stashgrid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

using varnok::StashGrid;

namespace {

// Everything below is in pixels of the drawing area, which begins inside the
// 2-pixel border.
constexpr int kBorder = 2;
constexpr int kArea = 365;
constexpr int kGridStart = 33; // 500 twips

// 500, 1000, ..., 5000 twips at 96 dots per inch, rounded to the nearest pixel.
const QList<int> kLinePixels = {33, 67, 100, 133, 167, 200, 233, 267, 300, 333};

QImage picture(StashGrid &grid) {
    return grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb at(const QImage &image, int x, int y) {
    return image.pixel(x + kBorder, y + kBorder);
}

bool isDark(QRgb rgb) {
    return qGray(rgb) < 96;
}

QRgb background(const StashGrid &grid) {
    return grid.palette().color(grid.backgroundRole()).rgb();
}

// The bounding box of every pixel in `region` that differs from the background.
QRect inkBox(const QImage &image, const QRect &region, QRgb paper, int offset) {
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (image.pixel(x + offset, y + offset) != paper)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Where the ink of `digit` lies relative to the top-left corner of its
// character cell, found by drawing it alone with the picture's font.
QPoint inkOffset(const StashGrid &grid, const QString &digit) {
    const QFontMetrics metrics(grid.font());
    QImage image(metrics.height() * 3, metrics.height() * 3, QImage::Format_RGB32);
    image.fill(background(grid));
    {
        QPainter painter(&image);
        painter.setFont(grid.font());
        painter.setPen(grid.palette().color(grid.foregroundRole()));
        painter.drawText(QRect(QPoint(metrics.height(), metrics.height()), image.size()),
                         Qt::AlignLeft | Qt::AlignTop, digit);
    }
    const QRect box = inkBox(image, image.rect(), background(grid), 0);
    return box.topLeft() - QPoint(metrics.height(), metrics.height());
}

struct Label {
    QString text;
    QPoint topLeft;
    bool column;
};

QList<Label> allLabels() {
    const QList<int> columns = {45, 79, 112, 145, 179, 212, 245, 279, 312, 345};
    const QList<int> rows = {40, 73, 107, 140, 173, 207, 240, 273, 307, 340};
    QList<Label> labels;
    for (int i = 0; i < 10; ++i) {
        labels.append({QString::number(i), QPoint(columns[i], 13), true});
        labels.append({QString::number(i), QPoint(13, rows[i]), false});
    }
    return labels;
}

// The part of the margin that a label may ink: its character cell widened a
// little, cut off at the grid so that grid lines never count as ink.
QRect labelRegion(const StashGrid &grid, const Label &label) {
    const QFontMetrics metrics(grid.font());
    const QRect cell(label.topLeft, QSize(metrics.horizontalAdvance(label.text), metrics.height()));
    const QRect margin = label.column ? QRect(0, 0, kArea, kGridStart) : QRect(0, 0, kGridStart, kArea);
    return cell.adjusted(-4, -4, 4, 4) & margin;
}

int darkPixelsIn(const QImage &image, const QRect &region) {
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            count += isDark(at(image, x, y)) ? 1 : 0;
    return count;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestStashGrid : public QObject {
    Q_OBJECT

private slots:
    void pictureBox();
    void borderIsLeftAlone();
    void gridLines_data();
    void gridLines();
    void labels_data();
    void labels();
    void marginHoldsOnlyLabels();
    void crosses_data();
    void crosses();
    void everyGridCellShowsItsCross();
    void cellsOutsideGridShowNothing_data();
    void cellsOutsideGridShowNothing();
    void sameCellTwiceLooksAsOnce();
    void drawGridClearsCrosses();
    void crossesSurviveRepaint();
    void changesRequestRepaint_data();
    void changesRequestRepaint();
    void manyMarksKeepEachCellOnce();
};

void TestStashGrid::pictureBox() {
    StashGrid grid;
    QCOMPARE(grid.size(), QSize(369, 369));
    QCOMPARE(grid.frameWidth(), kBorder);
    QCOMPARE(grid.contentsRect(), QRect(kBorder, kBorder, kArea, kArea));
    QCOMPARE(grid.font().families().value(0), QStringLiteral("宋体"));
    QCOMPARE(grid.font().pointSizeF(), 14.25);
    QCOMPARE(grid.font().weight(), QFont::Normal);
    QVERIFY(!grid.font().italic());
}

// Lines and crosses that reach the grid's far side stop at the drawing area;
// the border around it looks as on an empty frame of the same kind.
void TestStashGrid::borderIsLeftAlone() {
    StashGrid grid;
    grid.MarkCell(9, 9);
    grid.MarkCell(9, 0);
    grid.MarkCell(0, 9);
    QFrame frame;
    frame.setFrameStyle(grid.frameStyle());
    frame.setLineWidth(grid.lineWidth());
    frame.setFixedSize(grid.size());
    const QImage plain = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage image = picture(grid);
    const QRect area = grid.contentsRect();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!area.contains(x, y) && image.pixel(x, y) != plain.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("border changed at (%1, %2)").arg(x).arg(y)));
}

// One scan across the picture: along a row (or a column) from `from` to the
// far edge of the drawing area, the dark pixels must be exactly `dark`.
void TestStashGrid::gridLines_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("dark");

    QList<int> wholeLine;
    for (int i = kGridStart; i < kArea; ++i)
        wholeLine.append(i);

    QTest::newRow("row on the line at 500 twips") << true << 33 << 0 << wholeLine;
    QTest::newRow("row on the line at 5000 twips") << true << 333 << 0 << wholeLine;
    QTest::newRow("row just below the line at 1000 twips") << true << 68 << 30 << kLinePixels;
    QTest::newRow("row just above the line at 1000 twips") << true << 66 << 30 << kLinePixels;
    QTest::newRow("row through cells") << true << 200 + 17 << 30 << kLinePixels;
    QTest::newRow("last row: no line at 5500 twips") << true << kArea - 1 << 30 << kLinePixels;
    QTest::newRow("column on the line at 500 twips") << false << 33 << 0 << wholeLine;
    QTest::newRow("column on the line at 5000 twips") << false << 333 << 0 << wholeLine;
    QTest::newRow("column just right of the line at 1000 twips") << false << 68 << 30 << kLinePixels;
    QTest::newRow("column just left of the line at 1000 twips") << false << 66 << 30 << kLinePixels;
    QTest::newRow("last column: no line at 5500 twips") << false << kArea - 1 << 30 << kLinePixels;
}

void TestStashGrid::gridLines() {
    QFETCH(bool, horizontal);
    QFETCH(int, at);
    QFETCH(int, from);
    QFETCH(QList<int>, dark);

    StashGrid grid;
    const QImage image = picture(grid);
    QList<int> found;
    for (int i = from; i < kArea; ++i) {
        const QRgb rgb = horizontal ? ::at(image, i, at) : ::at(image, at, i);
        if (isDark(rgb))
            found.append(i);
    }
    QCOMPARE(found, dark);
}

void TestStashGrid::labels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<bool>("column");
    for (const Label &label : allLabels()) {
        const QString name = QStringLiteral("%1 %2").arg(label.column ? "column" : "row", label.text);
        QTest::newRow(qPrintable(name)) << label.text << label.topLeft << label.column;
    }
}

// The ink of each label must sit where the same character drawn with its
// cell's top-left corner at the expected pixel puts it, whatever font the
// system supplies.
void TestStashGrid::labels() {
    QFETCH(QString, text);
    QFETCH(QPoint, topLeft);
    QFETCH(bool, column);

    StashGrid grid;
    const QImage image = picture(grid);
    const QRect region = labelRegion(grid, {text, topLeft, column});
    const QRect ink = inkBox(image, region, background(grid), kBorder);
    QVERIFY2(!ink.isEmpty(), "the label is missing");
    QCOMPARE(ink.topLeft(), topLeft + inkOffset(grid, text));
}

void TestStashGrid::marginHoldsOnlyLabels() {
    StashGrid grid;
    const QImage image = picture(grid);
    QList<QRect> regions;
    for (const Label &label : allLabels())
        regions.append(labelRegion(grid, label));

    for (int y = 0; y < kArea; ++y) {
        for (int x = 0; x < kArea; ++x) {
            const bool inMargin = x < kGridStart || y < kGridStart;
            const bool inLabel =
                std::any_of(regions.begin(), regions.end(), [&](const QRect &r) { return r.contains(x, y); });
            if (!inMargin || inLabel)
                continue;
            if (at(image, x, y) != background(grid))
                QFAIL(qPrintable(QStringLiteral("stray ink at (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestStashGrid::crosses_data() {
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QList<QPoint>>("dark");
    QTest::addColumn<QList<QPoint>>("light");

    // Cell (0, 0) spans pixels 33..67 both ways: both diagonals at 45 degrees.
    QTest::newRow("cell 0,0") << QPoint(0, 0)
                              << QList<QPoint>{{38, 38}, {50, 50}, {62, 62}, {62, 38}, {50, 50}, {38, 62}}
                              << QList<QPoint>{{40, 50}, {50, 40}, {55, 50}, {100 + 17, 50}, {50, 100 + 17}};
    // Cell (9, 9) spans 333..367; the border cuts both diagonals at 364.
    QTest::newRow("cell 9,9") << QPoint(9, 9) << QList<QPoint>{{340, 340}, {350, 350}, {364, 364},
                                                               {364, 336}, {357, 343}, {336, 364}}
                              << QList<QPoint>{{345, 350}, {350, 345}, {317, 317}, {350, 317}};
    // Cell (3, 0) spans 133..167 across and 33..67 down.
    QTest::newRow("cell 3,0") << QPoint(3, 0) << QList<QPoint>{{138, 38}, {150, 50}, {162, 38}, {138, 62}}
                              << QList<QPoint>{{50, 50}, {150, 40}, {117, 50}, {183, 50}, {150, 83}};
}

void TestStashGrid::crosses() {
    QFETCH(QPoint, cell);
    QFETCH(QList<QPoint>, dark);
    QFETCH(QList<QPoint>, light);

    StashGrid grid;
    grid.MarkCell(cell.x(), cell.y());
    const QImage image = picture(grid);
    for (const QPoint &p : dark)
        QVERIFY2(isDark(at(image, p.x(), p.y())),
                 qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
    for (const QPoint &p : light)
        QVERIFY2(!isDark(at(image, p.x(), p.y())),
                 qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
}

// A cross draws about 65 pixels inside its cell; an unmarked cell has none.
void TestStashGrid::everyGridCellShowsItsCross() {
    StashGrid grid;
    for (int y = 0; y < 10; y += 2)
        for (int x = 0; x < 10; ++x)
            grid.MarkCell(x, y + x % 2);
    const QImage image = picture(grid);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const int right = x == 9 ? kArea : kLinePixels.value(x + 1);
            const int bottom = y == 9 ? kArea : kLinePixels.value(y + 1);
            const QRect inside(QPoint(kLinePixels[x] + 1, kLinePixels[y] + 1), QPoint(right - 1, bottom - 1));
            const bool marked = (y % 2) == (x % 2);
            const int dark = darkPixelsIn(image, inside);
            QVERIFY2(marked ? dark > 50 : dark == 0,
                     qPrintable(QStringLiteral("cell %1,%2: %3").arg(x).arg(y).arg(dark)));
        }
    }
}

void TestStashGrid::cellsOutsideGridShowNothing_data() {
    QTest::addColumn<QPoint>("cell");
    QTest::newRow("12,3 right of the grid") << QPoint(12, 3);
    QTest::newRow("10,0 just right") << QPoint(10, 0);
    QTest::newRow("0,10 just below") << QPoint(0, 10);
    QTest::newRow("15,11 farthest a record can name") << QPoint(15, 11);
    QTest::newRow("-1,-1 over the labels' corner") << QPoint(-1, -1);
    QTest::newRow("-1,4 over the row labels") << QPoint(-1, 4);
    QTest::newRow("4,-1 over the column labels") << QPoint(4, -1);
    QTest::newRow("largest 16-bit") << QPoint(32767, 32767);
    QTest::newRow("smallest 16-bit") << QPoint(-32768, -32768);
}

void TestStashGrid::cellsOutsideGridShowNothing() {
    QFETCH(QPoint, cell);
    StashGrid empty;
    StashGrid grid;
    grid.MarkCell(cell.x(), cell.y());
    QCOMPARE(grid.MarkedCells(), QList<QPoint>{cell});
    QCOMPARE(picture(grid), picture(empty));
}

void TestStashGrid::sameCellTwiceLooksAsOnce() {
    StashGrid once;
    once.MarkCell(4, 7);
    StashGrid twice;
    twice.MarkCell(4, 7);
    twice.MarkCell(4, 7);
    QCOMPARE(picture(twice), picture(once));
    QCOMPARE(twice.MarkedCells(), QList<QPoint>{QPoint(4, 7)});
}

void TestStashGrid::drawGridClearsCrosses() {
    StashGrid fresh;
    const QImage empty = picture(fresh);
    StashGrid grid;
    grid.MarkCell(0, 0);
    grid.MarkCell(5, 5);
    grid.MarkCell(9, 9);
    QVERIFY(picture(grid) != empty);

    grid.DrawGrid();
    QVERIFY(grid.MarkedCells().isEmpty());
    QCOMPARE(picture(grid), empty);
    grid.DrawGrid();
    QCOMPARE(picture(grid), empty);

    grid.MarkCell(2, 3);
    QCOMPARE(grid.MarkedCells(), QList<QPoint>{QPoint(2, 3)});
}

void TestStashGrid::crossesSurviveRepaint() {
    StashGrid grid;
    grid.MarkCell(0, 0);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QImage before = picture(grid);
    QVERIFY(isDark(at(before, 50, 50)));

    grid.repaint();
    QCoreApplication::processEvents();
    const QImage after = picture(grid);
    QVERIFY(isDark(at(after, 50, 50)));
    QCOMPARE(after, before);
}

void TestStashGrid::changesRequestRepaint_data() {
    QTest::addColumn<bool>("mark");
    QTest::newRow("MarkCell") << true;
    QTest::newRow("DrawGrid") << false;
}

// Without a repaint request a shown picture would keep its old pixels until
// something else covered it.
void TestStashGrid::changesRequestRepaint() {
    QFETCH(bool, mark);
    StashGrid grid;
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    PaintCounter counter;
    grid.installEventFilter(&counter);

    if (mark)
        grid.MarkCell(1, 1);
    else
        grid.DrawGrid();
    QTRY_VERIFY(counter.paints > 0);
}

// A damaged file may claim 32767 items: the picture keeps each cell once and
// looks the same as for every cell marked once.
void TestStashGrid::manyMarksKeepEachCellOnce() {
    StashGrid reference;
    for (int i = 0; i < 100; ++i)
        reference.MarkCell(i % 10, i / 10);

    StashGrid grid;
    for (int i = 0; i < 32767; ++i)
        grid.MarkCell(i % 16, (i / 16) % 12);
    const QImage image = picture(grid);
    QCOMPARE(grid.MarkedCells().size(), 16 * 12);
    QCOMPARE(image, picture(reference));
}

QTEST_MAIN(TestStashGrid)
#include "test_stashgrid.moc"
