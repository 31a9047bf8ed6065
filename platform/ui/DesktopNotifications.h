#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;

// Desktop notifications through the freedesktop notification service on the session bus.
// Each notification belongs to a key (a buddy); a new one for the same key takes the place
// of the one before. Everything is asynchronous, so a slow service never holds up the
// program; without a session bus or a service nothing shows and nothing is said. Texts are
// shown as plain text: where the service reads markup in the body, it is escaped.
class DesktopNotifications : public QObject {
    Q_OBJECT

  public:
    // appName: who the notifications come from; desktopEntry: the program's .desktop file
    // (without ".desktop"), also the name of its icon.
    // On the session bus, or on the bus given.
    DesktopNotifications(const QString& appName, const QString& desktopEntry,
                         QObject* parent = nullptr);
    DesktopNotifications(const QString& appName, const QString& desktopEntry, QDBusConnection bus,
                         QObject* parent = nullptr);

    void Show(const QString& key, const QString& summary, const QString& body);

  signals:
    // The user clicked the notification of that key.
    void Clicked(const QString& key);

  private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

  private:
    struct Waiting {
        QString key, summary, body;
    };
    enum class Markup { Unknown, Asking, Plain, Escaped };

    QDBusConnection* Bus();
    void Listen();
    void Pump();
    void AskCapabilities();
    void Forget();
    void Notify(const Waiting& notification);
    void Shown(const QString& key, QDBusPendingCallWatcher* call);

    QString appName_;
    QString desktopEntry_;
    std::optional<QDBusConnection> bus_;
    bool listening_ = false;
    Markup markup_ = Markup::Unknown;
    QMap<QString, Waiting> waiting_;  // until the service has said whether it reads markup
    QSet<QString> inFlight_;          // keys whose last notification has no id yet
    QMap<QString, uint> shown_;       // key -> the service's id of its notification
};
