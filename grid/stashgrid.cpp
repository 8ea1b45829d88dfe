// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "grid/stashgrid.h"

#include "grid/twips.h"

#include <QFont>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QToolTip>

#include <algorithm>
#include <utility>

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

// Annotations stay light and small so that the grid, its labels and the
// crosses read as they always did.
constexpr QRgb kHighlightColour = 0xFFFFE88C;
constexpr QRgb kCountColour = 0xFF1F4EB4;
constexpr int kCountPixelSize = 9;
// A tooltip of a cell holding thousands of records would cover the screen.
constexpr int kToolTipLines = 20;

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

bool insideGrid(int x, int y) {
    return x >= 0 && x < kGridCells && y >= 0 && y < kGridCells;
}

bool insideGrid(const QPoint &cell) {
    return insideGrid(cell.x(), cell.y());
}

// The pixel of the line on the left of (or above) column or row i, 0 to 10,
// in drawing-area coordinates; the line at 10 is the picture's far border.
int edgePixel(int i) {
    return TwipsToPixels(kCellTwips * (i + 1));
}

// The cell's pixels up to, not including, the next cell's line.
QRect cellPixels(const QPoint &cell) {
    return QRect(QPoint(edgePixel(cell.x()), edgePixel(cell.y())),
                 QPoint(edgePixel(cell.x() + 1) - 1, edgePixel(cell.y() + 1) - 1));
}

// The row or column whose pixels hold p, or -1 on the margin or beyond the grid.
int gridIndexAt(int p) {
    for (int i = 0; i < kGridCells; ++i)
        if (p >= edgePixel(i) && p < edgePixel(i + 1))
            return i;
    return -1;
}

QFont countFont(const QFont &pictureFont) {
    QFont font = pictureFont;
    font.setPixelSize(kCountPixelSize);
    return font;
}

QString cellName(int x, int y) {
    return QStringLiteral("X %1, Y %2").arg(x).arg(y);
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
    m_outsideCells.clear();
    m_marks.clear();
    m_labels = nullptr;
    m_counts.fill(0);
    m_outsideCount = 0;
    m_highlight.reset();
    changed();
}

// A load marks tens of thousands of records: asking Qt for a repaint at each
// one cost more than the load's other work together.
void StashGrid::MarkCell(int x, int y) {
    const QPoint cell(x, y);
    m_marks.append(cell);
    bool firstInCell;
    if (insideGrid(x, y)) {
        firstInCell = m_counts[y * kGridCells + x]++ == 0;
    } else {
        ++m_outsideCount;
        firstInCell = !m_outsideCells.contains(cell);
        if (firstInCell)
            m_outsideCells.insert(cell);
    }
    // A cell marked twice shows one cross; keeping it once keeps a paint cheap
    // however many items a stash file claims.
    if (firstInCell)
        m_cells.append(cell);
    // A crowded cell changes only its count, which only an annotated picture shows.
    if (firstInCell || m_annotated)
        changed();
}

void StashGrid::SetLabels(LabelSource labels) {
    m_labels = std::move(labels);
}

void StashGrid::changed() {
    if (m_repaintPending)
        return;
    m_repaintPending = true;
    update();
}

int StashGrid::CountIn(int x, int y) const {
    if (insideGrid(x, y))
        return m_counts[y * kGridCells + x];
    return int(m_marks.count(QPoint(x, y)));
}

void StashGrid::SetAnnotated(bool on) {
    m_annotated = on;
    changed();
}

void StashGrid::SetHighlight(int x, int y) {
    m_highlight = QPoint(x, y);
    changed();
}

void StashGrid::ClearHighlight() {
    m_highlight.reset();
    changed();
}

std::optional<QPoint> StashGrid::CellAt(const QPoint &pos) const {
    const QRect area = contentsRect();
    if (!area.contains(pos))
        return std::nullopt;
    const QPoint p = pos - area.topLeft();
    const int x = gridIndexAt(p.x());
    const int y = gridIndexAt(p.y());
    if (x < 0 || y < 0)
        return std::nullopt;
    return QPoint(x, y);
}

QRect StashGrid::FreeCorner() const {
    return QRect(contentsRect().topLeft(), QSize(edgePixel(0), edgePixel(0)));
}

QString StashGrid::ToolTipAt(const QPoint &pos) const {
    if (const std::optional<QPoint> cell = CellAt(pos))
        return cellToolTip(*cell);
    if (FreeCorner().contains(pos) && m_outsideCount > 0)
        return outsideToolTip();
    return QString();
}

