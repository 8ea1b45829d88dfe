// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace varnok {

// The stash grid picture: a 10 x 10 grid of 500-twip cells with axis labels,
// and a cross in every cell marked since the last DrawGrid.
//
// The picture remembers the marked cells and draws their crosses on every
// paint, so that a window passing over it does not wipe out what the last
// load found. It keeps the cell of every marked record, in the order marked,
// for the counts and the tooltips; the records' labels (how the window names
// each item) come from a source that the window hands over and are read only
// for a tooltip, as they are given.
//
// With annotations on, a cell holding more than one record shows how many in
// a small number above its cross, and the free corner above the row labels
// shows how many records lie outside the grid. Off, the picture is exactly the
// plain grid with its crosses.
class StashGrid : public QFrame {
    Q_OBJECT

public:
    // The label of the record marked mark-th (from 0) since the last DrawGrid.
    using LabelSource = std::function<QString(qsizetype mark)>;

    explicit StashGrid(QWidget *parent = nullptr);

    // Back to the empty labelled grid: every cross, the labels and the highlight are forgotten.
    void DrawGrid();
    // Adds the cross of cell (x, y). A cell outside the 10 x 10 grid is kept
    // but has no place in the picture and shows no cross.
    void MarkCell(int x, int y);
    // Where the tooltips find the labels of the records marked since the last
    // DrawGrid. Without one a tooltip names the cells alone.
    void SetLabels(LabelSource labels);

    // The distinct cells marked since the last DrawGrid, in the order first marked.
    const QList<QPoint> &MarkedCells() const { return m_cells; }
    // How many records were marked in cell (x, y) since the last DrawGrid.
    int CountIn(int x, int y) const;
    // How many marked records lie outside the 10 x 10 grid.
    int OutsideCount() const { return m_outsideCount; }

    void SetAnnotated(bool on);
    bool IsAnnotated() const { return m_annotated; }

    // A light fill behind the grid lines and the cross of one cell. A cell
    // outside the grid has no place of its own: the free corner, which counts
    // the records outside the grid, is filled instead.
    void SetHighlight(int x, int y);
    void ClearHighlight();
    std::optional<QPoint> Highlight() const { return m_highlight; }

    // The grid cell under a point of the widget; none on the margins and border.
    std::optional<QPoint> CellAt(const QPoint &pos) const;
    // The tooltip text at a point of the widget; empty where there is none.
    QString ToolTipAt(const QPoint &pos) const;
    // The free corner of the picture, in widget coordinates.
    QRect FreeCorner() const;

signals:
    // A left click, pressed and released on the same grid cell.
    void CellClicked(int x, int y);
    // A left click on the free corner while it counts records outside the grid.
    void OutsideClicked();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drawHighlight(QPainter &painter) const;
    void drawCounts(QPainter &painter) const;
    void drawOutsideCount(QPainter &painter) const;
    void drawGridLines(QPainter &painter) const;
    void drawLabels(QPainter &painter) const;
    void drawCrosses(QPainter &painter) const;

    QString markLine(qsizetype mark) const;
    bool onCountedCorner(const QPoint &pos) const;
    QStringList markLines(const std::function<bool(const QPoint &)> &matches) const;
    // Repaints once for any number of marks made before the next paint.
    void changed();
    QString cellToolTip(const QPoint &cell) const;
    QString outsideToolTip() const;

    QList<QPoint> m_cells;
    // Only cells outside the grid are looked up here; a grid cell is known by its count.
    QSet<QPoint> m_outsideCells;
    QList<QPoint> m_marks;
    LabelSource m_labels;
    bool m_repaintPending = false;
    std::array<int, 100> m_counts{};
    int m_outsideCount = 0;
    bool m_annotated = false;
    std::optional<QPoint> m_highlight;
    std::optional<QPoint> m_pressedCell;
    bool m_pressedCorner = false;
};

} // namespace varnok
