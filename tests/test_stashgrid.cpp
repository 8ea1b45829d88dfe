// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "grid/stashgrid.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

using varnok::StashGrid;

namespace {

// Everything below is in pixels of the drawing area, which begins inside the
// 2-pixel border.
constexpr int kBorder = 2;
// The widget is 369 pixels square with a 2-pixel frame, leaving 369 − 2·2 = 365 drawing-area
// pixels each way, so loops over the area run 0..364.
constexpr int kArea = 365;
// Pixels 0..32 on each axis form the label margin; the first grid line and the first cell begin at
// 33.
constexpr int kGridStart = 33; // 500 twips

// 500, 1000, ..., 5000 twips at 96 dots per inch, rounded to the nearest pixel.
const QList<int> kLinePixels = {33, 67, 100, 133, 167, 200, 233, 267, 300, 333};

// Grabs the whole widget, frame included, and converts to RGB32 so pixel reads and image
// comparisons always see one format whatever the backing store uses.
QImage picture(StashGrid &grid) {
    return grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Takes drawing-area coordinates and shifts them by the frame width into the grabbed image, so (0,
// 0) is the first pixel inside the border.
QRgb at(const QImage &image, int x, int y) {
    return image.pixel(x + kBorder, y + kBorder);
}

// Pure black, the colour the highlight test expects lines and crosses to keep exactly.
const QRgb kBlack = qRgb(0, 0, 0);

// A pixel counts as ink only when its grey value is below 96, so faint anti-aliased edges and
// light fills such as the highlight do not count.
bool isDark(QRgb rgb) {
    return qGray(rgb) < 96;
}

// The colour the widget paints where nothing is drawn, taken from its own palette so the checks
// hold under any style.
QRgb background(const StashGrid &grid) {
    return grid.palette().color(grid.backgroundRole()).rgb();
}

// The bounding box of every pixel in `region` that differs from the background.
QRect inkBox(const QImage &image, const QRect &region, QRgb paper, int offset) {
    // offset converts region coordinates into image coordinates: kBorder for a grabbed picture, 0
    // for a plain image. Uniting with a null QRect yields the other rectangle, so the box starts
    // null and stays null when every pixel matches paper.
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
    // The image is three line-heights square and the text starts one line-height in from its
    // top-left, so ink that a font puts left of or above its cell still lands inside the image.
    QImage image(metrics.height() * 3, metrics.height() * 3, QImage::Format_RGB32);
    image.fill(background(grid));
    {
        // The painter lives in its own scope so painting has ended before the pixels are read
        // back.
        QPainter painter(&image);
        painter.setFont(grid.font());
        painter.setPen(grid.palette().color(grid.foregroundRole()));
        painter.drawText(QRect(QPoint(metrics.height(), metrics.height()), image.size()),
                         Qt::AlignLeft | Qt::AlignTop, digit);
    }
    // Subtracting the drawing origin gives the ink's offset from the cell corner; for a font whose
    // digit ink starts 1 pixel right and 3 pixels down, the result is (1, 3).
    const QRect box = inkBox(image, image.rect(), background(grid), 0);
    return box.topLeft() - QPoint(metrics.height(), metrics.height());
}

// One axis label: its digit, where its character cell's top-left should fall in drawing-area
// pixels, and whether it heads a column in the top margin or a row in the left margin.
struct Label {
    QString text;
    QPoint topLeft;
    bool column;
};

// Builds 20 labels, digits 0..9 once along the top at y 13 and once down the left at x 13; the
// other coordinate of each comes from the fixed lists below and lies within its cell's span
// between kLinePixels entries.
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
    // The character cell is the text's advance wide and the font's height tall, so it follows
    // whatever font the widget ends up with rather than fixed sizes.
    const QRect cell(label.topLeft, QSize(metrics.horizontalAdvance(label.text), metrics.height()));
    // The column-label margin is the top strip y 0..32 and the row-label margin the left strip x
    // 0..32; both stop just before the grid line at 33.
    const QRect margin = label.column ? QRect(0, 0, kArea, kGridStart) : QRect(0, 0, kGridStart, kArea);
    // Widening by 4 on every side allows for glyph overhang, and the intersection stops a label
    // region from reaching a line; row label 9 at (13, 340), for instance, never extends past x
    // 32.
    return cell.adjusted(-4, -4, 4, 4) & margin;
}

// Counts ink pixels in a region given in drawing-area coordinates, both edges included.
int darkPixelsIn(const QImage &image, const QRect &region) {
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            count += isDark(at(image, x, y)) ? 1 : 0;
    return count;
}

// A record to mark: its cell and its label.
struct Marked {
    QPoint cell;
    QString label;
};
using MarkList = QList<Marked>;

// Marks the cells in list order, then hands the grid a label function holding a copy of the list;
// index i answers with the i-th entry's label, and QList::value gives an empty label for an index
// past the end.
void markAll(StashGrid &grid, const MarkList &marks) {
    for (const Marked &mark : marks)
        grid.MarkCell(mark.cell.x(), mark.cell.y());
    grid.SetLabels([marks](qsizetype i) { return marks.value(i).label; });
}

// The pixels of a grid cell, from its left and top line up to the next ones.
QRect cellRect(const QPoint &cell) {
    // Cells 0..8 end just before the next line, while cell 9 has no closing line and runs to the
    // area's edge: cell (0, 0) gives (33, 33)..(66, 66), cell (9, 9) gives (333, 333)..(364, 364).
    const int right = cell.x() == 9 ? kArea : kLinePixels.value(cell.x() + 1);
    const int bottom = cell.y() == 9 ? kArea : kLinePixels.value(cell.y() + 1);
    return QRect(QPoint(kLinePixels[cell.x()], kLinePixels[cell.y()]), QPoint(right - 1, bottom - 1));
}

// Where a crowded cell's number may go: the upper half of the cell, above the
// crossing of its diagonals.
QRect countRegion(const QPoint &cell) {
    // Starts one pixel past the cell's top and left lines and is 16 pixels tall; for cell (4, 7)
    // that is x 168..199, y 268..283.
    const QRect inside = cellRect(cell).adjusted(1, 1, 0, 0);
    return QRect(inside.topLeft(), QSize(inside.width(), 16));
}

// The free corner left of the column labels and above the row labels.
const QRect kCorner(0, 0, kGridStart, kGridStart);

// The drawing-area pixels at which two pictures differ.
QList<QPoint> differences(const QImage &a, const QImage &b) {
    // Compares only the drawing area, so frame pixels never count; points come in row-major order
    // in drawing-area coordinates.
    QList<QPoint> found;
    for (int y = 0; y < kArea; ++y)
        for (int x = 0; x < kArea; ++x)
            if (at(a, x, y) != at(b, x, y))
                found.append(QPoint(x, y));
    return found;
}

// std::all_of is true for an empty list, so no differences passes this check; callers assert
// non-emptiness separately where it matters.
bool allInside(const QList<QPoint> &points, const QRect &region) {
    return std::all_of(points.begin(), points.end(), [&](const QPoint &p) { return region.contains(p); });
}

// Hovers at a drawing-area pixel and returns the tooltip then shown, or the
// empty text when none shows.
QString hover(StashGrid &grid, const QPoint &pixel) {
    // The event carries the widget position shifted past the frame and the matching global
    // position, as a real tooltip event would.
    const QPoint pos = pixel + QPoint(kBorder, kBorder);
    QHelpEvent help(QEvent::ToolTip, pos, grid.mapToGlobal(pos));
    // sendEvent delivers synchronously, so the widget's tooltip handling has finished when it
    // returns.
    QApplication::sendEvent(&grid, &help);
    // An ignored event and a hidden tooltip both read as no tooltip, which the margin and corner
    // rows expect.
    if (!help.isAccepted() || !QToolTip::isVisible())
        return QString();
    return QToolTip::text();
}

// Counts paint events reaching the watched widget and lets each through, since the base filter
// returns false.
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

// Each test builds its own StashGrid and judges it by grabbed pixels, emitted signals or the
// grid's queries; the only state shared between rows is the application-wide tooltip, which
// toolTips hides first.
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
    void toolTips_data();
    void toolTips();
    void clicks_data();
    void clicks();
    void cornerClicks_data();
    void cornerClicks();
    void highlight_data();
    void highlight();
    void highlightMovesAndClears();
    void crowdedCells_data();
    void crowdedCells();
    void outsideCorner_data();
    void outsideCorner();
};

void TestStashGrid::pictureBox() {
    StashGrid grid;
    // 369 is the 365-pixel drawing area plus the 2-pixel frame on each side.
    QCOMPARE(grid.size(), QSize(369, 369));
    QCOMPARE(grid.frameWidth(), kBorder);
    QCOMPARE(grid.contentsRect(), QRect(kBorder, kBorder, kArea, kArea));
    // The label font is pinned by family name, at 14.25 points, normal weight and upright.
    QCOMPARE(grid.font().families().value(0), QStringLiteral("宋体"));
    QCOMPARE(grid.font().pointSizeF(), 14.25);
    QCOMPARE(grid.font().weight(), QFont::Normal);
    QVERIFY(!grid.font().italic());
}

// Lines and crosses that reach the grid's far side stop at the drawing area;
// the border around it looks as on an empty frame of the same kind.
void TestStashGrid::borderIsLeftAlone() {
    StashGrid grid;
    // Cells (9, 9), (9, 0) and (0, 9) have diagonals ending at the area's right or bottom edge,
    // where drawing one pixel too far would hit the frame.
    grid.MarkCell(9, 9);
    grid.MarkCell(9, 0);
    grid.MarkCell(0, 9);
    // A bare QFrame with the same style, line width and size shows the frame alone; every pixel
    // outside contentsRect must match it exactly.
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

    // Every pixel from the first line at 33 to the last area pixel 364: a row or column lying on a
    // grid line is dark all along.
    QList<int> wholeLine;
    for (int i = kGridStart; i < kArea; ++i)
        wholeLine.append(i);

    // Scans along a line start at 0, so that row's margin pixels, left of 33, must not be dark.
    QTest::newRow("row on the line at 500 twips") << true << 33 << 0 << wholeLine;
    QTest::newRow("row on the line at 5000 twips") << true << 333 << 0 << wholeLine;
    // Scans off the lines start at 30, past the labels, and must meet only the ten crossing lines.
    QTest::newRow("row just below the line at 1000 twips") << true << 68 << 30 << kLinePixels;
    QTest::newRow("row just above the line at 1000 twips") << true << 66 << 30 << kLinePixels;
    // 217 lies inside the cell row 200..232, away from every horizontal line.
    QTest::newRow("row through cells") << true << 200 + 17 << 30 << kLinePixels;
    // A closing line at 5500 twips would fall near pixel 367, past the area, so pixel 364 meets
    // only the crossing lines.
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
        // ::at is needed because the fetched column named at hides the helper function.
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
        // Names such as "column 3" and "row 3" keep the 20 data rows distinct.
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
    // The region is in drawing-area coordinates and inkBox adds kBorder for the grab, so the box
    // compares directly with topLeft.
    const QRect region = labelRegion(grid, {text, topLeft, column});
    const QRect ink = inkBox(image, region, background(grid), kBorder);
    QVERIFY2(!ink.isEmpty(), "the label is missing");
    // The expected corner is the cell corner plus this font's ink offset: column label 0 at (45,
    // 13) with an offset of (1, 3) must show ink from (46, 16).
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
            // The margin is the L-shaped band left of x 33 or above y 33; pixels of the grid
            // itself are not checked here.
            const bool inMargin = x < kGridStart || y < kGridStart;
            const bool inLabel =
                std::any_of(regions.begin(), regions.end(), [&](const QRect &r) { return r.contains(x, y); });
            // Pixels in the grid or inside any label's region are skipped; every other margin
            // pixel must equal the background exactly.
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
    // One mark on an otherwise blank grid: the dark points lie on its diagonals, the light ones
    // between them or in neighbouring cells.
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
    // For each even y the loop marks (x, y + x % 2), a checkerboard of 50 cells whose x and y
    // share parity; x = 3, y = 0 marks (3, 1).
    for (int y = 0; y < 10; y += 2)
        for (int x = 0; x < 10; ++x)
            grid.MarkCell(x, y + x % 2);
    const QImage image = picture(grid);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const int right = x == 9 ? kArea : kLinePixels.value(x + 1);
            const int bottom = y == 9 ? kArea : kLinePixels.value(y + 1);
            // The inside skips the cell's own top and left line pixels and stops before the next
            // lines, so grid lines never add to the dark count.
            const QRect inside(QPoint(kLinePixels[x] + 1, kLinePixels[y] + 1), QPoint(right - 1, bottom - 1));
            const bool marked = (y % 2) == (x % 2);
            const int dark = darkPixelsIn(image, inside);
            // More than 50 dark pixels counts as a cross, as one draws about 65; any dark pixel in
            // an unmarked cell would mean a neighbour's cross spilled over.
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
    // The ends of a signed 16-bit coordinate range must draw nothing either.
    QTest::newRow("largest 16-bit") << QPoint(32767, 32767);
    QTest::newRow("smallest 16-bit") << QPoint(-32768, -32768);
}

void TestStashGrid::cellsOutsideGridShowNothing() {
    QFETCH(QPoint, cell);
    StashGrid empty;
    StashGrid grid;
    grid.MarkCell(cell.x(), cell.y());
    // The grid still records the cell even though it draws nothing for it.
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
    // MarkedCells lists a cell once however often it was marked.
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

    // DrawGrid forgets every mark and draws the bare grid; a second call on a blank grid changes
    // nothing.
    grid.DrawGrid();
    QVERIFY(grid.MarkedCells().isEmpty());
    QCOMPARE(picture(grid), empty);
    grid.DrawGrid();
    QCOMPARE(picture(grid), empty);

    // Marking after a reset starts a fresh list that holds only the new cell.
    grid.MarkCell(2, 3);
    QCOMPARE(grid.MarkedCells(), QList<QPoint>{QPoint(2, 3)});
}

void TestStashGrid::crossesSurviveRepaint() {
    StashGrid grid;
    grid.MarkCell(0, 0);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QImage before = picture(grid);
    // (50, 50) is the centre of cell (0, 0), where its diagonals cross.
    QVERIFY(isDark(at(before, 50, 50)));

    // repaint paints at once and processEvents flushes anything it queued, so the second grab
    // shows the picture redrawn from the kept marks.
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
    // Draining the first paint events before the counter goes in means any paint it counts comes
    // from the call below.
    QCoreApplication::processEvents();
    PaintCounter counter;
    grid.installEventFilter(&counter);

    if (mark)
        grid.MarkCell(1, 1);
    else
        grid.DrawGrid();
    // QTRY_VERIFY keeps processing events until a paint arrives or its default timeout runs out;
    // DrawGrid must ask for one even on a grid that is already blank.
    QTRY_VERIFY(counter.paints > 0);
}

// A damaged file may claim 32767 items: the picture keeps each cell once and
// looks the same as for every cell marked once.
void TestStashGrid::manyMarksKeepEachCellOnce() {
    StashGrid reference;
    // The reference marks each of the 100 grid cells exactly once.
    for (int i = 0; i < 100; ++i)
        reference.MarkCell(i % 10, i / 10);

    StashGrid grid;
    // x runs 0..15 and y 0..11, so the 32767 marks name 16 × 12 = 192 distinct cells, 100 inside
    // the grid, each marked about 170 times.
    for (int i = 0; i < 32767; ++i)
        grid.MarkCell(i % 16, (i / 16) % 12);
    const QImage image = picture(grid);
    QCOMPARE(grid.MarkedCells().size(), 16 * 12);
    // Without SetAnnotated(true) repeated marks draw no count and the 92 cells outside draw
    // nothing, so the picture matches the reference.
    QCOMPARE(image, picture(reference));
}

void TestStashGrid::toolTips_data() {
    QTest::addColumn<MarkList>("marks");
    QTest::addColumn<bool>("drawGridAfter");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("expected");

    // An ordinary label text shared by several rows.
    const QString seed = QStringLiteral("1000A0000500F87CEF03");
    // Pixel (50, 117) lies in column 0 (33..66) and row 2 (100..132), which holds no mark; an
    // empty cell still gets a tooltip.
    QTest::newRow("empty cell") << MarkList{{{0, 0}, seed}} << false << QPoint(50, 117)
                                << QStringLiteral("X 0, Y 2：空");
    QTest::newRow("one item: its label as given")
        << MarkList{{{0, 0}, seed}} << false << QPoint(50, 50) << QStringLiteral("X 0, Y 0：") + seed;
    // Four copies of the label and a trailing ellipsis character: the tooltip must show all of it.
    const QString named = QStringLiteral("伊斯（1X1） ") + seed.repeated(4) + QChar(0x2026);
    QTest::newRow("a long label with a name is not cut")
        << MarkList{{{7, 2}, named}} << false << QPoint(280, 110) << QStringLiteral("X 7, Y 2：") + named;
    // Cell 3,6 is marked first and third, so its tooltip lists those two labels in that order and
    // leaves out the 4,6 label.
    QTest::newRow("two items in a cell, in marking order")
        << MarkList{{{3, 6}, "AA"}, {{4, 6}, "BB"}, {{3, 6}, "CC"}} << false << QPoint(150, 250)
        << QStringLiteral("X 3, Y 6：AA\nX 3, Y 6：CC");
    QTest::newRow("marked without a label")
        << MarkList{{{5, 5}, QString()}} << false << QPoint(200, 200) << QStringLiteral("X 5, Y 5");
    // (67, 67) lies on the lines at 1000 twips and belongs to the cell they begin, 1,1, while (66,
    // 66) is the last pixel of cell 0,0.
    QTest::newRow("top-left line pixel belongs to the cell")
        << MarkList{{{1, 1}, "AB"}} << false << QPoint(67, 67) << QStringLiteral("X 1, Y 1：AB");
    QTest::newRow("pixel before the next line belongs to the cell")
        << MarkList{{{0, 0}, "AB"}} << false << QPoint(66, 66) << QStringLiteral("X 0, Y 0：AB");
    QTest::newRow("cell 9,9 at the far edge")
        << MarkList{{{9, 9}, "AB"}} << false << QPoint(364, 364) << QStringLiteral("X 9, Y 9：AB");
    // DrawGrid forgets the marks, so the hovered cell reads as empty afterwards.
    QTest::newRow("forgotten by DrawGrid")
        << MarkList{{{0, 0}, seed}} << true << QPoint(50, 50) << QStringLiteral("X 0, Y 0：空");
    // Only (12, 3) and (0, 10) lie outside, so the corner tooltip counts 2 and lists them in
    // marking order, leaving out (1, 1).
    QTest::newRow("corner lists the items outside the grid")
        << MarkList{{{12, 3}, "AB"}, {{1, 1}, "CD"}, {{0, 10}, "EF"}} << false << QPoint(10, 10)
        << QStringLiteral("网格外有 2 件物品：\nX 12, Y 3：AB\nX 0, Y 10：EF");
    QTest::newRow("corner without items outside: no tooltip")
        << MarkList{{{1, 1}, "CD"}} << false << QPoint(10, 10) << QString();
    // The label margins never show a tooltip, whatever is marked.
    QTest::newRow("row labels: no tooltip")
        << MarkList{{{0, 0}, "AB"}} << false << QPoint(10, 50) << QString();
    QTest::newRow("column labels: no tooltip")
        << MarkList{{{0, 0}, "AB"}} << false << QPoint(50, 10) << QString();

    MarkList crowd;
    QStringList lines;
    // 25 labels in one cell: the expected tooltip has the first 20 lines, then one line counting
    // the other 5.
    for (int i = 0; i < 25; ++i) {
        crowd.append({{2, 2}, QStringLiteral("L%1").arg(i)});
        if (i < 20)
            lines.append(QStringLiteral("X 2, Y 2：L%1").arg(i));
    }
    lines.append(QStringLiteral("……另有 5 件"));
    // (100, 100) lies on the lines that begin cell 2,2, so it hovers that cell.
    QTest::newRow("a crowd beyond the tooltip's lines")
        << crowd << false << QPoint(100, 100) << lines.join('\n');
}

void TestStashGrid::toolTips() {
    QFETCH(MarkList, marks);
    QFETCH(bool, drawGridAfter);
    QFETCH(QPoint, pixel);
    QFETCH(QString, expected);

    // Any tooltip left by an earlier row is hidden and awaited first, so a stale one cannot pass
    // for this row's answer.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    StashGrid grid;
    // Every row runs with annotations on, set before any mark.
    grid.SetAnnotated(true);
    markAll(grid, marks);
    if (drawGridAfter)
        grid.DrawGrid();
    // The grid is shown and exposed so a tooltip can appear over it.
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(hover(grid, pixel), expected);
}

void TestStashGrid::clicks_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<QPoint>>("clicked");

