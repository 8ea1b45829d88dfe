#pragma once

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QStringView>

#include <array>
#include <optional>

class QPainter;

namespace varnok {

// The stash grid picture: a 10 x 10 grid of 500-twip cells with axis labels,
// and a cross in every cell marked since the last DrawGrid.
//
// The picture remembers the marked cells and draws their crosses on every
// paint, so that a window passing over it does not wipe out what the last
// load found. It also keeps, per marked record, the start of the record's
// label (its item text), for the cell tooltips.
//
// With annotations on, a cell holding more than one record shows how many in
// a small number above its cross, and the free corner above the row labels
// shows how many records lie outside the grid. Off, the picture is exactly the
// plain grid with its crosses.
class StashGrid : public QFrame {
    Q_OBJECT

public:
    // How much of a label is kept per record; a longer one shows cut short.
    static constexpr int KeptLabelLength = 16;

    explicit StashGrid(QWidget *parent = nullptr);

    // Back to the empty labelled grid: every cross, label and the highlight are forgotten.
    void DrawGrid();
    // Adds the cross of cell (x, y). A cell outside the 10 x 10 grid is kept
    // but has no place in the picture and shows no cross.
    void MarkCell(int x, int y);
    // The same, for a record whose label (its item text) the tooltips show.
    void MarkCell(int x, int y, QStringView label);

    // The distinct cells marked since the last DrawGrid, in the order first marked.
    const QList<QPoint> &MarkedCells() const { return m_cells; }
    // How many records were marked in cell (x, y) since the last DrawGrid.
    int CountIn(int x, int y) const;
    // How many marked records lie outside the 10 x 10 grid.
    int OutsideCount() const { return m_outsideCount; }

    void SetAnnotated(bool on);
    bool IsAnnotated() const { return m_annotated; }

    // A light fill behind the grid lines and the cross of one cell. A cell
    // outside the grid has no place to fill and shows nothing.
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

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // One marked record, compact: the 32767 records of the largest stash
    // cost no allocation each.
    struct Mark {
        int X = 0;
        int Y = 0;
        quint8 LabelLength = 0;
        bool LabelCut = false;
        std::array<char16_t, KeptLabelLength> Label{};
    };

    void drawHighlight(QPainter &painter) const;
    void drawCounts(QPainter &painter) const;
    void drawOutsideCount(QPainter &painter) const;
    void drawGridLines(QPainter &painter) const;
    void drawLabels(QPainter &painter) const;
    void drawCrosses(QPainter &painter) const;

    static QString markLine(const Mark &mark);
    QString cellToolTip(const QPoint &cell) const;
    QString outsideToolTip() const;

    QList<QPoint> m_cells;
    QSet<QPoint> m_cellSet;
    QList<Mark> m_marks;
    std::array<int, 100> m_counts{};
    int m_outsideCount = 0;
    bool m_annotated = false;
    std::optional<QPoint> m_highlight;
    std::optional<QPoint> m_pressedCell;
};

} // namespace varnok
