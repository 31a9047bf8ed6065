/*
 * Sends desktop notifications over D-Bus, driven by the service's replies. A text put in waiting_
 * leaves through Pump, which first needs the service's capabilities and then lets one call per key
 * be under way at a time. The reply to that call brings the id with which the next call replaces
 * the same notification. Signals from the service go the other way, from id back to key. A failed
 * reply resets this state but keeps the bus and its signal connections.
 */
#include "platform/ui/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

QDBusMessage Call(const char* method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

DesktopNotifications::DesktopNotifications(const QString& appName, const QString& desktopEntry,
                                           QDBusConnection bus, QObject* parent)
    : QObject(parent), appName_(appName), desktopEntry_(desktopEntry), bus_(std::move(bus)) {}

DesktopNotifications::DesktopNotifications(const QString& appName, const QString& desktopEntry,
                                           QObject* parent)
    : QObject(parent), appName_(appName), desktopEntry_(desktopEntry) {}

// The bus is reached when the first notification comes, not at start.
QDBusConnection* DesktopNotifications::Bus() {
    if (!bus_) {
        bus_ = QDBusConnection::sessionBus();
    }
    if (!bus_->isConnected()) {
        return nullptr;
    }
    // Connected once per object: a second round would run the slots twice for one signal.
    if (!listening_) {
        listening_ = true;
        Listen();
    }
    return &*bus_;
}

void DesktopNotifications::Listen() {
    bus_->connect(kService, kPath, kInterface, "ActionInvoked", this,
                  SLOT(OnActionInvoked(uint, QString)));
    bus_->connect(kService, kPath, kInterface, "NotificationClosed", this,
                  SLOT(OnClosed(uint, uint)));
}

void DesktopNotifications::Show(const QString& key, const QString& summary, const QString& body) {
    if (Bus() == nullptr) {
        return;
    }
    // A text still waiting under the same key is overwritten, so only the latest one is sent.
    waiting_.insert(key, Waiting{key, summary, body});
    Pump();
}

// Sends what waits, once the service has said whether it reads markup; a key whose last
// notification has no id yet waits for it, so that the new one takes its place.
void DesktopNotifications::Pump() {
    // AskCapabilities leaves the state at Asking, so this call ends just below and the reply calls
    // Pump again.
    if (markup_ == Markup::Unknown) {
        AskCapabilities();
    }
    if (markup_ == Markup::Asking) {
        return;
    }
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (inFlight_.contains(it.key())) {
            ++it;
            continue;
        }
        // Notify reads the waiting entry by reference, so the erase comes after it. Its reply
        // arrives through the event loop, so waiting_ does not change under this iterator.
        Notify(it.value());
        it = waiting_.erase(it);
    }
}

void DesktopNotifications::AskCapabilities() {
    markup_ = Markup::Asking;
    auto* call = new QDBusPendingCallWatcher(bus_->asyncCall(Call("GetCapabilities")), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            Forget();
            return;
        }
        markup_ =
            reply.value().contains(QStringLiteral("body-markup")) ? Markup::Escaped : Markup::Plain;
        Pump();
    });
}

// No service (now): what waited is dropped, the next notification asks afresh.
void DesktopNotifications::Forget() {
    markup_ = Markup::Unknown;
    waiting_.clear();
    inFlight_.clear();
    shown_.clear();
}

void DesktopNotifications::Notify(const Waiting& notification) {
    QDBusMessage call = Call("Notify");
    const QString body =
        markup_ == Markup::Escaped ? notification.body.toHtmlEscaped() : notification.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    // The second argument is 0 for a new notification or the id of the one to replace: with 17 in
    // shown_ for this key, the call carries 17. The "default" action is the one a click on the
    // notification itself invokes, and -1 leaves the display time to the service.
    call << appName_ << shown_.value(notification.key, 0u) << desktopEntry_ << notification.summary
         << body << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints
         << int(-1);
    inFlight_.insert(notification.key);
    auto* pending = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    // A copy for the reply handler, since Pump erases the entry behind the reference long before
    // the reply comes.
    const QString key = notification.key;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* w) { Shown(key, w); });
}

void DesktopNotifications::Shown(const QString& key, QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        Forget();
        return;
    }
    // Both updates come before Pump: it skips keys still in flight, and Notify takes the new id
    // from shown_.
    inFlight_.remove(key);
    shown_.insert(key, reply.value());
    Pump();
}

void DesktopNotifications::OnActionInvoked(uint id, const QString& action) {
    // Searches by value; an id that is not in shown_ gives an empty key and is ignored.
    const QString key = shown_.key(id);
    if (!key.isEmpty() && action == QStringLiteral("default")) {
        emit Clicked(key);
    }
}

void DesktopNotifications::OnClosed(uint id, uint) {
    const QString key = shown_.key(id);
    if (!key.isEmpty()) {
        // With the id gone, the next text for this key is sent with 0 and opens a new
        // notification.
        shown_.remove(key);
    }
}
