/*
 * Draws the sixteen-unit status pictures of the buddy tree and hands them out as one shared list
 * of icons. The list is built on the first request, while each picture is painted later, through
 * the function its icon was given. Painting starts in MakeIcon, which prepares one pixmap per
 * screen scale and lets PaintImage choose the shape by index. Marks take one of two routes there:
 * hand-placed pixels at scale 1, vector shapes at the larger scales. The list lives until the
 * application object is destroyed.
 */
#include "roster/ui/StatusImages.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <initializer_list>

#include "platform/ui/LazyIcon.h"

namespace {

constexpr int kSize = 16;
const QPointF kCentre(8.0, 8.0);
constexpr qreal kRadius = 6.5;

const QColor kBlue(0x2a, 0x6f, 0xdb);
const QColor kRed(0xd9, 0x2b, 0x2b);
const QColor kYellow(0xf2, 0xc2, 0x1b);
const QColor kPale(0xee, 0xf0, 0xf3);
const QColor kGrey(0x8c, 0x93, 0x9c);
const QColor kQuestion(0x5a, 0x40, 0x00);

// Marks for 16 pixels, one character per pixel: a font this small only blurs.
using Glyph = std::initializer_list<const char*>;
const Glyph kGlyphA = {
    "..##..",  //
    ".####.",  //
    "##..##",  //
    "##..##",  //
    "######",  //
    "##..##",  //
    "##..##",
};
const Glyph kGlyphXA = {
    "#.#..##.",  //
    "#.#.#..#",  //
    ".#..####",  //
    "#.#.#..#",  //
    "#.#.#..#",
};
const Glyph kGlyphQuestion = {
    ".####.",  //
    "##..##",  //
    "....##",  //
    "...##.",  //
    "..##..",  //
    "..##..",  //
    "......",  //
    "..##..",
};
// The group triangles, pointing down and right.
const Glyph kGlyphDown = {
    "#########",  //
    ".#######.",  //
    "..#####..",  //
    "...###...",  //
    "....#....",
};
const Glyph kGlyphRight = {
    "#....",  //
    "##...",  //
    "###..",  //
    "####.",  //
    "#####",  //
    "####.",  //
    "###..",  //
    "##...",  //
    "#....",
};

QList<QIcon>* g_images = nullptr;

// Clearing the pointer as well as deleting lets a later StatusImages call build a new list instead
// of returning a dangling one.
void DropImages() {
    delete g_images;
    g_images = nullptr;
}

// Each '#' becomes a filled 1x1 square, with left and top naming the glyph's upper left cell.
// Antialiasing is off so cell edges stay hard; save and restore keep that from leaking into what
// the caller draws next.
void PaintGlyph(QPainter& p, const Glyph& glyph, int left, int top, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    int row = 0;
    for (const char* line : glyph) {
        for (int column = 0; line[column] != '\0'; ++column) {
            if (line[column] == '#') {
                p.drawRect(left + column, top + row, 1, 1);
            }
        }
        ++row;
    }
    p.restore();
}

// A ball lit from the upper left, with a darker rim.
void Ball(QPainter& p, const QColor& colour) {
    // The highlight sits at (5.8, 5.6), up and left of the centre. The gradient radius of about
    // 8.8 exceeds the ball's 6.5, so the darkest stop is reached only towards the far lower right.
    QRadialGradient shade(kCentre - QPointF(2.2, 2.4), kRadius * 1.35);
    shade.setColorAt(0.0, colour.lighter(170));
    shade.setColorAt(0.45, colour);
    shade.setColorAt(1.0, colour.darker(150));
    p.setPen(QPen(colour.darker(190), 1.0));
    p.setBrush(shade);
    p.drawEllipse(kCentre, kRadius, kRadius);
}

void TextMark(QPainter& p, const QString& text, const QColor& colour, int pixelSize) {
    QFont font;
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    QPainterPath path;
    path.addText(0, 0, font, text);
    // The text was laid out from a baseline at the origin. Centring by the outline's own bounds,
    // not by font metrics, puts the visible shape in the middle of the ball whatever font is
    // picked.
    path.translate(kCentre - path.boundingRect().center());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

void Triangle(QPainter& p, bool down) {
    QPolygonF shape;
    if (down) {
        shape << QPointF(3.5, 5.5) << QPointF(12.5, 5.5) << QPointF(8.0, 11.0);
    } else {
        shape << QPointF(5.5, 3.5) << QPointF(11.0, 8.0) << QPointF(5.5, 12.5);
    }
    p.setPen(QPen(kGrey.darker(130), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kGrey);
    p.drawPolygon(shape);
}

// The left half filled, the right half only outlined: nothing is known yet. Dots need more
// than 16 pixels to show.
void PartialBall(QPainter& p, bool pixelSized) {
    p.setPen(pixelSized ? QPen(kGrey, 1.0) : QPen(kGrey, 1.0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kCentre, kRadius, kRadius);
    QPainterPath half;
    half.moveTo(kCentre.x(), kCentre.y() - kRadius);
    // Qt counts angles counterclockwise from three o'clock, so starting at 90 and sweeping 180
    // runs from the top over the left side to the bottom. Closing the path adds the straight edge
    // back up.
    half.arcTo(QRectF(kCentre.x() - kRadius, kCentre.y() - kRadius, 2 * kRadius, 2 * kRadius), 90,
               180);
    half.closeSubpath();
    p.setPen(QPen(kGrey.darker(150), 1.0));
    p.setBrush(kGrey);
    p.drawPath(half);
}

// A small upright bar on the ball: ready to talk.
void UprightMark(QPainter& p, bool pixelSized) {
    if (pixelSized) {
        // Columns 7 and 8, rows 4 to 11: whole pixels, centred on (8, 8).
        p.fillRect(QRect(7, 4, 2, 8), Qt::white);
        return;
    }
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.0, 4.8), QPointF(8.0, 11.2));
}

// Draws one image into the 16x16 square at the painter's origin; pixelSized: one unit is
// one device pixel.
void PaintImage(QPainter& p, int index, bool pixelSized) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (index) {
        case ImageGroupExpanded:
            // The glyph is 9 wide and 5 high, so from (4, 6) it fills columns 4 to 12 and rows 6
            // to 10. A glyph that changes size needs new offsets here.
            pixelSized ? PaintGlyph(p, kGlyphDown, 4, 6, kGrey.darker(115)) : Triangle(p, true);
            break;
        case ImageGroupCollapsed:
            pixelSized ? PaintGlyph(p, kGlyphRight, 6, 4, kGrey.darker(115)) : Triangle(p, false);
            break;
        case ImageAvailable:
            Ball(p, kBlue);
            break;
        case ImageOffline:
            Ball(p, kPale);
            break;
        case ImageAway:
            Ball(p, kBlue);
            // The ball has to come first, since the mark is painted over it. Six columns from 5
            // end at 10, which leaves five free on either side.
            pixelSized ? PaintGlyph(p, kGlyphA, 5, 4, Qt::white)
                       : TextMark(p, QStringLiteral("A"), Qt::white, 9);
            break;
        case ImageExtendedAway:
            Ball(p, kBlue);
            pixelSized ? PaintGlyph(p, kGlyphXA, 4, 6, Qt::white)
                       : TextMark(p, QStringLiteral("XA"), Qt::white, 7);
            break;
        case ImageDoNotDisturb:
            Ball(p, kRed);
            break;
        case ImageFreeForChat:
            Ball(p, kBlue);
            UprightMark(p, pixelSized);
            break;
        case ImageUnknown:
            PartialBall(p, pixelSized);
            break;
        case ImageRequesting:
            Ball(p, kYellow);
            pixelSized ? PaintGlyph(p, kGlyphQuestion, 5, 4, kQuestion)
                       : TextMark(p, QStringLiteral("?"), kQuestion, 10);
            break;
        // Nothing is painted, so the pixmap keeps its transparent fill and still takes up the
        // normal icon space.
        default:  // ImageEmpty
            break;
    }
}

QIcon MakeIcon(int index) {
    QIcon icon;
    // Gives pixmaps of 16, 20, 24, 32 and 48 pixels. Only the first passes the scale test below
    // and gets pixel glyphs; the 20-pixel one already uses the vector shapes.
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        const int side = qRound(kSize * scale);
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        // Must be set before the painter opens: it then works in logical units, and the same 16x16
        // coordinates fill every size, as 20 / 1.25 = 16.
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        PaintImage(painter, index, scale < 1.2);
        // Painting has to be finished before the icon takes the pixmap, because pixmaps share
        // their data.
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
        // The tree shows a selected entry's image as it is, untinted.
        icon.addPixmap(pixmap, QIcon::Selected);
    }
    return icon;
}

}  // namespace

const QList<QIcon>& StatusImages() {
    if (g_images == nullptr) {
        g_images = new QList<QIcon>;
        for (int i = 0; i < StatusImageCount; ++i) {
            // Appending in index order makes the list position equal the StatusImage value. The
            // index is captured by value because the function can run long after the loop has
            // ended.
            g_images->append(LazyIcon([i] { return MakeIcon(i); }));
        }
        // Pixmaps must go before the application object does.
        qAddPostRoutine(DropImages);
    }
    return *g_images;
}
