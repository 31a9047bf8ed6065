#include "xmpp/JabberSession.h"

#include <QAbstractEventDispatcher>
#include <QtGlobal>

#include <csignal>

#include <utility>

#include "xmpp/SecureStream.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"

namespace {

const char* const kResource = "pawpalio";
const unsigned kDefaultPort = 5222;
const unsigned kKeepAliveSeconds = 60;

struct HandlerSlot {
    LmMessageHandler* SessionState::*slot;
    LmHandleMessageFunction function;
    LmMessageType type;
};

const HandlerSlot kHandlers[] = {
    {&SessionState::messageHandler, &SessionHandlers::Message, LM_MESSAGE_TYPE_MESSAGE},
    {&SessionState::presenceHandler, &SessionHandlers::Presence, LM_MESSAGE_TYPE_PRESENCE},
    {&SessionState::iqHandler, &SessionHandlers::Iq, LM_MESSAGE_TYPE_IQ},
};

// Unregisters the handlers and closes the connection. The library calls the disconnection
// callback from inside the close; the connection is forgotten first, so it is not taken
// for a lost one.
void CloseConnection(SessionState& s) {
    LmConnection* connection = std::exchange(s.connection, nullptr);
    if (connection == nullptr) {
        return;
    }
    for (const HandlerSlot& h : kHandlers) {
        if (LmMessageHandler* handler = std::exchange(s.*h.slot, nullptr)) {
            lm_connection_unregister_message_handler(connection, handler, h.type);
            lm_message_handler_unref(handler);
        }
    }
    lm_connection_close(connection, nullptr);
    lm_connection_unref(connection);
}

}  // namespace

SessionState& State() {
    static SessionState state;
    return state;
}

CJabberSession::CJabberSession() {
    // GnuTLS writes without MSG_NOSIGNAL: a server that hangs up during the handshake must
    // cost the connection, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    State().current = this;
}

CJabberSession::~CJabberSession() {
    SessionState& s = State();
    if (s.current == this) {
        // No farewell here (the owner disconnects), but no handler may outlive its session.
        CloseConnection(s);
        s.current = nullptr;
    }
}

void CJabberSession::SetWaitLimit(int milliseconds) {
    State().waitLimitMs = milliseconds;
}

int CJabberSession::WaitLimit() {
    return State().waitLimitMs;
}

int CJabberSession::Connect(const std::string& server, int port, const std::string& username,
                            const std::string& password) {
    SessionState& s = State();
    if (s.current != this) {
        return ConnectNoSession;
    }
    if (server.empty() || username.empty()) {
        return ConnectBadArguments;
    }
    if (s.busy) {
        return ConnectOpenFailed;
    }
    if (s.connection != nullptr) {
        Disconnect();
    }
    fingerprint_.clear();
    const std::string jid = username + "@" + server;
    CSecureStream stream(server, port == 0 ? kDefaultPort : static_cast<unsigned>(port), jid);
    s.busy = true;
    const CSecureStream::Outcome outcome =
        stream.Login(username, password, kResource, s.waitLimitMs);
    s.busy = false;
    switch (outcome) {
        case CSecureStream::Outcome::Ready:
            break;
        case CSecureStream::Outcome::OpenFailed:
            return ConnectOpenFailed;
        case CSecureStream::Outcome::AuthFailed:
            return ConnectAuthFailed;
        case CSecureStream::Outcome::Untrusted:
            fingerprint_ = stream.Fingerprint();
            return ConnectUntrustedCertificate;
        case CSecureStream::Outcome::NotEncrypted:
            return ConnectNotEncrypted;
    }
    LmConnection* connection = stream.Release();
    lm_connection_set_keep_alive_rate(connection, kKeepAliveSeconds);
    for (const HandlerSlot& h : kHandlers) {
        LmMessageHandler* handler = lm_message_handler_new(h.function, this, nullptr);
        lm_connection_register_message_handler(connection, handler, h.type,
                                               LM_HANDLER_PRIORITY_NORMAL);
        s.*h.slot = handler;
    }
    lm_connection_set_disconnect_function(connection, &SessionHandlers::Disconnected, this,
                                          nullptr);
    s.connection = connection;
    s.connectionLost = false;
    s.ownBareJid = jid;
    s.server = server;
    roster_.Clear();
    RequestRoster();
    return ConnectOk;
}

int CJabberSession::Disconnect() {
    SessionState& s = State();
    if (s.current != this) {
        return 1;
    }
    SendPresence(PresenceOffline, "");
    CloseConnection(s);
    s.connectionLost = false;
    roster_.Clear();
    NotifyRosterChanged();
    return 0;
}

bool CJabberSession::IsConnected() {
    SessionState& s = State();
    if (s.connectionLost) {
        // Cleared first: the roster callback may ask again from inside Disconnect.
        s.connectionLost = false;
        if (s.current != nullptr) {
            s.current->Disconnect();
        }
    }
    return s.connection != nullptr && lm_connection_is_open(s.connection);
}

int CJabberSession::GetServer(std::string& server, int& port) {
    const SessionState& s = State();
    if (s.connection == nullptr) {
        return 1;
    }
    const gchar* name = lm_connection_get_server(s.connection);
    server = name != nullptr ? name : "";
    port = static_cast<int>(lm_connection_get_port(s.connection));
    return 0;
}

int CJabberSession::PopEvent(SessionEvent& event) {
    if (State().current != this) {
        return 2;
    }
    if (events_.empty()) {
        return 1;
    }
    event = events_.front();
    events_.pop_front();
    return 0;
}

void CJabberSession::SetEventWindow(QObject*) {
    // Loudmouth runs on GLib's default main context, which Qt dispatches on Linux; nothing
    // needs to be forwarded, but without that dispatcher no stanza would ever arrive.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr || !dispatcher->inherits("QEventDispatcherGlib")) {
        qWarning("The event loop does not run GLib's main context: XMPP traffic will stall.");
    }
}

int CJabberSession::SetRosterCallback(RosterChangedCallback callback) {
    rosterCallback_ = std::move(callback);
    return 0;
}

void CJabberSession::PinCertificate(const std::string& server, const std::string& fingerprint) {
    CSecureStream::Pin(server, fingerprint);
}

int CJabberSession::DropRequestEntry(const std::string& jid) {
    const std::optional<std::size_t> index = roster_.FindItem(jid);
    if (!index || roster_[*index].subscription != 0 || roster_[*index].askSubscribe != 0) {
        return 1;
    }
    roster_.RemoveItem(jid);
    NotifyRosterChanged();
    return 0;
}

void CJabberSession::NotifyRosterChanged() {
    if (rosterCallback_) {
        rosterCallback_(&roster_);
    }
}
