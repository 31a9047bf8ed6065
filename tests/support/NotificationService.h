#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>

// A desktop notification service (notification_service.py) on the test's session bus that
// records every notification it is asked to show and can be clicked. Waits run the event
// loop and end after their time limit; nothing sleeps for a fixed time.
class NotificationService {
  public:
    // markup: whether it says that it reads markup in notification bodies.
    explicit NotificationService(bool markup);
    ~NotificationService();

    bool start();  // true once it owns its name on the bus
    // The notifications shown so far, as the service got them (see the script).
    const QList<QJsonObject>& shown() const { return shown_; }
    // Waits until `count` notifications were shown; false after timeoutMs.
    bool waitForShown(int count, int timeoutMs = 5000);
    // The user clicks notification `id`.
    void click(uint id);

  private:
    void Read();

    QProcess process_;
    bool markup_;
    bool ready_ = false;
    QList<QJsonObject> shown_;
};
