#include "app/ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace {

// Paints the icon into a square of `side` pixels.
void PaintIcon(QPainter& p, int side) {
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 64.0, side / 64.0);
    QRadialGradient disc(QPointF(24, 20), 48);
    disc.setColorAt(0.0, QColor(0x6f, 0xa8, 0xf5));
    disc.setColorAt(1.0, QColor(0x1d, 0x4f, 0xb0));
    p.setPen(QPen(QColor(0x15, 0x3a, 0x80), 2));
    p.setBrush(disc);
    p.drawEllipse(QRectF(2, 2, 60, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The pad, then four toes around its top.
    p.drawEllipse(QRectF(19, 30, 26, 22));
    p.drawEllipse(QRectF(11, 21, 10, 13));
    p.drawEllipse(QRectF(21, 12, 10, 14));
    p.drawEllipse(QRectF(33, 12, 10, 14));
    p.drawEllipse(QRectF(43, 21, 10, 13));
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        PaintIcon(painter, side);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