// The lines are built only when a tooltip is asked for: a load marks every
// record, a user hovers over a few cells.
QString StashGrid::cellToolTip(const QPoint &cell) const {
    const QStringList lines = markLines([&](const QPoint &marked) { return marked == cell; });
    if (lines.isEmpty())
        return QStringLiteral("%1：空").arg(cellName(cell.x(), cell.y()));
    return lines.join(QLatin1Char('\n'));
}

QString StashGrid::outsideToolTip() const {
    QStringList lines{QStringLiteral("网格外有 %1 件物品：").arg(m_outsideCount)};
    lines += markLines([](const QPoint &marked) { return !insideGrid(marked); });
    return lines.join(QLatin1Char('\n'));
}

// A line for each marked record whose cell matches, as many as a tooltip
// shows, and one that counts the rest.
QStringList StashGrid::markLines(const std::function<bool(const QPoint &)> &matches) const {
    QStringList lines;
    int count = 0;
    for (qsizetype mark = 0; mark < m_marks.size(); ++mark) {
        if (matches(m_marks[mark]) && ++count <= kToolTipLines)
            lines.append(markLine(mark));
    }
    if (count > kToolTipLines)
        lines.append(QStringLiteral("……另有 %1 件").arg(count - kToolTipLines));
    return lines;
}

QString StashGrid::markLine(qsizetype mark) const {
    const QPoint cell = m_marks[mark];
    const QString name = cellName(cell.x(), cell.y());
    const QString label = m_labels ? m_labels(mark) : QString();
    if (label.isEmpty())
        return name;
    return name + QStringLiteral("：") + label;
}

bool StashGrid::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip)
        return QFrame::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

bool StashGrid::onCountedCorner(const QPoint &pos) const {
    return m_outsideCount > 0 && FreeCorner().contains(pos);
}

void StashGrid::mousePressEvent(QMouseEvent *event) {
    m_pressedCell.reset();
    m_pressedCorner = false;
    if (event->button() == Qt::LeftButton) {
        m_pressedCell = CellAt(event->position().toPoint());
        m_pressedCorner = onCountedCorner(event->position().toPoint());
    }
    QFrame::mousePressEvent(event);
}

void StashGrid::mouseReleaseEvent(QMouseEvent *event) {
    const std::optional<QPoint> pressed = std::exchange(m_pressedCell, std::nullopt);
    const bool pressedCorner = std::exchange(m_pressedCorner, false);
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && pressed && pressed == CellAt(pos))
        emit CellClicked(pressed->x(), pressed->y());
    else if (event->button() == Qt::LeftButton && pressedCorner && onCountedCorner(pos))
        emit OutsideClicked();
    QFrame::mouseReleaseEvent(event);
}

void StashGrid::paintEvent(QPaintEvent *event) {
    // Only a paint of the whole picture shows every change made so far.
    if (event->rect().contains(rect()))
        m_repaintPending = false;
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area);
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Fill and numbers first, so the lines and crosses are drawn over them as always.
    drawHighlight(painter);
    if (m_annotated) {
        drawCounts(painter);
        drawOutsideCount(painter);
    }
    drawGridLines(painter);
    drawLabels(painter);
    drawCrosses(painter);
}

void StashGrid::drawHighlight(QPainter &painter) const {
    if (!m_highlight)
        return;
    const QRect corner(0, 0, edgePixel(0), edgePixel(0));
    painter.fillRect(insideGrid(*m_highlight) ? cellPixels(*m_highlight) : corner,
                     QColor::fromRgb(kHighlightColour));
}

// The number sits in the cell's top triangle, between the cross's arms.
void StashGrid::drawCounts(QPainter &painter) const {
    painter.setPen(QColor::fromRgb(kCountColour));
    painter.setFont(countFont(font()));
    for (int y = 0; y < kGridCells; ++y) {
        for (int x = 0; x < kGridCells; ++x) {
            const int count = m_counts[y * kGridCells + x];
            if (count < 2)
                continue;
            const QRect cell = cellPixels(QPoint(x, y));
            const QRect top(cell.left() + 1, cell.top() + 1, cell.width() - 1, cell.height() / 2);
            painter.drawText(top, Qt::AlignHCenter | Qt::AlignTop, QString::number(count));
        }
    }
}

void StashGrid::drawOutsideCount(QPainter &painter) const {
    if (m_outsideCount == 0)
        return;
    painter.setPen(QColor::fromRgb(kCountColour));
    painter.setFont(countFont(font()));
    const QRect corner(0, 0, edgePixel(0) - 1, edgePixel(0) - 1);
    painter.drawText(corner, Qt::AlignCenter, QString::number(m_outsideCount));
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
