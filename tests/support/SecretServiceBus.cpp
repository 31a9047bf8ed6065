/*
 * Gives a test a D-Bus session bus of its own and, on request, either GNOME Keyring or a store
 * that never replies. start() comes first: it puts the bus address into the environment, where the
 * keyring daemon, GLib and libsecret find it. Both kinds of store use the name
 * org.freedesktop.secrets, so a test uses one at a time. Stored() then reads back, through
 * libsecret, what the program has saved.
 */
#include "tests/support/SecretServiceBus.h"

#include <QDeadlineTimer>
#include <QFile>

// GLib's headers use "signals" as a name, which Qt makes a keyword.
#undef signals
#include <gio/gio.h>
#include <libsecret/secret.h>

#include "tests/support/ChildProcess.h"

namespace {

const int kStartLimitMs = 15000;

// Asks the bus, not the owner of the name, so it gets an answer even when the owner is the silent
// store. A missing bus, an error or a timeout counts as not owned.
bool NameOwned(const char* name) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // The pointer has to be null again before the next GLib call may use it.
    g_clear_error(&error);
    if (bus == nullptr) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, &error);
    g_clear_error(&error);
    // g_variant_get() writes a gboolean, which is as wide as an int; a C++ bool would be too small
    // for it.
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned != FALSE;
}

// Ends the process politely first and by force after 3 seconds, and leaves the pointer empty. An
// empty pointer is accepted.
void Stop(std::unique_ptr<QProcess>& process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

}  // namespace

SecretServiceBus::SecretServiceBus() : dir_(QDir::tempPath() + "/pawpalio-bus-XXXXXX") {}

SecretServiceBus::~SecretServiceBus() {
    // The clients of the bus go first, the bus itself last.
    releaseSilentStore();
    Stop(keyring_);
    Stop(bus_);
}

bool SecretServiceBus::start() {
    const QString config = dir_.filePath("bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = "cannot write " + config;
        return false;
    }
    // The socket lies in the temporary folder. The policy lets any client own any name, which the
    // keyring and the silent store need to claim theirs.
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(dir_.filePath("bus"))
                   .toUtf8());
    // Flushes the text to disk before dbus-daemon reads it.
    file.close();
    bus_ = std::make_unique<QProcess>();
    DieWithTest(*bus_);
    bus_->start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    // The daemon prints its address once it is set up, so the first output also tells that clients
    // can connect.
    if (!bus_->waitForStarted(kStartLimitMs) || !bus_->waitForReadyRead(kStartLimitMs)) {
        error_ =
            "dbus-daemon did not start: " + QString::fromLocal8Bit(bus_->readAllStandardError());
        return false;
    }
    // Changes the environment of the whole test process. GLib shares one session connection per
    // process, so this has to happen before anything connects to the session bus; the line break
    // after the address is cut off.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->readLine().trimmed());
    return true;
}

bool SecretServiceBus::startKeyring() {
    keyring_ = std::make_unique<QProcess>();
    DieWithTest(*keyring_);
    // Copied after start() has set the bus address, so the daemon joins the private bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its keyrings and control folder are the fixture's, never the user's.
    environment.insert("HOME", dir_.path());
    environment.insert("XDG_DATA_HOME", dir_.filePath("data"));
    environment.insert("XDG_RUNTIME_DIR", dir_.path());
    keyring_->setProcessEnvironment(environment);
    keyring_->setProcessChannelMode(QProcess::MergedChannels);
    keyring_->start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    if (!keyring_->waitForStarted(kStartLimitMs)) {
        error_ = "gnome-keyring-daemon did not start";
        return false;
    }
    // The login keyring's password: with one, the daemon makes the keyring and unlocks it.
    keyring_->write("test-keyring");
    // The daemon reads the password up to the end of its input, so it would go on waiting if the
    // channel stayed open.
    keyring_->closeWriteChannel();
    const QDeadlineTimer deadline(kStartLimitMs);
    // A started process has not yet claimed its name, so the bus is asked until the name has an
    // owner or the daemon has ended.
    while (!NameOwned("org.freedesktop.secrets")) {
        if (deadline.hasExpired() || keyring_->state() == QProcess::NotRunning) {
            error_ = "no secret service on the bus: " + QString::fromLocal8Bit(keyring_->readAll());
            return false;
        }
        // Paces the loop at up to 50 ms a round and lets QProcess notice output and the daemon's
        // end.
        keyring_->waitForReadyRead(50);
    }
    return true;
}

namespace {

// Drops every call that comes to the silent store.
GDBusMessage* Swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    // The filter owns the message it gets, so a dropped one has to be released here; returning
    // null stops its delivery. Only incoming calls are dropped: the bus's reply to RequestName has
    // to come through.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

}  // namespace

bool SecretServiceBus::startSilentStore() {
    GError* error = nullptr;
    // A connection of its own, apart from the shared one that NameOwned() uses, so that it can be
    // filtered and closed without touching the other. The MESSAGE_BUS flag makes GLib register it
    // with the bus.
    silent_ = g_dbus_connection_new_for_address_sync(
        qgetenv("DBUS_SESSION_BUS_ADDRESS").constData(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (silent_ == nullptr) {
        error_ = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return false;
    }
    // In place before the name is requested, so no call to the store can slip in ahead of the
    // filter.
    g_dbus_connection_add_filter(silent_, &Swallow, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        silent_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kStartLimitMs, nullptr, &error);
    if (reply == nullptr) {
        error_ = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return NameOwned("org.freedesktop.secrets");
}

void SecretServiceBus::releaseSilentStore() {
    if (silent_ != nullptr) {
        g_dbus_connection_close_sync(silent_, nullptr, nullptr);
        g_object_unref(silent_);
        // Makes a second call, such as the destructor's, do nothing.
        silent_ = nullptr;
    }
}

std::optional<SecretServiceBus::Item> SecretServiceBus::Stored() {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (service == nullptr) {
        return std::nullopt;
    }
    // The table frees neither keys nor values, which suits string literals; the casts only meet
    // the C signature.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("application"),
                        const_cast<char*>("Kennelco Pawpalio"));
    // Without SECRET_SEARCH_LOAD_SECRETS the items would come without their passwords. No unlock
    // flag is given, so locked items are not unlocked by the search.
    GList* items = secret_service_search_sync(
        service, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        nullptr);
    g_hash_table_unref(attributes);
    std::optional<Item> found;
    if (items != nullptr) {
        auto* item = static_cast<SecretItem*>(items->data);
        SecretValue* value = secret_item_get_secret(item);
        gchar* label = secret_item_get_label(item);
        // Item copies both texts into strings, so label and value can be released right after. An
        // item without a loaded secret gives an empty password, unlike no item at all, which gives
        // nullopt.
        found = Item{value != nullptr ? secret_value_get_text(value) : "", label};
        g_free(label);
        if (value != nullptr) {
            secret_value_unref(value);
        }
    }
    // Releases every item found, though only the first is returned; an empty list is fine here.
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return found;
}