    const int left = Qt::LeftButton;
    // Positions are in drawing-area pixels; clicks adds the frame offset before sending the
    // events.
    QTest::newRow("cell 0,0 on its lines")
        << QPoint(33, 33) << QPoint(33, 33) << left << QList<QPoint>{{0, 0}};
    QTest::newRow("cell 0,0 before the next lines")
        << QPoint(66, 66) << QPoint(66, 66) << left << QList<QPoint>{{0, 0}};
    QTest::newRow("cell 1,1 on its lines")
        << QPoint(67, 67) << QPoint(67, 67) << left << QList<QPoint>{{1, 1}};
    // Press and release a few pixels apart but both inside cell 3,6 still make one click.
    QTest::newRow("cell 3,6") << QPoint(150, 250) << QPoint(152, 249) << left << QList<QPoint>{{3, 6}};
    QTest::newRow("cell 9,9 at the far edge")
        << QPoint(364, 364) << QPoint(364, 364) << left << QList<QPoint>{{9, 9}};
    QTest::newRow("column labels") << QPoint(50, 10) << QPoint(50, 10) << left << QList<QPoint>{};
    QTest::newRow("row labels") << QPoint(10, 50) << QPoint(10, 50) << left << QList<QPoint>{};
    QTest::newRow("free corner") << QPoint(10, 10) << QPoint(10, 10) << left << QList<QPoint>{};
    // -1 becomes widget pixel 1, inside the frame, which names no cell.
    QTest::newRow("border") << QPoint(-1, 100) << QPoint(-1, 100) << left << QList<QPoint>{};
    QTest::newRow("right button") << QPoint(50, 50) << QPoint(50, 50) << int(Qt::RightButton)
                                  << QList<QPoint>{};
    // The release at x 100 lands in cell 2,0 rather than the pressed cell 0,0, so no click is
    // sent.
    QTest::newRow("released on another cell") << QPoint(50, 50) << QPoint(100, 50) << left << QList<QPoint>{};
}

