/*
 * Turns a window's position into a placement record and back. SavePlacement captures and stores,
 * RestorePlacement loads and applies. ApplyPlacement checks the numbers first, then picks a
 * screen, and only then moves or shrinks the rectangle to suit it. It leaves the record's show
 * state unread.
 */
#include "platform/ui/WidgetPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

bool OnSomeScreen(const QRect& rect) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The area without panels counts, and an overlap of one pixel is enough.
        if (screen->availableGeometry().intersects(rect)) {
            return true;
        }
    }
    return false;
}

}  // namespace

WindowPlacement CapturePlacement(const QWidget& window) {
    WindowPlacement placement;
    // Minimized is tested first, so a maximized window that is minimized is recorded as minimized.
    placement.showState = window.isMinimized()   ? WindowPlacement::kShowMinimized
                          : window.isMaximized() ? WindowPlacement::kShowMaximized
                                                 : WindowPlacement::kShowNormal;
    const QRect normal =
        window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    placement.left = normal.left();
    placement.top = normal.top();
    // Right and bottom lie one past the last pixel, unlike QRect::right(): left 100 and width 300
    // give 400, not 399. ApplyPlacement relies on this when it subtracts.
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return placement;
}

bool ApplyPlacement(QWidget& window, const WindowPlacement& placement) {
    // Subtracted in 64 bits, since two extreme 32-bit edges would overflow an int.
    const qint64 width = qint64(placement.right) - placement.left;
    const qint64 height = qint64(placement.bottom) - placement.top;
    // Hand-edited numbers far beyond any desktop would overflow Qt's rectangles.
    const auto sane = [](qint64 v) { return v > -QWIDGETSIZE_MAX && v < QWIDGETSIZE_MAX; };
    if (width <= 0 || height <= 0 || !sane(width) || !sane(height) || !sane(placement.left) ||
        !sane(placement.top)) {
        return false;
    }
    QRect rect(placement.left, placement.top, int(width), int(height));
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // With no screen at all there is nothing to fit to, and the rectangle is used as it stands.
    if (screen == nullptr) {
        window.setGeometry(rect);
        return true;
    }
    const QRect area = screen->availableGeometry();
    // A window that is partly visible keeps its place.
    if (!OnSomeScreen(rect)) {
        rect.moveTopLeft(area.topLeft());
    }
    // A window larger than its screen (a record from a bigger desktop, or a hand-edited one)
    // is made to fit, and then kept inside.
    if (rect.width() > area.width() || rect.height() > area.height()) {
        // On an area of 1920x1040 at 0,0 a 3000x800 window becomes 1920x800. Its left edge is then
        // bounded to 0 through 1919 + 1 - 1920 = 0; the + 1 is there because QRect::right() is the
        // last pixel itself.
        rect.setSize(rect.size().boundedTo(area.size()));
        rect.moveLeft(qBound(area.left(), rect.left(), area.right() + 1 - rect.width()));
        rect.moveTop(qBound(area.top(), rect.top(), area.bottom() + 1 - rect.height()));
    }
    window.setGeometry(rect);
    return true;
}

bool RestorePlacement(QWidget& window, const std::string& name) {
    const auto placement = LoadPlacement(name);
    return placement && ApplyPlacement(window, *placement);
}

void SavePlacement(const QWidget& window, const std::string& name) {
    StorePlacement(name, CapturePlacement(window));
}

void ShowRestored(QWidget& window) {
    // Clears this one bit, so a maximized window stays maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}
