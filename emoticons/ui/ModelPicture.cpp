/*
 * Paints a side view of a robot dog from layered vector shapes. PaintModelPicture picks a painter
 * function by the model value, maps a 120 by 90 design box into the given area and lets that
 * function draw in design coordinates. The four painter functions build their parts from shared
 * helpers that return paths, and Draw fills and outlines them. Nothing records depth, so the order
 * of calls decides what covers what: shadow, far legs, body, near legs, then the head. The widget
 * keeps the model value and repaints through the same function when it changes.
 */
#include "emoticons/ui/ModelPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <initializer_list>

#include "emoticons/EmoticonPackage.h"

namespace {

// The pictures are drawn on a box of this size, the dog facing left, standing on GROUND.
constexpr qreal DESIGN_WIDTH = 120;
constexpr qreal DESIGN_HEIGHT = 90;
// Leaves room under the feet for the shadow: its ellipse is centred at 86 and reaches down to 89,
// still inside the height of 90.
constexpr qreal GROUND = 85;

// A part's fill runs from light at its top to dark at its bottom, inside its outline.
struct Finish {
    QColor light;
    QColor dark;
    QColor outline;
};

// The gradient spans the path's own bounding box, so a small ear gets the full run from light to
// dark just as the body does. The pen's width is in design units and grows with the picture. Pen
// and brush stay set on the painter, so whatever draws next has to set its own.
void Draw(QPainter& painter, const QPainterPath& path, const Finish& finish) {
    const QRectF box = path.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, finish.light);
    fill.setColorAt(1, finish.dark);
    painter.setPen(QPen(finish.outline, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(path);
}

void Light(QPainter& painter, QPointF centre, qreal radius, const QColor& colour) {
    // Draw leaves its outline pen behind; without this the lamp would get a rim.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
}

QPainterPath Ellipse(qreal x, qreal y, qreal rx, qreal ry) {
    QPainterPath path;
    path.addEllipse(QPointF(x, y), rx, ry);
    return path;
}

QPainterPath Rounded(qreal x, qreal y, qreal width, qreal height, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // addPolygon leaves the subpath open, and the outline would then lack the edge from the last
    // point back to the first.
    path.closeSubpath();
    return path;
}

// A leg, a neck or a tail: a straight piece with round ends.
QPainterPath Limb(QPointF from, QPointF to, qreal width) {
    // The round caps reach half the width past both ends, so a leg ends about half its width above
    // GROUND: one of width 8 ends at GROUND - 4 = 81, and its cap touches 85.
    QPainterPath line(from);
    line.lineTo(to);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    // The stroke's outline is itself a path, so a limb can be filled and outlined like the other
    // parts. simplified() merges overlapping pieces, whose edges would otherwise show as lines
    // inside the limb.
    return stroker.createStroke(line).simplified();
}

void Shadow(QPainter& painter, qreal x, qreal halfWidth) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QPointF(x, GROUND + 1), halfWidth, 3);
}

// Round and white, with a dark visor for a face and small hanging ears.
void PaintErs7(QPainter& p) {
    const Finish body{"#ffffff", "#d5dae0", "#6f7782"};
    // Duller than the body's finish, which sets the far legs behind it.
    const Finish far{"#e3e7eb", "#b9c0c8", "#6f7782"};
    const Finish visor{"#434a54", "#0b0d10", "#0b0d10"};
    const Finish ear{"#cfd4da", "#9ba3ad", "#6f7782"};
    Shadow(p, 62, 44);
    Draw(p, Limb({40, 60}, {38, GROUND - 4}, 8), far);
    Draw(p, Limb({82, 60}, {87, GROUND - 4}, 8), far);
    Draw(p, Limb({95, 46}, {104, 32}, 3), ear);
    Light(p, {105, 30}, 3, "#9ba3ad");
    Draw(p, Rounded(30, 38, 68, 28, 14), body);
    Draw(p, Limb({47, 58}, {45, GROUND - 5}, 10), body);
    // The haunch reaches down to 69 while the body ends at 66, so it has to come after the body to
    // cover that stretch of outline, and before the leg that starts inside it.
    Draw(p, Ellipse(84, 57, 11, 12), body);
    Draw(p, Limb({86, 62}, {90, GROUND - 5}, 9), body);
    Draw(p, Limb({36, 46}, {30, 36}, 12), body);
    Draw(p, Ellipse(26, 28, 18, 15), body);
    Draw(p, Ellipse(16, 30, 10, 9), visor);
    for (const QPointF led : {QPointF(12, 27), QPointF(16.5, 25.5), QPointF(21, 27)}) {
        Light(p, led, 1.5, "#5cc8ff");
    }
    // Two curves run from the ear's root down to its tip at (41, 36) and back up to (29, 20);
    // closing the path joins that point to the start.
    QPainterPath flap(QPointF(31, 16));
    flap.cubicTo(43, 15, 46, 29, 41, 36);
    flap.cubicTo(37, 32, 34, 25, 29, 20);
    flap.closeSubpath();
    Draw(p, flap, ear);
}