void TestStashGrid::clicks() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(int, button);
    QFETCH(QList<QPoint>, clicked);

    StashGrid grid;
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy spy(&grid, &StashGrid::CellClicked);
    const QPoint border(kBorder, kBorder);
    QTest::mousePress(&grid, Qt::MouseButton(button), {}, press + border);
    QTest::mouseRelease(&grid, Qt::MouseButton(button), {}, release + border);
    QList<QPoint> got;
    // The first two arguments of CellClicked are the cell's x and y.
    for (const QList<QVariant> &args : spy)
        got.append(QPoint(args.at(0).toInt(), args.at(1).toInt()));
    QCOMPARE(got, clicked);
}

void TestStashGrid::cornerClicks_data() {
    QTest::addColumn<QList<QPoint>>("marked");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("outsideClicks");
    QTest::addColumn<int>("cellClicks");

    // (1, 1) lies inside the grid and (12, 3) outside, so the corner counts one record.
    const QList<QPoint> outside{{1, 1}, {12, 3}};
    // The release at (20, 25) is still inside the corner's 0..32 square, so the press and release
    // make one corner click.
    QTest::newRow("the corner counting records outside")
        << outside << QPoint(10, 10) << QPoint(20, 25) << 1 << 0;
    // With nothing outside the grid the corner shows no number, and a click on it sends nothing.
    QTest::newRow("the corner with nothing outside")
        << QList<QPoint>{{1, 1}} << QPoint(10, 10) << QPoint(10, 10) << 0 << 0;
    QTest::newRow("pressed on the corner, released on a cell")
        << outside << QPoint(10, 10) << QPoint(50, 50) << 0 << 0;
    QTest::newRow("pressed on a cell, released on the corner")
        << outside << QPoint(50, 50) << QPoint(10, 10) << 0 << 0;
    // (70, 70) lies in cell 1,1: a cell click, not a corner one.
    QTest::newRow("a cell is still a cell") << outside << QPoint(70, 70) << QPoint(70, 70) << 0 << 1;
}

