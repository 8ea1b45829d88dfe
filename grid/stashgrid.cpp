#include "grid/stashgrid.h"

#include "grid/twips.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

namespace varnok {

namespace {

constexpr int kSizeTwips = 5535;
constexpr int kBorderPixels = 2;
constexpr int kCellTwips = 500;
constexpr int kGridCells = 10;
constexpr int kGridEndTwips = kCellTwips * (kGridCells + 1);
constexpr int kColumnLabelLeftTwips = 680;
constexpr int kColumnLabelTopTwips = 200;
constexpr int kRowLabelLeftTwips = 200;
constexpr int kRowLabelTopTwips = 600;

QFont pictureFont() {
    QFont font;
    // The first family is the one the grid was designed for; the others are
    // close stand-ins on systems that lack it.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(14.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// A line at t twips lies on the nearest pixel, as a 96-dpi picture box puts it:
// 500 twips (33.33 px) is pixel 33 and 1000 twips (66.67 px) pixel 67.
void lineTwips(QPainter &painter, int x1, int y1, int x2, int y2) {
    painter.drawLine(TwipsToPixels(x1), TwipsToPixels(y1), TwipsToPixels(x2), TwipsToPixels(y2));
}

void labelAt(QPainter &painter, int x, int y, int digit) {
    // The position is the top-left corner of the character cell, not its baseline.
    const int baseline = y + painter.fontMetrics().ascent();
    painter.drawText(x, baseline, QString::number(digit));
}

bool insideGrid(const QPoint &cell) {
    return cell.x() >= 0 && cell.x() < kGridCells && cell.y() >= 0 && cell.y() < kGridCells;
}

} // namespace

StashGrid::StashGrid(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorderPixels);
    const int side = TwipsToPixels(kSizeTwips);
    setFixedSize(side, side);
    setFont(pictureFont());
    setAutoFillBackground(true);
}

void StashGrid::DrawGrid() {
    m_cells.clear();
    m_cellSet.clear();
    update();
}

void StashGrid::MarkCell(int x, int y) {
    const QPoint cell(x, y);
    // A cell marked twice looks as once; keeping it once keeps a paint cheap
    // however many items a stash file claims.
    if (m_cellSet.contains(cell))
        return;
    m_cellSet.insert(cell);
    m_cells.append(cell);
    update();
}

void StashGrid::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area);
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing, false);
    drawGridLines(painter);
    drawLabels(painter);
    drawCrosses(painter);
}

void StashGrid::drawGridLines(QPainter &painter) const {
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    // Ten lines each way; the grid's far sides are the picture's own border.
    for (int i = 1; i <= kGridCells; ++i) {
        const int at = kCellTwips * i;
        lineTwips(painter, kCellTwips, at, kGridEndTwips, at);
        lineTwips(painter, at, kCellTwips, at, kGridEndTwips);
    }
}

void StashGrid::drawLabels(QPainter &painter) const {
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    for (int i = 0; i < kGridCells; ++i) {
        labelAt(painter, TwipsToPixels(kCellTwips * i + kColumnLabelLeftTwips),
                TwipsToPixels(kColumnLabelTopTwips), i);
        labelAt(painter, TwipsToPixels(kRowLabelLeftTwips), TwipsToPixels(kCellTwips * i + kRowLabelTopTwips),
                i);
    }
}

void StashGrid::drawCrosses(QPainter &painter) const {
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    for (const QPoint &cell : m_cells) {
        // Only grid cells are drawn: the cross of a cell left of or above the
        // grid would otherwise land among the axis labels.
        if (!insideGrid(cell))
            continue;
        const int left = kCellTwips * (cell.x() + 1);
        const int top = kCellTwips * (cell.y() + 1);
        lineTwips(painter, left, top, left + kCellTwips, top + kCellTwips);
        lineTwips(painter, left + kCellTwips, top, left, top + kCellTwips);
    }
}

} // namespace varnok
