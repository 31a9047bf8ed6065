// The dispatcher's logins: connecting and announcing, what a successful login stores, the
// login of the stored account, logging out; and logging in again by itself when the
// connection was lost after a login (Reconnector decides when and whether).
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "app/CertificateTrust.h"
#include "app/Dispatcher.h"
#include "app/MessageTexts.h"
#include "app/RememberedPassword.h"
#include "platform/NestedWait.h"
#include "roster/Jid.h"
#include "settings/ServerText.h"

namespace {

// A steady clock: changes of the wall clock move no try.
std::int64_t Now() {
    // The clock starts on the first call, which returns about 0; later calls return the
    // milliseconds since then. Times given to the reconnector have to come from here, because
    // ShowReconnection subtracts this clock's time from DueAt().
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// From 0 up to but not including 1, drawn afresh for each loss or finished try that is reported to
// the reconnector.
double Spread() {
    return QRandomGenerator::global()->generateDouble();
}

// The status the user was last in, when it is one the status menu offers.
int StoredStatus() {
    // Nothing stored counts as available, and so does a stored state outside the four cases: a
    // stored PresenceOffline would bring the user back as available.
    const int stored = SettingsStore::LoadStatus().value_or(PresenceAvailable);
    switch (stored) {
        case PresenceAvailable:
        case PresenceAway:
        case PresenceXa:
        case PresenceChat:
            return stored;
        default:
            return PresenceAvailable;
    }
}

}  // namespace

// What the user entered at the last failed LogIn comes before the settings, so it need not be
// typed again; a login that succeeds clears it.
Dispatcher::LoginAttempt Dispatcher::LoginToOffer() {
    return failedLogin_ ? *failedLogin_ : StoredLogin();
}

// The server stays empty here; LogInWithStoredAccount fills it in. The password is read only when
// it is to be remembered, and is empty otherwise.
Dispatcher::LoginAttempt Dispatcher::StoredLogin() {
    LoginAttempt stored;
    stored.username = settings_.Username;
    stored.remember = settings_.RememberPassword;
    stored.connectOnStartup = settings_.ConnectOnStartup;
    if (settings_.RememberPassword) {
        stored.password = RememberedPassword::Read(Session());
    }
    return stored;
}

XmppSession::ConnectResult Dispatcher::LogInWithStoredAccount() {
    ServerHistory history;
    LoginAttempt stored = StoredLogin();
    stored.server = history.Slots()[0];
    // Without a password or a server no connection is tried, no notice is shown and failedLogin_
    // keeps what it had.
    if (stored.password.empty() || stored.server.empty()) {
        return XmppSession::ConnectResult::BadArguments;
    }
    // The program comes back as the user left it: away stays away.
    return LogIn(stored, history, StoredStatus());
}

XmppSession::ConnectResult Dispatcher::LogIn(const LoginAttempt& input, ServerHistory& history,
                                             int status) {
    const ServerAddress address = SplitServerText(input.server);
    const XmppSession::ConnectResult result =
        ConnectAndAnnounce(address.server, address.port, input.username, input.password,
                           input.remember, input.connectOnStartup, status);
    if (result != XmppSession::ConnectResult::Ok) {
        // The input is kept as it was entered, with the server text not yet split. This also
        // happens when the user refused the certificate.
        failedLogin_ = input;
        return result;
    }
    failedLogin_.reset();
    // Only a server that was logged in to gets into the history, with the text as entered, so that
    // a port typed with it is kept.
    history.Add(input.server);
    history.Write();
    return XmppSession::ConnectResult::Ok;
}

XmppSession::ConnectResult Dispatcher::ConnectAndAnnounce(const std::string& server, int port,
                                                          const std::string& username,
                                                          const std::string& password,
                                                          bool remember, bool connectOnStartup,
                                                          int status) {
    // Raised for the tries and the certificate questions between them, and lowered before either
    // failure return, so every way out below leaves the count as it was.
    ++busy_;
    // The first function makes one try, the second asks about the certificate the session has just
    // seen. No outcome means the user refused, which needs no notice; other failures are told
    // below.
    const std::optional<XmppSession::ConnectResult> outcome = RetryWhileTrusted(
        XmppSession::ConnectResult::UntrustedCertificate,
        [&] {
            return Questions().WhileConnecting(server, [&] {
                return Session().Connect(server, port, username, password, InstallationResource());
            });
        },
        [&] { return Questions().TrustCertificate(server, Session().CertificateFingerprint()); });
    --busy_;
    if (!outcome) {
        return XmppSession::ConnectResult::UntrustedCertificate;  // the user said no just now
    }
    const XmppSession::ConnectResult result = *outcome;
    if (result != XmppSession::ConnectResult::Ok) {
        emit Notice(LoginFailureText(result, server, Session().FailureReason()),
                    Prompts::Icon::Warning);
        return result;
    }
    WaitCursor wait;
    const std::string account = username + "@" + server;
    // ownJid_ still names the account of the login before, so this comparison must come before it
    // is overwritten. Logging in to the same account again leaves its conversations open.
    if (!ownJid_.empty() && !SameJid(ownJid_, account)) {
        CloseAccountConversations();
    }
    // The title names the account from the first moment on.
    ownJid_ = account;
    SendStatus(status);
    RefreshTitle();
    static_cast<LoginSettings&>(settings_) =
        SettingsStore::StoreLogin(remember, connectOnStartup, username);
    // The secret store answers later: the login does not wait for it.
    RememberedPassword::Write(Session(), ownJid_,
                              remember ? std::optional<std::string>(password) : std::nullopt);
    LoggedIn(server, port, username, password);
    return XmppSession::ConnectResult::Ok;
}

// Reconnecting is stopped before the session disconnects, so that the reconnector is told first
// that the user wants to be offline. Without a session the result is 0 and no notice appears, but
// the archive and the history are still closed.
void Dispatcher::Logout() {
    StopReconnecting();
    StopArchive();
    history_.Close();
    const int result = session_ != nullptr ? session_->Disconnect() : 0;
    if (result != 0) {
        emit Notice(LogoutFailureText(result), Prompts::Icon::Warning);
    }
}

std::string Dispatcher::InstallationResource() {
    // Loaded or made at the first connection and then used for the whole run. resourceStored_
    // tells LoggedIn whether it is a new one that still has to be saved.
    if (resource_.empty()) {
        const std::optional<std::string> stored = SettingsStore::LoadResource();
        resourceStored_ = stored.has_value();
        resource_ = stored ? *stored : NewInstallationResource();
    }
    return resource_;
}

void Dispatcher::SendStatus(int state) {
    // Only a state the session accepted is remembered, so status_ and the settings hold the last
    // one really sent. StoredStatus reads it at a later start, and ReconnectIfDue sends it again.
    if (session_ != nullptr && session_->SendPresence(state, "") == 0) {
        status_ = state;
        SettingsStore::StoreStatus(state);
    }
}

void Dispatcher::LoggedIn(const std::string& server, int port, const std::string& username,
                          const std::string& password) {
    // Kept from the first login that succeeds with it: a failed one stores nothing.
    if (!resourceStored_) {
        SettingsStore::StoreResource(resource_);
        resourceStored_ = true;
    }
    OpenHistory(username + "@" + server);
    ArchiveLoggedIn(username + "@" + server);
    // The reconnector gets the password too, so logging in again works even when the user did not
    // want it remembered.
    reconnector_.LoggedIn({server, port, username, password}, Now());
    ShowReconnection();
}

void Dispatcher::StopReconnecting() {
    reconnector_.Stop();
    ShowReconnection();
}

void Dispatcher::WatchConnection(bool connected) {
    // A missing connection counts as a loss only while Online. During a wait or a try it does
    // nothing here, so the same loss does not start over.
    if (connected || reconnector_.state() != Reconnector::State::Online) {
        return;
    }
    if (Session().LostToAnotherLogin()) {
        // Two copies on one account would otherwise take the connection from each other
        // for ever.
        reconnector_.LostForGood(Session().FailureReason() +
                                 "\nThe account was logged in to from somewhere else.");
    } else {
        reconnector_.Lost(Session().FailureReason(), settings_.ReconnectAutomatically, Now(),
                          Spread());
    }
}

bool Dispatcher::CanReconnectNow() const {
    return reconnector_.state() == Reconnector::State::Waiting;
}

void Dispatcher::ReconnectNow() {
    if (!CanReconnectNow()) {
        return;
    }
    reconnector_.TryNow(Now());
    ReconnectIfDue();
}

// True means the command was taken and runs when the current try has ended; false means the caller
// has to run it. There is one place for it: a second command during the same try replaces the
// first.
bool Dispatcher::DeferWhileReconnecting(std::function<void()> command) {
    if (reconnector_.state() != Reconnector::State::Attempting) {
        return false;
    }
    afterReconnectTry_ = std::move(command);
    Session().CancelWait();
    return true;
}

void Dispatcher::ReconnectIfDue() {
    if (!reconnector_.IsDue(Now()) || IsApplicationEnding()) {
        return;
    }
    // Held in a local of its own, since Connect waits and commands can arrive meanwhile. The
    // display is refreshed before Connect, so the user sees the try while it runs.
    const Reconnector::Account account = reconnector_.Attempt();
    ShowReconnection();
    const XmppSession::ConnectResult result = Session().Connect(
        account.server, account.port, account.username, account.password, InstallationResource());
    const std::string why =
        result == XmppSession::ConnectResult::Ok
            ? std::string()
            : LoginFailureText(result, account.server, Session().FailureReason());
    // Failures go to the reconnector rather than into a Notice, and no certificate question is
    // asked: nobody may be at the computer during these tries.
    reconnector_.Attempted(result, why, Now(), Spread());
    if (result == XmppSession::ConnectResult::Ok) {
        // Back in the status of before the loss; the roster is on its way and the open
        // conversations carry on, with what the archive kept meanwhile.
        SendStatus(status_ == PresenceOffline ? PresenceAvailable : status_);
        RefreshTitle();
        ArchiveLoggedIn(account.username + "@" + account.server);
    }
    if (afterReconnectTry_) {
        // The member is emptied before the command runs, so the command cannot be run twice. It
        // runs whether the try succeeded or not, and reconnecting is stopped first so that no
        // further try competes with it.
        const std::function<void()> command = std::move(afterReconnectTry_);
        afterReconnectTry_ = nullptr;
        StopReconnecting();
        command();
        return;
    }
    ShowReconnection();
}

void Dispatcher::ShowReconnection() {
    const std::int64_t now = Now();
    // DueAt() is on the steady clock, so only the remaining time is carried over to the wall
    // clock: due at 95000 with now at 65000 leaves 30 seconds, shown at 12:00:00 as 12:00:30.
    const QString due = QDateTime::currentDateTime()
                            .addMSecs(reconnector_.DueAt() - now)
                            .toString(QStringLiteral("HH:mm:ss"));
    const ReconnectionText text = DescribeReconnection(reconnector_, now, due.toStdString());
    // Listeners hear only of a text that differs from the last one, so this can be called as often
    // as needed.
    if (text.line != reconnection_.line || text.detail != reconnection_.detail) {
        reconnection_ = text;
        emit ReconnectionChanged(reconnection_);
    }
}