// A left click on the number of records outside the grid.
void TestStashGrid::cornerClicks() {
    QFETCH(QList<QPoint>, marked);
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(int, outsideClicks);
    QFETCH(int, cellClicks);

    StashGrid grid;
    grid.SetAnnotated(true);
    for (const QPoint &cell : marked)
        grid.MarkCell(cell.x(), cell.y());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy outside(&grid, &StashGrid::OutsideClicked);
    QSignalSpy cells(&grid, &StashGrid::CellClicked);
    const QPoint border(kBorder, kBorder);
    QTest::mousePress(&grid, Qt::LeftButton, {}, press + border);
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, release + border);
    QCOMPARE(outside.size(), outsideClicks);
    QCOMPARE(cells.size(), cellClicks);
}

void TestStashGrid::highlight_data() {
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<bool>("inside");
    QTest::newRow("empty cell 3,4") << QPoint(3, 4) << true;
    QTest::newRow("marked cell 0,0") << QPoint(0, 0) << true;
    QTest::newRow("crowded cell 5,5") << QPoint(5, 5) << true;
    QTest::newRow("cell 9,9 at the border") << QPoint(9, 9) << true;
    // Cells outside the grid, on either side of it, put the highlight on the corner instead.
    QTest::newRow("outside the grid 10,0: the free corner") << QPoint(10, 0) << false;
    QTest::newRow("left of and above the grid -1,-1: the free corner") << QPoint(-1, -1) << false;
}

