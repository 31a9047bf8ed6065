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

const char* const CDesktopNotifications::kDesktopEntry = "com.kennelco.Pawpalio";

CDesktopNotifications::CDesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        return;
    }
    bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, "NotificationClosed", this,
                 SLOT(OnClosed(uint, uint)));
}

void CDesktopNotifications::Show(const QString& key, const QString& summary, const QString& body) {
    if (!bus_.isConnected()) {
        return;
    }
    const Waiting notification{key, summary, body};
    if (markup_ == Markup::Plain || markup_ == Markup::Escaped) {
        Notify(notification);
        return;
    }
    waiting_.insert(key, notification);
    if (markup_ == Markup::Unknown) {
        AskCapabilities();
    }
}

void CDesktopNotifications::AskCapabilities() {
    markup_ = Markup::Asking;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(Call("GetCapabilities")), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // No service (now): what waited is dropped, the next message asks again.
            markup_ = Markup::Unknown;
            waiting_.clear();
            return;
        }
        markup_ =
            reply.value().contains(QStringLiteral("body-markup")) ? Markup::Escaped : Markup::Plain;
        const QList<Waiting> ready = waiting_.values();
        waiting_.clear();
        for (const Waiting& notification : ready) {
            Notify(notification);
        }
    });
}

void CDesktopNotifications::Notify(const Waiting& notification) {
    QDBusMessage call = Call("Notify");
    const QString body =
        markup_ == Markup::Escaped ? notification.body.toHtmlEscaped() : notification.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    call << QStringLiteral("Pawpalio") << shown_.value(notification.key, 0u)
         << QString::fromLatin1(kDesktopEntry) << notification.summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const QString key = notification.key;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* w) { Shown(key, w); });
}

void CDesktopNotifications::Shown(const QString& key, QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        // The service went away: the next message finds out afresh what it reads.
        markup_ = Markup::Unknown;
        shown_.remove(key);
        return;
    }
    shown_.insert(key, reply.value());
}

void CDesktopNotifications::OnActionInvoked(uint id, const QString& action) {
    const QString key = shown_.key(id);
    if (!key.isEmpty() && action == QStringLiteral("default")) {
        emit Clicked(key);
    }
}

void CDesktopNotifications::OnClosed(uint id, uint) {
    const QString key = shown_.key(id);
    if (!key.isEmpty()) {
        shown_.remove(key);
    }
}
