#include "platform/NestedWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

namespace {

bool g_applicationEnding = false;

// Notices a quit request while a nested wait runs: QCoreApplication::quit() sends
// QEvent::Quit to the application object before it ends the running loops.
class QuitWatcher : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            g_applicationEnding = true;
        }
        return false;
    }
};

void WatchForQuit() {
    static QuitWatcher* watcher = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (watcher == nullptr && app != nullptr) {
        watcher = new QuitWatcher;
        watcher->setParent(app);
        app->installEventFilter(watcher);
    }
}

}  // namespace

void SetApplicationEnding(bool ending) {
    g_applicationEnding = ending;
}

bool IsApplicationEnding() {
    return g_applicationEnding;
}

WaitEnd WaitWhile(const std::function<bool()>& condition, int timeoutMs) {
    WatchForQuit();
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    // Wakes the loop at the deadline; without it an idle loop would sleep past it.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (condition()) {
        if (g_applicationEnding) {
            return WaitEnd::ApplicationEnding;
        }
        if (deadline.hasExpired()) {
            return WaitEnd::TimedOut;
        }
        if (timeoutMs >= 0 && !wake.isActive()) {
            wake.start(std::chrono::milliseconds(deadline.remainingTime() + 1));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return WaitEnd::Done;
}