// The fill lies behind the grid: every black pixel of the plain picture (lines
// and crosses) stays as it was, and only the cell's other pixels change, the
// blank ones all to one light colour. A cell outside the grid fills the free
// corner, behind the number that counts such cells.
void TestStashGrid::highlight() {
    QFETCH(QPoint, cell);
    QFETCH(bool, inside);

    // The annotated marks include a crowded cell 5,5, an outside cell on each side of the grid and
    // several single cells, so the fill is checked behind crosses, a count and the corner number.
    const MarkList marks{{{0, 0}, "A"}, {{5, 5}, "B"},  {{5, 5}, "C"},  {{9, 9}, "D"},
                         {{4, 4}, "E"}, {{10, 0}, "F"}, {{-1, -1}, "G"}};
    StashGrid plain;
    plain.SetAnnotated(true);
    markAll(plain, marks);
    // The same grid without a highlight serves as the reference.
    const QImage before = picture(plain);

    StashGrid grid;
    grid.SetAnnotated(true);
    markAll(grid, marks);
    grid.SetHighlight(cell.x(), cell.y());
    // Highlight reports the cell exactly as given, even one outside the grid.
    QCOMPARE(grid.Highlight(), std::optional<QPoint>(cell));
    const QImage after = picture(grid);
    const QRect region = inside ? cellRect(cell) : kCorner;
    const QList<QPoint> changed = differences(before, after);
    QVERIFY(!changed.isEmpty());
    // Every changed pixel lies in the highlighted cell's rectangle, or in the corner for an
    // outside cell.
    QVERIFY(allInside(changed, region));
    QSet<QRgb> fills;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            // Pure black pixels must stay black and former background pixels must all take one
            // fill colour; other pixels, such as anti-aliased edges or count digits, may change
            // freely.
            if (at(before, x, y) == kBlack) {
                QCOMPARE(at(after, x, y), kBlack);
            } else if (at(before, x, y) == background(grid)) {
                fills.insert(at(after, x, y));
            }
        }
    }
    QCOMPARE(fills.size(), 1);
    const QRgb fill = *fills.begin();
    QVERIFY(fill != background(grid));
    // A grey value above 200 keeps lines, crosses and numbers readable over the fill.
    QVERIFY2(qGray(fill) > 200, "the highlight must stay light");
}

