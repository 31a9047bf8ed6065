/*
 * Waits for a window's next paint with an event filter that is also the window's named child, then
 * queues the callback and deletes itself.
 */
#include "platform/ui/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

class FirstPaintWatch : public QObject {
  public:
    FirstPaintWatch(QWidget* window, const char* name, std::function<void()> then)
        : QObject(window), then_(std::move(then)) {
        setObjectName(QString::fromLatin1(name));
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Removed at once, because then_ is moved away below and a second paint must not use
            // it.
            watched->removeEventFilter(this);
            // With the window as context, the call is dropped if the window is destroyed first.
            QTimer::singleShot(0, watched, std::move(then_));
            deleteLater();
        }
        return false;
    }

  private:
    std::function<void()> then_;
};

}  // namespace

void AfterFirstPaint(QWidget* window, const char* name, std::function<void()> then) {
    new FirstPaintWatch(window, name, std::move(then));
}

// Stays true until the watch's deferred deletion has run. The name must differ from those of the
// window's other direct children.
bool Waits(const QWidget& window, const char* name) {
    return window.findChild<FirstPaintWatch*>(QString::fromLatin1(name),
                                              Qt::FindDirectChildrenOnly) != nullptr;
}
