#pragma once

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QSet>

class QPainter;

namespace varnok {

// The stash grid picture: a 10 x 10 grid of 500-twip cells with axis labels,
// and a cross in every cell marked since the last DrawGrid.
//
// The picture remembers the marked cells and draws their crosses on every
// paint, so that a window passing over it does not wipe out what the last
// load found.
class StashGrid : public QFrame {
    Q_OBJECT

public:
    explicit StashGrid(QWidget *parent = nullptr);

    // Back to the empty labelled grid: every cross is forgotten.
    void DrawGrid();
    // Adds the cross of cell (x, y). A cell outside the 10 x 10 grid is kept
    // but has no place in the picture and shows nothing.
    void MarkCell(int x, int y);

    // The distinct cells marked since the last DrawGrid, in the order first marked.
    const QList<QPoint> &MarkedCells() const { return m_cells; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawGridLines(QPainter &painter) const;
    void drawLabels(QPainter &painter) const;
    void drawCrosses(QPainter &painter) const;

    QList<QPoint> m_cells;
    QSet<QPoint> m_cellSet;
};

} // namespace varnok
