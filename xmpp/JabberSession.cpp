/*
 * Runs the login from Connect to Disconnect and hands queued results to the GUI. Connect builds an
 * XmppLink, waits for its report in a nested event loop, and stores it in link_ only once the
 * login is ready; link_ being set is what "connected" means. A lost connection merely sets a flag
 * in the shared SessionState, and the next IsConnected does the cleaning up. SessionState also
 * names the current session, and several calls refuse to work for another one.
 */
#include "xmpp/JabberSession.h"

#include <QAbstractEventDispatcher>
#include <QtGlobal>

#include <csignal>
#include <memory>
#include <optional>

#include "platform/NestedWait.h"
#include "roster/Jid.h"
#include "xmpp/CertificatePins.h"
#include "xmpp/SessionState.h"
#include "xmpp/XmppLink.h"

namespace {

const unsigned kDefaultPort = 5222;

// Cancelling takes precedence over the other reasons. The limit is rounded up to whole seconds:
// 1500 ms gives (1500 + 999) / 1000 = 2, so a short limit is not reported as 0 seconds.
std::string WaitFailure(WaitEnd end, bool cancelled, int limitMs) {
    if (cancelled) {
        return "Cancelled before the server answered.";
    }
    if (end == WaitEnd::ApplicationEnding) {
        return "Pawpalio is closing.";
    }
    return "The server did not answer within " + std::to_string((limitMs + 999) / 1000) +
           " seconds.";
}

}  // namespace

// Built on first use and shared by every session, so the wait limit and ping times can be set
// before a session exists.
SessionState& State() {
    static SessionState state;
    return state;
}

CJabberSession::CJabberSession() {
    // GnuTLS writes without MSG_NOSIGNAL: a server that hangs up during the handshake must
    // cost the connection, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The newest session takes over; an older one then gets NoSession from Connect.
    State().current = this;
}

CJabberSession::~CJabberSession() {
    SessionState& s = State();
    // No farewell here (the owner disconnects), but no handler may outlive its session.
    link_.reset();
    // A newer session may have taken the place already, and must keep it.
    if (s.current == this) {
        s.current = nullptr;
    }
}

void CJabberSession::SetWaitLimit(int milliseconds) {
    State().waitLimitMs = milliseconds;
}

int CJabberSession::WaitLimit() {
    return State().waitLimitMs;
}

// Connect copies both times into the link at login, so a change takes effect from the next login.
void CJabberSession::SetPingTimes(int intervalMs, int limitMs) {
    State().pingIntervalMs = intervalMs;
    State().pingLimitMs = limitMs;
}

bool CJabberSession::WaitFor(const std::function<bool()>& done) {
    SessionState& s = State();
    // Reset here, so a CancelWait made before this wait has no effect on it.
    cancelled_ = false;
    // The wait lets GUI events through, and one of them may call Connect again; the flag makes
    // that call fail instead of nesting a second login.
    s.busy = true;
    const WaitEnd end = WaitWhile([&] { return !done() && !cancelled_; }, s.waitLimitMs);
    s.busy = false;
    // Asked again after the wait: an answer that arrived together with a cancel or the time limit
    // still counts as success.
    if (done()) {
        return true;
    }
    reason_ = WaitFailure(end, cancelled_, s.waitLimitMs);
    return false;
}

// A wait that ends without a report breaks the link off, because its network thread may still be
// busy with the login. The caller keeps ownership and destroys the link. reason_ is already set by
// WaitFor.
std::optional<LinkReport> CJabberSession::Await(XmppLink& link) {
    if (!WaitFor([&] { return link.Reported().has_value(); })) {
        link.BreakOff();
        return std::nullopt;
    }
    return link.Reported();
}

