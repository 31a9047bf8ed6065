#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The longest time between two ticks of a timer on the GUI thread that wants to tick every
// 2 ms: how long the thread went without running its events.
class GapProbe {
  public:
    GapProbe() {
        timer_.setInterval(2);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 longest() const { return std::max(longest_, clock_.elapsed()); }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};
