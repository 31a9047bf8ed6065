/*
 * Turns a top-level widget's geometry into a placement record and back, and keeps windows inside a
 * screen's work area. Saving goes from CapturePlacement to StorePlacement; restoring goes from
 * LoadPlacement through ApplyPlacement, which checks the numbers, to KeepInWorkArea. Cascading
 * ends in KeepInWorkArea too, so a stepped position and a stored one get the same last correction.
 * Records and setGeometry use the client area; the frame's margins are added only while a
 * rectangle is fitted or cascaded.
 */
#include "platform/ui/WidgetPlacement.h"

#include "platform/ui/FirstPaint.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The work areas of the screens, the primary screen's first.
std::vector<QRect> WorkAreas() {
    std::vector<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        areas.push_back(primary->availableGeometry());
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            areas.push_back(screen->availableGeometry());
        }
    }
    return areas;
}

// The frame's thickness on each side: a frame from x 100 around a client area from x 108 gives a
// left margin of 8. All four are 0 while the window has no frame, which the callers test with
// isNull().
QMargins FrameOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

// The frame the window manager puts around the window: known once the window is shown;
// until then that of another framed window of the program (one window manager frames them
// alike), else none.
QMargins FrameMargins(const QWidget& window) {
    if (window.isVisible() && !FrameOf(window).isNull()) {
        return FrameOf(window);
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible() && other->windowType() != Qt::Popup &&
            other->windowType() != Qt::ToolTip && !FrameOf(*other).isNull()) {
            return FrameOf(*other);
        }
    }
    return {};
}

bool InNormalState(const QWidget& window) {
    return (window.windowState() &
            (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

// Fits a window again once it is first painted: by then the window manager has framed it.
constexpr const char* kFitWhenFramed = "fitWhenFramed";

}  // namespace

WindowPlacement CapturePlacement(const QWidget& window) {
    WindowPlacement placement;
    placement.showState = window.isMinimized()   ? WindowPlacement::kShowMinimized
                          : window.isMaximized() ? WindowPlacement::kShowMaximized
                                                 : WindowPlacement::kShowNormal;
    const QRect normal =
        window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    placement.left = normal.left();
    placement.top = normal.top();
    // Right and bottom are one past the last pixel, unlike QRect::right(): left 100 and width 800
    // store 900, and ApplyPlacement's subtraction gives 800 again.
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return placement;
}

bool ApplyPlacement(QWidget& window, const WindowPlacement& placement) {
    // Widened before subtracting, as the difference of two 32-bit edges may not fit in 32 bits.
    const qint64 width = qint64(placement.right) - placement.left;
    const qint64 height = qint64(placement.bottom) - placement.top;
    // Hand-edited numbers far beyond any desktop would overflow Qt's rectangles.
    const auto sane = [](qint64 v) { return v > -QWIDGETSIZE_MAX && v < QWIDGETSIZE_MAX; };
    if (width <= 0 || height <= 0 || !sane(width) || !sane(height) || !sane(placement.left) ||
        !sane(placement.top)) {
        return false;
    }
    window.setGeometry(QRect(placement.left, placement.top, int(width), int(height)));
    KeepInWorkArea(window);
    return true;
}

void KeepInWorkArea(QWidget& window) {
    // Comes before the state check, so a window that is maximized now still gets its later fit.
    // The name keeps repeated calls from queueing a second one.
    if (FrameOf(window).isNull() && !Waits(window, kFitWhenFramed)) {
        AfterFirstPaint(&window, kFitWhenFramed, [&window] { KeepInWorkArea(window); });
    }
    if (!InNormalState(window)) {
        return;
    }
    const QMargins frame = FrameMargins(window);
    const QRect client = window.geometry();
    // The minimum size grows with the frame because the fit is made on outer rectangles. With
    // margins of 8 left and 30 above, a client area at 0,0 has its frame at -8,-30; moving that to
    // 0,0 puts the client area at 8,30.
    const QRect fitted = FitIntoWorkArea(client.marginsAdded(frame), WorkAreas(),
                                         window.minimumSize().grownBy(frame))
                             .marginsRemoved(frame);
    if (fitted != client) {
        window.setGeometry(fitted);
    }
}

void CascadeAfter(QWidget& window, const QWidget& previous) {
    const QRect last = previous.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(last.center());
    // The centre of a window dragged mostly off the desktop may lie on no screen.
    if (screen == nullptr) {
        screen = previous.screen();
    }
    if (screen == nullptr) {
        return;
    }
    const QMargins frame = FrameMargins(window);
    const QRect next = CascadeFrame(last, window.size().grownBy(frame), screen->availableGeometry(),
                                    std::max(frame.top(), kCascadeStep));
    window.setGeometry(next.marginsRemoved(frame));
    KeepInWorkArea(window);
}

bool RestorePlacement(QWidget& window, const std::string& name) {
    const auto placement = LoadPlacement(name);
    return placement && ApplyPlacement(window, *placement);
}

void SavePlacement(const QWidget& window, const std::string& name) {
    StorePlacement(name, CapturePlacement(window));
}

void ShowRestored(QWidget& window) {
    // Only the minimized bit is cleared, so a window that is also maximized comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}