CJabberSession::ConnectResult CJabberSession::Connect(const std::string& server, int port,
                                                      const std::string& username,
                                                      const std::string& password,
                                                      const std::string& resource) {
    SessionState& s = State();
    if (s.current != this) {
        return ConnectResult::NoSession;
    }
    // These checks come before Disconnect, so a refused call leaves the present login running.
    // Past them the old login is ended, even if the new one then fails.
    if (server.empty() || username.empty()) {
        return ConnectResult::BadArguments;
    }
    if (s.busy) {
        reason_ = "Another login or registration is still waiting for its server.";
        return ConnectResult::OpenFailed;
    }
    if (link_ != nullptr) {
        Disconnect();
    }
    fingerprint_.clear();
    reason_.clear();
    const std::string jid = username + "@" + server;
    // Port 0 means the default, 5222.
    const unsigned usedPort = port == 0 ? kDefaultPort : static_cast<unsigned>(port);
    auto link = std::make_unique<XmppLink>(
        SecureStream::Target{server, usedPort, jid, CertificatePins::Pinned(server)},
        s.waitLimitMs);
    XmppLink* which = link.get();
    versions_.Prepare(NormalizeJid(jid));
    link->Login(username, password, resource.empty() ? kDefaultResource : resource, this,
                {s.pingIntervalMs, s.pingLimitMs}, [this, which](const std::string& reason) {
                    // Identifies the link by address. While it is still logging in, or after
                    // CloseLink has taken it out, link_ holds something else and its end is
                    // ignored; otherwise an old connection's end could mark a newer login as lost.
                    if (link_.get() == which) {
                        reason_ = reason;
                        State().connectionLost = true;
                    }
                });
    const std::optional<LinkReport> outcome = Await(*link);
    if (!outcome) {
        return ConnectResult::OpenFailed;
    }
    reason_ = outcome->reason;
    // Each case but Ready returns while the link is still held by the local pointer, so the failed
    // connection is destroyed on return and link_ stays null.
    switch (outcome->outcome) {
        case SecureStream::Outcome::Ready:
            break;
        case SecureStream::Outcome::OpenFailed:
            return ConnectResult::OpenFailed;
        case SecureStream::Outcome::AuthFailed:
            return ConnectResult::AuthFailed;
        case SecureStream::Outcome::Untrusted:
            // Kept for the user to judge. Once pinned, it is read by the next Connect through
            // CertificatePins::Pinned.
            fingerprint_ = outcome->fingerprint;
            reason_ = "The server's certificate is not trusted.";
            return ConnectResult::UntrustedCertificate;
        case SecureStream::Outcome::NotEncrypted:
            reason_ = "The server offers no encrypted connection.";
            return ConnectResult::NotEncrypted;
        case SecureStream::Outcome::NoLoginMethod:
            return ConnectResult::NoLoginMethod;
    }
    link_ = std::move(link);
    reason_.clear();
    // It may have ended already, before it was ours to watch.
    s.connectionLost = link_->HasEnded();
    if (s.connectionLost) {
        reason_ = link_->EndReason();
    }
    s.ownBareJid = NormalizeJid(jid);
    s.ownFullJid = outcome->boundJid;
    s.server = server;
    s.port = static_cast<int>(usedPort);
    // What the previous login learned is dropped before anything is asked on this one. Chat events
    // not yet taken stay in their queue.
    roster_.Clear();
    grantedEarly_.clear();
    features_.Clear();
    lastResource_.clear();
    lastThread_.clear();
    queries_.clear();
    carbonsRequest_.clear();
    carbonsEnabled_ = false;
    versions_.Start(outcome->rosterVersioning, s.ownBareJid);
    // An empty cache is skipped, so the callback does not run for a list with nothing new in it.
    if (RosterList cached = versions_.TakePreload(); cached.count() > 0) {
        roster_ = std::move(cached);
        NotifyRosterChanged();
    }
    RequestRoster();
    ForgetArchiveQueries();
    // Whether the server copies the lines of the account's other devices here, and whether
    // it keeps an archive of the account's messages.
    AskFeatures(server, "", Asked::Server);
    AskFeatures(s.ownBareJid, "", Asked::Account);
    return ConnectResult::Ok;
}

// Does nothing when there is no link, so a second call, even from inside Close, is harmless.
void CJabberSession::CloseLink() {
    // Taken out first: what is applied while it closes no longer counts as this login's.
    if (std::unique_ptr<XmppLink> link = std::move(link_)) {
        // What the connection had already received is applied first: no message is lost.
        link->Close(true);
    }
}

