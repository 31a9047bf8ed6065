/*
 * Draws the program's icon from one set of shapes and colours, as pixels through QPainter and as
 * SVG text. PaintIcon and ApplicationIconSvg both read the constants below, so a change to those
 * reaches both forms. The drawing steps themselves exist twice, though: a new shape or a different
 * fill has to be added in both.
 */
#include "app/ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <cstdio>

#include "platform/ui/LazyIcon.h"

namespace {

// The drawing, on a square of 64 units.
constexpr QRectF kDisc(2, 2, 60, 60);
// The gradient's centre lies above and left of the disc's own centre at 32,32, which makes the
// disc look lit from that side.
constexpr QPointF kLightAt(24, 20);
constexpr double kLightRadius = 48;
const QColor kLight(0x6f, 0xa8, 0xf5);
const QColor kDark(0x1d, 0x4f, 0xb0);
const QColor kRim(0x15, 0x3a, 0x80);
constexpr double kRimWidth = 2;
// The pad, then four toes around its top.
constexpr QRectF kPaw[] = {
    {19, 30, 26, 22}, {11, 21, 10, 13}, {21, 12, 10, 14}, {33, 12, 10, 14}, {43, 21, 10, 13},
};

// Scales the 64-unit drawing to the wanted side, pen included: at side 32 the factor is 0.5 and
// the 2-unit rim becomes 1 pixel wide. The rim straddles the disc's edge, reaching from 1 to 63
// units, so it is not cut off at the border.
void PaintIcon(QPainter& p, int side) {
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 64.0, side / 64.0);
    QRadialGradient disc(kLightAt, kLightRadius);
    disc.setColorAt(0.0, kLight);
    disc.setColorAt(1.0, kDark);
    p.setPen(QPen(kRim, kRimWidth));
    p.setBrush(disc);
    p.drawEllipse(kDisc);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const QRectF& part : kPaw) {
        p.drawEllipse(part);
    }
}

// SVG wants centre and radii where Qt has corner and size: the pad {19, 30, 26, 22} becomes cx 32,
// cy 41, rx 13, ry 11.
std::string Ellipse(const QRectF& r, const char* attributes) {
    char text[160];
    std::snprintf(text, sizeof text, "  <ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\" %s/>\n",
                  r.center().x(), r.center().y(), r.width() / 2, r.height() / 2, attributes);
    return text;
}

}  // namespace

QImage ApplicationIconImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the corners outside the disc are never painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintIcon(painter, side);
    // Painting has to be finished before the image is handed out, as the painter still refers to
    // it.
    painter.end();
    return image;
}

QIcon ApplicationIcon() {
    return LazyIcon([] {
        QIcon icon;
        // Each size is painted anew, not scaled from another, so edges stay sharp in small icons.
        for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
            icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(side)));
        }
        return icon;
    });
}

std::string ApplicationIconSvg() {
    char head[640];
    std::snprintf(head, sizeof head,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
                  "viewBox=\"0 0 64 64\">\n"
                  "  <defs>\n"
                  "    <radialGradient id=\"disc\" gradientUnits=\"userSpaceOnUse\" cx=\"%g\" "
                  "cy=\"%g\" r=\"%g\">\n"
                  "      <stop offset=\"0\" stop-color=\"%s\"/>\n"
                  "      <stop offset=\"1\" stop-color=\"%s\"/>\n"
                  "    </radialGradient>\n"
                  "  </defs>\n",
                  kLightAt.x(), kLightAt.y(), kLightRadius, kLight.name().toLatin1().constData(),
                  kDark.name().toLatin1().constData());
    char rim[96];
    // The fill refers to the gradient by the id "disc" given in the head, so the two must keep the
    // same name. QColor::name yields the "#rrggbb" form, "#153a80" for the rim.
    std::snprintf(rim, sizeof rim, "fill=\"url(#disc)\" stroke=\"%s\" stroke-width=\"%g\"",
                  kRim.name().toLatin1().constData(), kRimWidth);
    std::string svg = head + Ellipse(kDisc, rim);
    // Later elements cover earlier ones, so the paw has to follow the disc.
    for (const QRectF& part : kPaw) {
        svg += Ellipse(part, "fill=\"#ffffff\"");
    }
    return svg + "</svg>\n";
}