void TestStashGrid::highlightMovesAndClears() {
    StashGrid reference;
    reference.MarkCell(1, 1);
    // The reference shows only a highlight at 2,2, the state grid must reach after the move.
    reference.SetHighlight(2, 2);
    StashGrid plain;
    plain.MarkCell(1, 1);

    StashGrid grid;
    grid.MarkCell(1, 1);
    grid.SetHighlight(1, 1);
    // Moving the highlight must leave no trace on the cell it left.
    grid.SetHighlight(2, 2);
    QCOMPARE(picture(grid), picture(reference));
    QVERIFY(picture(grid) != picture(plain));

    grid.ClearHighlight();
    QCOMPARE(grid.Highlight(), std::nullopt);
    QCOMPARE(picture(grid), picture(plain));

    grid.SetHighlight(1, 1);
    // DrawGrid clears the highlight together with the marks.
    grid.DrawGrid();
    QCOMPARE(grid.Highlight(), std::nullopt);
    StashGrid fresh;
    QCOMPARE(picture(grid), picture(fresh));
}

void TestStashGrid::crowdedCells_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one: no number") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
    QTest::newRow("twelve") << 12;
    QTest::newRow("the largest stash in one cell") << 32767;
}

// The number appears in the upper half of the crowded cell only, changes with
// the count, and leaves the cross and everything else as drawn.
void TestStashGrid::crowdedCells() {
    QFETCH(int, count);
    const QPoint cell(4, 7);

    // Grids come back through std::unique_ptr because a QWidget can be neither copied nor moved
    // out of the lambda.
    auto crowded = [&](int n) {
        auto grid = std::make_unique<StashGrid>();
        grid->SetAnnotated(true);
        // An extra single mark at 0,0 shows that only the crowded cell gains a number.
        grid->MarkCell(0, 0);
        for (int i = 0; i < n; ++i)
            grid->MarkCell(cell.x(), cell.y());
        return grid;
    };
    StashGrid plain;
    // The reference is unannotated, with both cells marked once.
    plain.MarkCell(0, 0);
    plain.MarkCell(cell.x(), cell.y());
    const QImage reference = picture(plain);

    const auto grid = crowded(count);
    // CountIn counts every mark of the cell, repeats included, unlike MarkedCells.
    QCOMPARE(grid->CountIn(cell.x(), cell.y()), count);
    const QImage image = picture(*grid);
    const QList<QPoint> changed = differences(reference, image);
    // With one mark the annotated picture must equal the unannotated one: no number appears.
    if (count == 1) {
        QVERIFY(changed.isEmpty());
        return;
    }
    QVERIFY2(!changed.isEmpty(), "a crowded cell must show its count");
    // The number may only change pixels in the 16-pixel band above the diagonals' crossing, and
    // only pixels that were light before.
    QVERIFY(allInside(changed, countRegion(cell)));
    for (const QPoint &p : changed)
        QVERIFY2(!isDark(at(reference, p.x(), p.y())), "the number must not cover the cross or the lines");

    // One more mark must change the drawn number; for the 32767 row this builds 32768 marks.
    const QImage more = picture(*crowded(count + 1));
    QVERIFY2(!differences(image, more).isEmpty(), "the number must follow the count");
}