// A cartoon puppy: a big round head, floppy ears, short legs.
void PaintErs31x(QPainter& p) {
    const Finish coat{"#fff6e3", "#ebd09f", "#96744a"};
    const Finish far{"#f0dfbd", "#d3b37e", "#96744a"};
    const Finish ear{"#cf975e", "#98602d", "#6b4422"};
    const Finish dark{"#3a2a1c", "#1d140c", "#1d140c"};
    Shadow(p, 66, 40);
    Draw(p, Limb({58, 66}, {56, GROUND - 5}, 10), far);
    Draw(p, Limb({86, 66}, {89, GROUND - 5}, 10), far);
    Draw(p, Limb({96, 55}, {104, 45}, 6), coat);
    Draw(p, Ellipse(74, 60, 26, 17), coat);
    Draw(p, Limb({64, 68}, {62, GROUND - 5.5}, 11), coat);
    Draw(p, Limb({92, 66}, {95, GROUND - 5.5}, 11), coat);
    Draw(p, Ellipse(34, 38, 24, 22), coat);
    QPainterPath lobe;
    // The lobe is built around the origin so that the rotation turns it about its own centre. Qt
    // applies the transform added last first: the ear is turned by 18 degrees, then moved to (48,
    // 46), which swings its lower end to about (43, 61), towards the face.
    lobe.addEllipse(QRectF(-8, -16, 16, 32));
    QTransform hang;
    hang.translate(48, 46);
    hang.rotate(18);
    Draw(p, hang.map(lobe), ear);
    Draw(p, Ellipse(24, 34, 4.5, 5), dark);
    Light(p, {22.6, 32.4}, 1.6, Qt::white);
    Draw(p, Ellipse(11.5, 44, 4, 3), dark);
    // Partly transparent, so the coat's gradient still shows through the cheek.
    Light(p, {22, 47}, 3.5, QColor(244, 150, 140, 120));
    QPainterPath smile(QPointF(11, 48));
    smile.quadTo(14, 53, 20, 51);
    // The smile is an open curve, so it is stroked without Draw. The brush left by the cheek must
    // be cleared, or the curve would be filled as if it were closed.
    p.setPen(QPen(QColor("#6b4422"), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
}

// Angular and silver, with a red visor, an antenna and lights at its ends.
void PaintErs220(QPainter& p) {
    const Finish silver{"#f3f5f8", "#a5aeb9", "#48505b"};
    const Finish far{"#c9cfd7", "#7d8692", "#3a414a"};
    const Finish dark{"#6c7581", "#353b44", "#22272d"};
    const Finish visor{"#ff6a5c", "#b3140a", "#6d0c06"};
    const QColor lamp("#ff8a1e");
    Shadow(p, 64, 44);
    Draw(p, Polygon({{40, 58}, {48, 58}, {46, 79}, {37, GROUND}, {34, 81}}), far);
    Draw(p, Polygon({{82, 58}, {90, 58}, {90, 79}, {94, GROUND}, {82, GROUND - 1}}), far);
    Draw(p, Polygon({{93, 44}, {109, 29}, {113, 33}, {98, 50}}), silver);
    Light(p, {111, 30.5}, 2.6, lamp);
    Draw(p, Polygon({{30, 48}, {42, 38}, {88, 38}, {98, 48}, {92, 64}, {36, 64}}), silver);
    Draw(p, Polygon({{46, 42}, {84, 42}, {88, 47}, {42, 47}}), dark);
    Draw(p, Polygon({{44, 58}, {55, 58}, {53, 78}, {57, GROUND}, {40, GROUND}, {43, 78}}), silver);
    Draw(p, Polygon({{84, 56}, {96, 56}, {95, 78}, {99, GROUND}, {82, GROUND}, {85, 78}}), silver);
    Draw(p, Polygon({{20, 36}, {34, 34}, {46, 45}, {36, 54}}), dark);
    // Drawn before the head, which then covers the antenna's foot. The lamp on its tip reaches up
    // to 0.4, just inside the design box.
    Draw(p, Limb({30, 14}, {34, 3}, 2), dark);
    Light(p, {34, 3}, 2.6, lamp);
    Draw(p, Polygon({{6, 30}, {14, 16}, {38, 13}, {46, 24}, {42, 38}, {12, 40}}), silver);
    Draw(p, Polygon({{8, 28}, {13.5, 21}, {35, 19}, {35, 26}}), visor);
    Light(p, {15, 34.5}, 2.2, lamp);
}

// The classic dark dog: a snout, pointed ears standing up and a long tail.
void PaintErs210(QPainter& p) {
    const Finish coat{"#737a83", "#2d3136", "#131518"};
    const Finish far{"#51565e", "#202327", "#131518"};
    const Finish eye{"#ff7070", "#d41c1c", "#7a0d0d"};
    Shadow(p, 64, 44);
    Draw(p, Limb({42, 60}, {40, GROUND - 3.5}, 7), far);
    Draw(p, Limb({84, 60}, {89, GROUND - 3.5}, 7), far);
    // The far ear comes before the head, which hides its base; the near ear is drawn after the
    // head and stands in front of it.
    Draw(p, Polygon({{30, 22}, {39, 5}, {43, 22}}), far);
    Draw(p, Limb({94, 45}, {112, 22}, 3.5), coat);
    Draw(p, Rounded(32, 40, 64, 24, 9), coat);
    Draw(p, Limb({48, 60}, {46, GROUND - 4}, 8), coat);
    Draw(p, Limb({88, 58}, {92, GROUND - 4}, 8), coat);
    Draw(p, Limb({39, 47}, {32, 38}, 11), coat);
    Draw(p, Rounded(12, 20, 30, 22, 8), coat);
    Draw(p, Rounded(2, 28, 17, 12, 5), coat);
    Draw(p, Polygon({{23, 22}, {30, 3}, {36, 22}}), coat);
    Draw(p, Rounded(14, 24.5, 8, 3.5, 1.5), eye);
    Light(p, {4, 32}, 2, "#0c0d0f");
}

}  // namespace

void PaintModelPicture(QPainter& painter, const QRectF& area, std::uint32_t model) {
    // Stays null until a known model is found. The default branch returns before the painter is
    // touched, so an unknown value or a combination of models leaves no trace.
    void (*paint)(QPainter&) = nullptr;
    switch (model) {
        case MODEL_ERS7:
            paint = PaintErs7;
            break;
        case MODEL_ERS31X:
            paint = PaintErs31x;
            break;
        case MODEL_ERS220:
            paint = PaintErs220;
            break;
        case MODEL_ERS210:
            paint = PaintErs210;
            break;
        default:
            return;
    }
    // The smaller ratio makes the whole box fit. In an area of 240 by 90 at the origin the ratios
    // are 2 and 1, so the scale is 1 and the box starts at x = 120 - 60 = 60.
    const qreal scale = std::min(area.width() / DESIGN_WIDTH, area.height() / DESIGN_HEIGHT);
    // Paired with restore() below, so the caller gets its transform, pen, brush and hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Must precede scale(): the offset is in the caller's units and would otherwise be multiplied
    // by the scale.
    painter.translate(area.center().x() - scale * DESIGN_WIDTH / 2,
                      area.center().y() - scale * DESIGN_HEIGHT / 2);
    painter.scale(scale, scale);
    paint(painter);
    painter.restore();
}

ModelPictureCtrl::ModelPictureCtrl(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ModelPictureCtrl::SetModel(std::uint32_t model) {
    if (model == model_) {
        return;
    }
    model_ = model;
    // Only schedules a repaint; paintEvent reads model_ when it runs, so the new value has to be
    // stored first.
    update();
}

QSize ModelPictureCtrl::sizeHint() const {
    // As tall as the four model buttons, so that it follows the font's size.
    const int height = 6 * fontMetrics().height();
    // Keeps the design box's proportion of 120 to 90. Multiplying before dividing loses less to
    // integer division: a font height of 15 gives 90 high and 120 wide.
    return {height * 4 / 3, height};
}

void ModelPictureCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintModelPicture(painter, rect(), model_);
}
