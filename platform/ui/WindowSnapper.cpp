/*
 * Watches a window's move events through an event filter and, after a move, puts the window on a
 * nearby work area edge. Snapping moves the window itself, so awaiting_ marks that answer and
 * eventFilter lets one event pass without snapping again.
 */
#include "platform/ui/WindowSnapper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/WindowSnap.h"

WindowSnapper::WindowSnapper(QWidget* window) : window_(window) {
    window_->installEventFilter(this);
}

bool WindowSnapper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Move) {
        if (awaiting_) {
            awaiting_ = false;
        } else {
            Snap();
        }
    }
    return false;
}

void WindowSnapper::Snap() {
    constexpr Qt::WindowStates kLeftAlone =
        Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!window_->isVisible() || (window_->windowState() & kLeftAlone) != 0) {
        return;
    }
    const QRect proposed = window_->frameGeometry();
    // The work area of the screen the window is on now, read afresh: panels come and go.
    QScreen* screen = QGuiApplication::screenAt(proposed.center());
    if (screen == nullptr) {
        screen = window_->screen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect snapped = SnapToWorkArea(proposed, screen->availableGeometry());
    if (snapped == proposed) {
        return;
    }
    // Set before move(), which may deliver the event before it returns; set afterwards, the flag
    // would swallow the user's next move.
    awaiting_ = true;
    window_->move(snapped.topLeft());
}