void TestStashGrid::outsideCorner_data() {
    QTest::addColumn<QList<QPoint>>("outside");
    QTest::newRow("none") << QList<QPoint>{};
    QTest::newRow("one right of the grid") << QList<QPoint>{{12, 3}};
    QTest::newRow("two below and beyond") << QList<QPoint>{{0, 10}, {15, 11}};
    QTest::newRow("one left of the grid") << QList<QPoint>{{-1, 4}};
}

void TestStashGrid::outsideCorner() {
    QFETCH(QList<QPoint>, outside);

    // Every grid here is annotated and marks 2,2, so the cells added are the only difference
    // between them.
    auto withOutside = [&](const QList<QPoint> &cells) {
        auto grid = std::make_unique<StashGrid>();
        grid->SetAnnotated(true);
        grid->MarkCell(2, 2);
        for (const QPoint &cell : cells)
            grid->MarkCell(cell.x(), cell.y());
        return grid;
    };
    const QImage inside = picture(*withOutside({}));
    const auto grid = withOutside(outside);
    // All cells given are distinct and outside the grid, so the count equals the list's size.
    QCOMPARE(grid->OutsideCount(), outside.size());
    const QImage image = picture(*grid);
    const QList<QPoint> changed = differences(inside, image);
    // Outside cells may change only the corner, and must change it exactly when there is at least
    // one.
    QVERIFY(allInside(changed, kCorner));
    QCOMPARE(!changed.isEmpty(), !outside.isEmpty());

    // (11, 0) adds one more outside record, so the corner number must change.
    const QImage more = picture(*withOutside(outside + QList<QPoint>{{11, 0}}));
    QVERIFY2(!differences(image, more).isEmpty(), "the corner must follow the count");

    // Without annotations the picture is the plain grid with its crosses.
    grid->SetAnnotated(false);
    // With annotations off the corner number goes away, and the outside cells still draw nothing.
    StashGrid plain;
    plain.MarkCell(2, 2);
    QCOMPARE(picture(*grid), picture(plain));
}

// QTEST_MAIN builds a full QApplication, which the widgets, grabs, mouse events and tooltips need.
QTEST_MAIN(TestStashGrid)
#include "test_stashgrid.moc"
