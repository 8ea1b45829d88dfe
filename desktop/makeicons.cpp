// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Draws Varnok's icon, a small stash grid with crosses in some cells, as a
// scalable SVG and as PNGs of the given pixel sizes, from one description, so
// that the two never drift apart. Runs at build time; needs no display.
//   varnok_makeicons OUTDIR NAME SIZE...   writes OUTDIR/NAME.svg and OUTDIR/SIZExSIZE/NAME.png

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTextStream>

#include <cstdio>

namespace {

// The design on a 64 x 64 canvas.
constexpr double Canvas = 64;
// The tile is inset 4 units from each edge of the canvas, and the 4 x 4 grid runs from 12 to 52
// (GridLeft + Cells * CellSize), so it is centred on the tile's middle at 32.
const QRectF Tile(4, 4, 56, 56);
constexpr double TileRadius = 9;
const QColor TileColour(0x2b, 0x3a, 0x4a);
constexpr int Cells = 4;
constexpr double CellSize = 10;
constexpr double GridLeft = 12;
const QColor GridColour(0xd2, 0xdc, 0xe6);
constexpr double GridWidth = 1.5;
const QColor CrossColour(0xe5, 0x4b, 0x3c);
constexpr double CrossWidth = 2.5;
constexpr double CrossInset = 2.5;
// Cells are given as (column, row), counted from 0 at the top left; each row and each column holds
// exactly one cross.
const QList<QPoint> Occupied = {{0, 0}, {2, 1}, {3, 2}, {1, 3}};

// One straight line of the design, drawn the same way into the SVG and into every PNG.
struct Stroke {
    QLineF Line;
    QColor Colour;
    double Width;
};

// Every line of the design, in drawing order: the ten grid lines first, then two diagonals per
// occupied cell, so the crosses paint over the grid in both outputs.
QList<Stroke> Strokes() {
    QList<Stroke> strokes;
    const double right = GridLeft + Cells * CellSize;
    for (int i = 0; i <= Cells; ++i) {
        const double at = GridLeft + i * CellSize;
        strokes.append({QLineF(at, GridLeft, at, right), GridColour, GridWidth});
        strokes.append({QLineF(GridLeft, at, right, at), GridColour, GridWidth});
    }
    for (const QPoint &cell : Occupied) {
        // The cross's box is the cell shrunk by CrossInset on each side: for cell (2, 1) it starts
        // at (34.5, 24.5) and is 5 x 5 units.
        const QRectF box(GridLeft + cell.x() * CellSize + CrossInset,
                         GridLeft + cell.y() * CellSize + CrossInset, CellSize - 2 * CrossInset,
                         CellSize - 2 * CrossInset);
        strokes.append({QLineF(box.topLeft(), box.bottomRight()), CrossColour, CrossWidth});
        strokes.append({QLineF(box.topRight(), box.bottomLeft()), CrossColour, CrossWidth});
    }
    return strokes;
}

// Coordinates are written in canvas units, and the viewBox lets a viewer scale them. The tile
// comes before the strokes, so it lies beneath them.
QString Svg() {
    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Canvas << "\" height=\"" << Canvas
        << "\" viewBox=\"0 0 " << Canvas << ' ' << Canvas << "\">\n"
        << "  <rect x=\"" << Tile.x() << "\" y=\"" << Tile.y() << "\" width=\"" << Tile.width()
        << "\" height=\"" << Tile.height() << "\" rx=\"" << TileRadius << "\" fill=\"" << TileColour.name()
        << "\"/>\n";
    for (const Stroke &s : Strokes())
        out << "  <line x1=\"" << s.Line.x1() << "\" y1=\"" << s.Line.y1() << "\" x2=\"" << s.Line.x2()
            << "\" y2=\"" << s.Line.y2() << "\" stroke=\"" << s.Colour.name() << "\" stroke-width=\""
            << s.Width << "\" stroke-linecap=\"round\"/>\n";
    out << "</svg>\n";
    return svg;
}

QImage Png(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing happens in canvas units: for a 16-pixel icon the scale is 0.25, so one unit is a
    // quarter pixel.
    const double scale = size / Canvas;
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TileColour);
    painter.drawRoundedRect(Tile, TileRadius, TileRadius);
    // At 16 pixels, 1 / scale is 4 units, so both the 1.5 grid width and the 2.5 cross width
    // become 4 units, which is one pixel.
    for (const Stroke &s : Strokes()) {
        // At small sizes a line keeps at least one device pixel, or the grid fades away.
        QPen pen(s.Colour, qMax(s.Width, 1.0 / scale));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(s.Line);
    }
    return image;
}

} // namespace

int main(int argc, char *argv[]) {
    // At least one size must follow the two names. Usage errors exit with 2 and write failures
    // with 1.
    if (argc < 4) {
        std::fputs("usage: varnok_makeicons OUTDIR NAME SIZE...\n", stderr);
        return 2;
    }
    const QString outDir = QFile::decodeName(argv[1]);
    const QString name = QFile::decodeName(argv[2]);
    QFile svg(outDir + QStringLiteral("/") + name + QStringLiteral(".svg"));
    // The SVG is written first, after OUTDIR is created, so a failure here stops before any PNG is
    // made.
    if (!QDir().mkpath(outDir) || !svg.open(QIODevice::WriteOnly) || svg.write(Svg().toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(svg.fileName()),
                     qPrintable(svg.errorString()));
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        // Text that is not a number reads as 0 and is refused along with any size of zero or
        // below.
        const int size = QByteArray(argv[i]).toInt();
        // Both %2 markers take the size, giving for example OUTDIR/48x48.
        const QString dir = QStringLiteral("%1/%2x%2").arg(outDir).arg(size);
        const QString file = dir + QStringLiteral("/") + name + QStringLiteral(".png");
        if (size <= 0 || !QDir().mkpath(dir) || !Png(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
