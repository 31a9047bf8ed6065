/*
 * Paints the small status pictures with QPainter and hands them out as one shared list of icons.
 * The first call of StatusImages() fills g_images through MakeIcon, which runs PaintStatusImage
 * once per screen scale; that function picks the shape helpers and colours for an index. The
 * helpers all draw in the same 16x16 logical square around kCentre, so no size is passed between
 * them. Pixmaps belong to the GUI thread and g_images has no lock, so StatusImages() has to be
 * called from that thread.
 */
#include "app/ui/StatusImages.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace {

constexpr int kSize = 16;
const QPointF kCentre(8.0, 8.0);
// With half of the 1.0 wide rim the ball reaches 7.0 from the centre, so it spans 1 to 15 and
// leaves one unit free on each side.
constexpr qreal kRadius = 6.5;

const QColor kBlue(0x2a, 0x6f, 0xdb);
const QColor kRed(0xd9, 0x2b, 0x2b);
const QColor kYellow(0xf2, 0xc2, 0x1b);
const QColor kPale(0xee, 0xf0, 0xf3);
const QColor kGrey(0x8c, 0x93, 0x9c);

QList<QIcon>* g_images = nullptr;

// Clearing the pointer as well makes a later StatusImages() build a new list instead of returning
// a deleted one.
void DropImages() {
    delete g_images;
    g_images = nullptr;
}

// A ball lit from the upper left, with a darker rim.
void Ball(QPainter& p, const QColor& colour) {
    // The light sits at (5.8, 5.6) and the shading ends 8.775 away from it. The lower right edge
    // is about 9.76 away, so it gets the full dark colour.
    QRadialGradient shade(kCentre - QPointF(2.2, 2.4), kRadius * 1.35);
    shade.setColorAt(0.0, colour.lighter(170));
    shade.setColorAt(0.45, colour);
    shade.setColorAt(1.0, colour.darker(150));
    p.setPen(QPen(colour.darker(190), 1.0));
    p.setBrush(shade);
    p.drawEllipse(kCentre, kRadius, kRadius);
}

// Turns the text into an outline first, so that it can be centred by its real shape; font metrics
// would include empty space around the letters.
void Mark(QPainter& p, const QString& text, const QColor& colour, qreal pixelSize) {
    QFont font;
    font.setBold(true);
    font.setPixelSize(qRound(pixelSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    // The text was laid out with its baseline at the origin. A box from (1, -7) to (7, 0) has its
    // centre at (4, -3.5) and so moves by (4, 11.5).
    path.translate(kCentre - box.center());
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

// Only the left half is filled and the rest is a dotted outline: nothing is known yet.
void PartialBall(QPainter& p) {
    p.setPen(QPen(kGrey, 1.0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kCentre, kRadius, kRadius);
    QPainterPath half;
    half.moveTo(kCentre.x(), kCentre.y() - kRadius);
    // Starts at 90 degrees, the top point where the path already stands, and sweeps 180 degrees
    // counter-clockwise through the left side to the bottom. Closing the path then adds the
    // straight vertical edge.
    half.arcTo(QRectF(kCentre.x() - kRadius, kCentre.y() - kRadius, 2 * kRadius, 2 * kRadius), 90,
               180);
    half.closeSubpath();
    p.setPen(QPen(kGrey.darker(150), 1.0));
    p.setBrush(kGrey);
    p.drawPath(half);
}

// A small upright bar on the ball: ready to talk.
void UprightMark(QPainter& p) {
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.0, 4.8), QPointF(8.0, 11.2));
}

QIcon MakeIcon(int index) {
    QIcon icon;
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        const int side = qRound(kSize * scale);
        QPixmap pixmap(side, side);
        // A new pixmap has undefined content, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        // Must come before the painter is opened: the painter then works in logical units, and a
        // 48 pixel pixmap at scale 3 is still drawn as 16x16.
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        PaintStatusImage(painter, index);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

// Saves and restores the painter, so the caller's pen, brush and hints survive. Marks are drawn
// after the ball because they lie on top of it.
void PaintStatusImage(QPainter& p, int index) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (index) {
        case ImageGroupExpanded:
            Triangle(p, true);
            break;
        case ImageGroupCollapsed:
            Triangle(p, false);
            break;
        case ImageAvailable:
            Ball(p, kBlue);
            break;
        case ImageOffline:
            Ball(p, kPale);
            break;
        case ImageAway:
            Ball(p, kBlue);
            Mark(p, QStringLiteral("A"), Qt::white, 9);
            break;
        case ImageExtendedAway:
            Ball(p, kBlue);
            Mark(p, QStringLiteral("XA"), Qt::white, 7);
            break;
        case ImageDoNotDisturb:
            Ball(p, kRed);
            break;
        case ImageFreeForChat:
            Ball(p, kBlue);
            UprightMark(p);
            break;
        case ImageUnknown:
            PartialBall(p);
            break;
        case ImageRequesting:
            Ball(p, kYellow);
            Mark(p, QStringLiteral("?"), QColor(0x5a, 0x40, 0x00), 10);
            break;
        // An index outside the enum also ends here and leaves the square untouched.
        default:  // ImageEmpty
            break;
    }
    p.restore();
}

const QList<QIcon>& StatusImages() {
    if (g_images == nullptr) {
        g_images = new QList<QIcon>;
        // Appends in enum order, which is what lets callers use a StatusImage value as the list
        // index.
        for (int i = 0; i < StatusImageCount; ++i) {
            g_images->append(MakeIcon(i));
        }
        // Pixmaps must go before the application object does.
        qAddPostRoutine(DropImages);
    }
    return *g_images;
}