int CJabberSession::Disconnect() {
    SessionState& s = State();
    if (s.current != this) {
        return 1;
    }
    // Sent while link_ is still set; after CloseLink there would be no connection to carry it.
    SendPresence(PresenceOffline, "");
    CloseLink();
    s.connectionLost = false;
    carbonsEnabled_ = false;
    ForgetArchiveQueries();
    // Gets the roster before it is cleared, since this is the list the next login can show at
    // once.
    versions_.Stop(roster_);
    roster_.Clear();
    NotifyRosterChanged();
    return 0;
}

// Polling this is what completes a loss: the link's end callback only sets the flag, and the
// Disconnect here empties the roster and tells the callback. It acts on the current session, which
// need not be this one.
bool CJabberSession::IsConnected() {
    SessionState& s = State();
    if (s.connectionLost) {
        // Cleared first: the roster callback may ask again from inside Disconnect.
        s.connectionLost = false;
        if (CJabberSession* current = s.current) {
            // Copied because Disconnect runs the roster callback, which may change reason_;
            // FailureReason and LostToAnotherLogin need the original.
            const std::string reason = current->reason_;
            current->Disconnect();
            current->reason_ = reason;
        }
    }
    return link_ != nullptr;
}

// Returns 1 and leaves both arguments untouched while logged out. The port is the one really used,
// so a login with port 0 reports 5222.
int CJabberSession::GetServer(std::string& server, int& port) {
    if (link_ == nullptr) {
        return 1;
    }
    server = State().server;
    port = State().port;
    return 0;
}

// Returns 2 when this is not the current session, 1 when the queue is empty; event is written only
// with 0.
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

void CJabberSession::PushPeerEvent(PeerEvent event) {
    peerEvents_.push_back(std::move(event));
    // One event is added at a time, so dropping one, the oldest, is enough to keep the limit.
    if (peerEvents_.size() > kPeerEventLimit) {
        peerEvents_.pop_front();
    }
}

int CJabberSession::PopPeerEvent(PeerEvent& event) {
    if (State().current != this) {
        return 2;
    }
    if (peerEvents_.empty()) {
        return 1;
    }
    event = std::move(peerEvents_.front());
    peerEvents_.pop_front();
    return 0;
}

// Does not check for the current session, so notices can still be read after another session has
// taken over.
int CJabberSession::PopNotice(std::string& text) {
    if (notices_.empty()) {
        return 1;
    }
    text = notices_.front();
    notices_.pop_front();
    return 0;
}

void CJabberSession::SetEventWindow(QObject*) {
    // The connection runs on a thread of its own and hands what it receives to the GUI
    // thread's event loop; nothing needs forwarding, but without a running loop nothing
    // would arrive.
    if (QAbstractEventDispatcher::instance() == nullptr) {
        qWarning("No event loop runs on this thread: XMPP traffic will stall.");
    }
}

bool CJabberSession::LostToAnotherLogin() const {
    static const std::string conflict = std::string(SecureStream::kStreamErrorPrefix) + "conflict";
    // Only the start is compared, as the server's own text may follow the condition. The link must
    // be gone too, so this turns true only after IsConnected has handled the loss.
    return link_ == nullptr && reason_.rfind(conflict, 0) == 0;
}

int CJabberSession::SetRosterCallback(RosterChangedCallback callback) {
    rosterCallback_ = std::move(callback);
    return 0;
}

void CJabberSession::PinCertificate(const std::string& server, const std::string& fingerprint) {
    CertificatePins::Pin(server, fingerprint);
}

std::string CJabberSession::TrustedFingerprint(const std::string& server) const {
    return CertificatePins::Pinned(server);
}

// An entry with a subscription or a pending request is left alone and gives 1, as does an unknown
// jid.
int CJabberSession::DropRequestEntry(const std::string& jid) {
    const std::optional<std::size_t> index = roster_.FindItem(jid);
    if (!index || roster_[*index].subscription != 0 || roster_[*index].askSubscribe != 0) {
        return 1;
    }
    roster_.RemoveItem(jid);
    NotifyRosterChanged();
    return 0;
}

// The callback gets the session's own list, not a copy, and may call back into the session, so
// callers finish their changes to the list first.
void CJabberSession::NotifyRosterChanged() {
    if (rosterCallback_) {
        rosterCallback_(&roster_);
    }
}
