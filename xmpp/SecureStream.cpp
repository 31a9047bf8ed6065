/*
 * Drives one Loudmouth connection from opening through STARTTLS and login to a served session, all
 * in callbacks on one main loop. The handshake's callbacks record what happened (phase, verdict,
 * authentication result, closed flag, reason) and call Settle, which turns that state into one
 * Outcome for the waiting callback. Failures noticed on a running stream go through Fail, which
 * reports the reason and leaves the closing to the loop. A login goes from Login to Serve and
 * Send; a query without a login goes from OpenEncrypted to Exchange.
 */
#include "xmpp/SecureStream.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "xmpp/CertificatePins.h"
#include "xmpp/ErrorText.h"
#include "xmpp/LibraryLog.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/StanzaCost.h"
#include "xmpp/StanzaTree.h"
#include "xmpp/TcpNoDelay.h"

namespace {

// Never equal to a real fingerprint: Loudmouth then always reports the certificate's
// fingerprint, which is where a certificate that does not verify is judged.
const char* const kNoFingerprint = "SHA256:none";
const char* const kStartTls = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
const char* const kPingNamespace = "urn:xmpp:ping";
const char* const kRosterVersioning = "urn:xmpp:features:rosterver";
const unsigned kKeepAliveSeconds = 60;
// Added to the caller's limit when the watchdog is armed: a limit of 30000 ms arms it at 31000 ms.
const int kBackstopMs = 1000;

bool OffersStartTls(LmMessage* features) {
    return lm_message_node_get_child(lm_message_get_node(features), "starttls") != nullptr;
}

// The login methods the server offers, as the user may be told them: "SCRAM" stands for
// all its variants. Empty when one of those the library can do is among them.
std::string UnusableMechanisms(LmMessage* features) {
    LmMessageNode* mechanisms =
        lm_message_node_get_child(lm_message_get_node(features), "mechanisms");
    std::vector<std::string> offered;
    for (LmMessageNode* m = mechanisms != nullptr ? mechanisms->children : nullptr; m != nullptr;
         m = m->next) {
        const std::string name = m->value != nullptr ? m->value : "";
        if (name == "PLAIN" || name == "DIGEST-MD5") {
            return {};
        }
        // SCRAM-SHA-1, SCRAM-SHA-256 and EXTERNAL come out as "SCRAM, EXTERNAL": the variants
        // share one name, and the search below drops repeats.
        const std::string shown = name.rfind("SCRAM-", 0) == 0 ? "SCRAM" : name;
        if (!shown.empty() && std::find(offered.begin(), offered.end(), shown) == offered.end()) {
            offered.push_back(shown);
        }
    }
    std::string list;
    for (const std::string& name : offered) {
        list += (list.empty() ? "" : ", ") + name;
    }
    // Never empty here, because the caller reads an empty text as "a usable method is offered".
    // Features without a mechanisms element, or with an empty one, give "none".
    return list.empty() ? "none" : list;
}

// "user@domain" gives "domain". Without an '@', find returns npos, npos + 1 wraps round to 0 and
// the whole text comes back.
std::string DomainOf(const std::string& jid) {
    return jid.substr(jid.find('@') + 1);
}

// Rounds up to whole seconds: 1000 gives 1, 1500 gives (1500 + 999) / 1000 = 2.
std::string Seconds(int ms) {
    return std::to_string((ms + 999) / 1000);
}

}  // namespace

SecureStream::SecureStream(GMainContext* context, const Target& target, HandshakeWatchdog& watchdog)
    : context_(context), target_(target), watchdog_(watchdog) {
    // The listener captures this, so the destructor puts an empty one in its place before the
    // object is gone.
    LibraryLog::ListenOnThisThread(
        [this](unsigned level, const std::string& text) { Heard(level, text); });
    connection_ = lm_connection_new_with_context(target.server.c_str(), context);
    lm_connection_set_port(connection_, target.port);
    lm_connection_set_jid(connection_, target.jid.c_str());
    LmSSL* ssl = lm_ssl_new(kNoFingerprint, &SecureStream::CheckCertificate, this, nullptr);
    // The first TRUE asks for STARTTLS, the second makes it a requirement, so the library does not
    // go on in plain text when it is missing.
    lm_ssl_use_starttls(ssl, TRUE, TRUE);
    lm_connection_set_ssl(connection_, ssl);
    // The connection holds its own reference to the SSL settings.
    lm_ssl_unref(ssl);
    lm_connection_set_disconnect_function(connection_, &SecureStream::Closed, this, nullptr);
    Handle(LM_MESSAGE_TYPE_STREAM_ERROR, &SecureStream::StreamError, this,
           LM_HANDLER_PRIORITY_FIRST);
    // Registered last, so the guard sees every stanza before anyone else.
    for (int type = LM_MESSAGE_TYPE_MESSAGE; type < LM_MESSAGE_TYPE_UNKNOWN; ++type) {
        Handle(static_cast<LmMessageType>(type), &SecureStream::Guard, this,
               LM_HANDLER_PRIORITY_FIRST);
    }
}

SecureStream::~SecureStream() {
    dying_ = true;  // what the close below reports is no news to anyone
    watchdog_.Disarm();
    // Both sources carry a raw pointer to this object and must leave the loop before it goes. They
    // are looked up in context_ because g_source_remove searches only the default context. An id
    // of 0 means nothing is pending; the callbacks reset it when their source ends.
    for (unsigned* source : {&closeSource_, &pingSource_}) {
        if (*source != 0) {
            if (GSource* s = g_main_context_find_source_by_id(context_, *source)) {
                g_source_destroy(s);
            }
        }
    }
    // Emptied before the connection is closed, so that no owner is called back out of a
    // destructor.
    lost_ = nullptr;
    finished_ = nullptr;
    answered_ = nullptr;
    DropHandlers();
    for (LmMessageHandler** reply : {&reply_, &pingReply_}) {
        if (*reply != nullptr) {
            // The library may still hold a reference to a handler whose answer is outstanding.
            // Invalidating it keeps a late answer from calling into this object, which releasing
            // our reference alone would not do.
            lm_message_handler_invalidate(*reply);
            lm_message_handler_unref(*reply);
            *reply = nullptr;
        }
    }
    if (lm_connection_get_state(connection_) != LM_CONNECTION_STATE_CLOSED) {
        lm_connection_close(connection_, nullptr);
    }
    lm_connection_unref(connection_);
    LibraryLog::ListenOnThisThread({});
}

// Registers a handler and keeps our reference to it, together with its type, because unregistering
// in DropHandlers needs the same pair again.
void SecureStream::Handle(LmMessageType type, LmHandleMessageFunction function, gpointer data,
                          LmHandlerPriority priority) {
    LmMessageHandler* handler = lm_message_handler_new(function, data, nullptr);
    lm_connection_register_message_handler(connection_, handler, type, priority);
    handlers_.push_back({handler, type});
}

void SecureStream::DropHandlers() {
    for (const Registered& r : handlers_) {
        lm_connection_unregister_message_handler(connection_, r.handler, r.type);
        lm_message_handler_invalidate(r.handler);
        lm_message_handler_unref(r.handler);
    }
    handlers_.clear();
}

std::string SecureStream::BoundJid() const {
    // The library keeps this text; it is not ours to free.
    const gchar* jid = lm_connection_get_full_jid(connection_);
    return jid != nullptr ? jid : "";
}

// The common start of Login and OpenEncrypted. Opening is asynchronous and Opened gets the result.
// When it cannot even start, the closed flag and the reason are set here and the last Settle
// reports OpenFailed, so the callback can run before this method returns. Otherwise that Settle
// normally finds nothing decided and does nothing.
void SecureStream::Open(bool manualTls, int timeoutMs, Finished finished) {
    manualTls_ = manualTls;
    timeoutMs_ = timeoutMs;
    finished_ = std::move(finished);
    if (manualTls_) {
        // Without an authentication running, the features reach us first.
        Handle(LM_MESSAGE_TYPE_STREAM_FEATURES, &SecureStream::Features, this,
               LM_HANDLER_PRIORITY_FIRST);
    }
    GError* error = nullptr;
    const bool started =
        lm_connection_open(connection_, &SecureStream::Opened, this, nullptr, &error);
    if (!started) {
        reason_ = error != nullptr && error->message != nullptr
                      ? std::string("The connection could not be opened: ") + error->message
                      : "The connection could not be opened.";
        closed_ = true;
    }
    g_clear_error(&error);
    Settle();
}

void SecureStream::Login(const std::string& username, const std::string& password,
                         const std::string& resource, int timeoutMs, Finished finished) {
    // Kept as members because they are needed only later, when Opened starts the authentication.
    // Finish overwrites this copy of the password with zero bytes.
    username_ = username;
    password_ = password;
    resource_ = resource;
    Open(false, timeoutMs, std::move(finished));
}

void SecureStream::OpenEncrypted(int timeoutMs, Finished finished) {
    Open(true, timeoutMs, std::move(finished));
}

// For one request at a time, since answered_ and reply_ are single slots. The callback runs at
// most once: with the answer, or with null when sending fails or the stream ends first.
void SecureStream::Exchange(LmMessage* request, Answered answered) {
    answered_ = std::move(answered);
    reply_ = lm_message_handler_new(&SecureStream::Answer, this, nullptr);
    GError* error = nullptr;
    const bool sent = lm_connection_send_with_reply(connection_, request, reply_, &error);
    g_clear_error(&error);
    if (!sent) {
        // The slot may be empty already if the stream ended during the send and the callback was
        // told then.
        if (Answered answer = std::exchange(answered_, nullptr)) {
            answer(nullptr);
        }
    }
}

// True means the library took the stanza, not that the server received it. After closed_ is set
// nothing is sent, even while the library's connection still waits for CloseNow.
bool SecureStream::Send(LmMessage* stanza) {
    GError* error = nullptr;
    const bool sent = !closed_ && lm_connection_send(connection_, stanza, &error);
    g_clear_error(&error);
    return sent;
}

void SecureStream::Serve(gpointer session, int pingMs, int pingLimitMs, Lost lost) {
    // Set together with the phase before anything else, because Fail and Closed look at both to
    // decide whom to tell and which reason to keep.
    lost_ = std::move(lost);
    phase_ = Phase::Serving;
    lm_connection_set_keep_alive_rate(connection_, kKeepAliveSeconds);
    // Ahead of the session's handlers, which have normal priority, so a ping from the server is
    // answered here and does not reach the session's Iq handler.
    Handle(LM_MESSAGE_TYPE_IQ, &SecureStream::PingAsked, this, LM_HANDLER_PRIORITY_FIRST);
    Handle(LM_MESSAGE_TYPE_MESSAGE, &SessionHandlers::Message, session);
    Handle(LM_MESSAGE_TYPE_PRESENCE, &SessionHandlers::Presence, session);
    Handle(LM_MESSAGE_TYPE_IQ, &SessionHandlers::Iq, session);
    pingLimitMs_ = pingLimitMs;
    // Zero or a negative interval turns the pings off. The timer is attached to context_ by hand
    // because g_timeout_add would put it on the default context.
    if (pingMs > 0) {
        GSource* tick = g_timeout_source_new(static_cast<guint>(pingMs));
        g_source_set_callback(tick, &SecureStream::PingTick, this, nullptr);
        pingSource_ = g_source_attach(tick, context_);
        g_source_unref(tick);
    }
    // The stream may have ended between Ready and this call. finished_ was used up by then and
    // lost_ not yet set, so nobody has been told; Fail now reports it through lost_.
    if (closed_) {
        Fail(reason_.empty() ? "The server closed the connection." : reason_);
    }
}

// What the library logs is the only place it says why a connection failed.
void SecureStream::Heard(unsigned, const std::string& text) {
    // The matched phrases are the library's own wording. When none matches, the general reasons in
    // Settle are used. Resolving and connecting errors only leave a reason here, for the failed
    // opening to report; a failed handshake or parse ends the stream at once through Fail.
    if (text.find("error while resolving") != std::string::npos) {
        if (reason_.empty()) {
            reason_ = "The server name '" + target_.server + "' could not be resolved.";
        }
    } else if (text.rfind("Connection failed: ", 0) == 0) {
        std::string why = text.substr(std::strlen("Connection failed: "));
        // "Connection failed: Connection refused (error 111)" becomes "The connection failed:
        // Connection refused." Without " (error", find returns npos and the text is kept whole.
        why = why.substr(0, why.find(" (error"));
        while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) {
            why.pop_back();
        }
        reason_ = "The connection failed: " + why + ".";
    } else if (const std::size_t at = text.find("handshake failed: "); at != std::string::npos) {
        // Whether or not the library then reports the connection's end.
        std::string why = text.substr(at + std::strlen("handshake failed: "));
        while (!why.empty() &&
               (why.back() == '.' || std::isspace(static_cast<unsigned char>(why.back())))) {
            why.pop_back();
        }
        Fail("The encrypted connection (TLS) could not be set up: " + why + ".");
    } else if (text.find("SASL authentication failed") != std::string::npos) {
        // Only remembered: Settle uses it to tell AuthFailed from OpenFailed once the
        // authentication has ended.
        passwordRefused_ = true;
    } else if (text.rfind("Parsing failed", 0) == 0) {
        Fail("The server sent data that is not well-formed XML.");
    }
}

// Ends the stream for a reason found on our side or told by the server. Before serving, the first
// reason stays, since later ones tend to be its consequences. While serving, the first failure
// replaces whatever text the handshake left behind; once lost_ is used up, further failures no
// longer change it.
void SecureStream::Fail(const std::string& reason) {
    if (reason_.empty() || (phase_ == Phase::Serving && lost_)) {
        reason_ = reason;
    }
    // Emptied before the call, so a failure that leads to another one reports the loss only once.
    if (Lost lost = std::exchange(lost_, nullptr)) {
        lost(reason_);
    }
    // Closed from the loop, never from inside the library's own call chain.
    if (closeSource_ == 0 && !closed_) {
        // This check has to come before closed_ is set below, or no close would ever be scheduled.
        // When Closed is the caller, closed_ is already true and there is nothing left to close.
        GSource* idle = g_idle_source_new();
        g_source_set_priority(idle, G_PRIORITY_HIGH);
        g_source_set_callback(idle, &SecureStream::CloseNow, this, nullptr);
        closeSource_ = g_source_attach(idle, context_);
        g_source_unref(idle);
    }
    // True from here on although the library closes later: Send refuses, and Settle can finish a
    // handshake that was still waiting.
    closed_ = true;
    Settle();
    if (Answered answered = std::exchange(answered_, nullptr)) {
        answered(nullptr);
    }
}

gboolean SecureStream::CloseNow(gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    // Cleared first because the source ends with this call, and the destructor must not look for
    // its id.
    self->closeSource_ = 0;
    self->watchdog_.Disarm();
    if (lm_connection_get_state(self->connection_) != LM_CONNECTION_STATE_CLOSED) {
        // This can bring Closed in again. With closed_ set and lost_ empty, it neither reports a
        // second time nor schedules another close.
        lm_connection_close(self->connection_, nullptr);
    }
    return G_SOURCE_REMOVE;
}

// Decides the outcome from the recorded state. It may be called after any change: it does nothing
// while the state is undecided, and nothing once the outcome was delivered, because finished_ is
// empty then.
void SecureStream::Settle() {
    if (!finished_) {
        return;
    }
    // A verdict comes first. Refusing a certificate, for example, also makes the library report a
    // failed connection, which would otherwise turn Untrusted into OpenFailed.
    if (verdict_) {
        Finish(*verdict_);
    } else if (!manualTls_ && authentication_ != Authentication::Pending) {
        // An accepted login on a stream that has closed meanwhile is not Ready; it falls through
        // to the failures below.
        if (authentication_ == Authentication::Accepted && !closed_) {
            Finish(Outcome::Ready);
        } else if (passwordRefused_) {
            Finish(Outcome::AuthFailed);
        } else {
            if (reason_.empty()) {
                reason_ = "The server did not complete the login.";
            }
            Finish(Outcome::OpenFailed);
        }
    } else if (manualTls_ && phase_ == Phase::Secured && !closed_) {
        // Without a login, being encrypted is the goal. Features sets Secured when the features
        // that follow TLS arrive.
        Finish(Outcome::Ready);
    } else if (closed_) {
        if (reason_.empty()) {
            // No one gave a reason, so the phase reached tells how far the stream got: a close
            // while the first features are awaited is reported as "before it was encrypted".
            switch (phase_) {
                case Phase::Connecting:
                    reason_ = "The connection could not be opened.";
                    break;
                case Phase::Opened:
                    reason_ = "The server closed the connection before it was encrypted.";
                    break;
                case Phase::Securing:
                    reason_ = "The encrypted connection (TLS) could not be set up.";
                    break;
                default:
                    reason_ = "The server closed the connection during the login.";
                    break;
            }
        }
        Finish(Outcome::OpenFailed);
    }
}

void SecureStream::Finish(Outcome outcome) {
    // The handshake's limit no longer applies once there is an outcome; a served stream is watched
    // by pings instead.
    watchdog_.Disarm();
    password_.assign(password_.size(), '\0');
    if (outcome == Outcome::AuthFailed) {
        reason_ = "The server refused the user name or password.";
    }
    // Moved out before the call, so the callback runs once even if it leads back into Settle.
    if (Finished finished = std::exchange(finished_, nullptr)) {
        finished(outcome);
    }
}

void SecureStream::Opened(LmConnection* connection, gboolean success, gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    if (!success) {
        // No reason is set here: one heard from the library's log is used, or else Settle's text
        // for the connecting phase.
        self->closed_ = true;
        self->Settle();
        return;
    }
    self->phase_ = Phase::Opened;
    // The session gives up at its limit and breaks the handshake off itself; this is only
    // the backstop, late enough never to be taken for the server's own doing.
    self->watchdog_.Arm(self->target_.port, self->timeoutMs_ + kBackstopMs);
    if (self->manualTls_) {
        // The Features handler registered in Open carries on from here.
        return;
    }
    // Authentication has to start here: the stream's features may already be on their way,
    // and they are only taken up by an authentication that is running.
    GError* error = nullptr;
    if (!lm_connection_authenticate(connection, self->username_.c_str(), self->password_.c_str(),
                                    self->resource_.c_str(), &SecureStream::Authenticated, self,
                                    nullptr, &error)) {
        // No callback follows an authentication that could not start, so the failure is recorded
        // here for the Settle below.
        self->authentication_ = Authentication::Failed;
    }
    g_clear_error(&error);
    // Registered after the authentication's own handler, this one sees the features first.
    self->Handle(LM_MESSAGE_TYPE_STREAM_FEATURES, &SecureStream::Features, self,
                 LM_HANDLER_PRIORITY_FIRST);
    self->Settle();
}

void SecureStream::Authenticated(LmConnection*, gboolean success, gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    self->authentication_ = success ? Authentication::Accepted : Authentication::Failed;
    self->Settle();
}

void SecureStream::Closed(LmConnection*, LmDisconnectReason reason, gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    // The destructor closes the connection itself, and nothing may be reported from a
    // half-destroyed object.
    if (self->dying_) {
        return;
    }
    const bool serving = self->phase_ == Phase::Serving;
    // Before serving, closed_ already set means that the end and its reason were recorded earlier,
    // so only the outcome may still be due.
    if (self->closed_ && !serving) {
        self->Settle();
        return;
    }
    self->closed_ = true;
    self->watchdog_.Disarm();
    // A query still waiting learns with null that no answer will come.
    if (Answered answered = std::exchange(self->answered_, nullptr)) {
        answered(nullptr);
    }
    if (serving) {
        self->Fail(reason == LM_DISCONNECT_REASON_PING_TIME_OUT
                       ? "The server stopped answering."
                       : "The server closed the connection.");
        return;
    }
    self->Settle();
}

// Runs more than once in a handshake. A status that reports a problem only marks the certificate
// Doubtful and lets the library go on. The fingerprint status then decides: a certificate without
// a reported problem is accepted without a pin, a doubtful one only if its fingerprint equals the
// pinned one. Doubtful with no pin ends as Untrusted.
LmSSLResponse SecureStream::CheckCertificate(LmSSL* ssl, LmSSLStatus status, gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    // The first moment the library lets us act on an open connection, before it writes
    // the encrypted stream's header.
    if (!self->noDelay_) {
        // Done once, since this callback is entered again for further statuses.
        self->noDelay_ = true;
        SetTcpNoDelay(self->context_);
    }
    switch (status) {
        case LM_SSL_STATUS_UNTRUSTED_CERT:
        case LM_SSL_STATUS_CERT_EXPIRED:
        case LM_SSL_STATUS_CERT_NOT_ACTIVATED:
        case LM_SSL_STATUS_CERT_HOSTNAME_MISMATCH:
            // Judged below, once the fingerprint is known: it may be pinned.
            self->certificate_ = Certificate::Doubtful;
            return LM_SSL_RESPONSE_CONTINUE;
        case LM_SSL_STATUS_CERT_FINGERPRINT_MISMATCH: {
            const gchar* fingerprint = lm_ssl_get_fingerprint(ssl);
            self->fingerprint_ = NormalisedFingerprint(fingerprint != nullptr ? fingerprint : "");
            const bool doubtful = self->certificate_ == Certificate::Doubtful;
            self->certificate_ = Certificate::Judged;
            // The test for an empty pin matters: without it, a missing fingerprint, stored as
            // empty text, would equal "nothing pinned" and let a doubtful certificate through.
            if (!doubtful ||
                (!self->target_.pinned.empty() && self->target_.pinned == self->fingerprint_)) {
                return LM_SSL_RESPONSE_CONTINUE;
            }
            // Settled before the library is told to stop, so the owner hears Untrusted and can
            // read the fingerprint before the connection's failure is reported.
            self->verdict_ = Outcome::Untrusted;
            self->Settle();
            return LM_SSL_RESPONSE_STOP;
        }
        default:
            // Not a verdict: the outcome becomes OpenFailed, with this text, when the end of the
            // connection is reported.
            self->reason_ = "The server's certificate could not be checked.";
            return LM_SSL_RESPONSE_STOP;
    }
}

LmHandlerResult SecureStream::Features(LmMessageHandler*, LmConnection* connection,
                                       LmMessage* message, gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    // The count tells the rounds apart: the first features arrive in plain text, the next ones
    // after TLS, and a login brings more after it is accepted.
    if (self->featuresSeen_++ == 0) {
        // The first features come before encryption: without STARTTLS no password may follow.
        if (!OffersStartTls(message)) {
            self->verdict_ = Outcome::NotEncrypted;
            self->Settle();
            // Removing the stanza keeps it from the library's own authentication handler, which
            // would otherwise go on with the login.
            return LM_HANDLER_RESULT_REMOVE_MESSAGE;
        }
        self->phase_ = Phase::Securing;
        if (self->manualTls_) {
            GError* error = nullptr;
            if (!lm_connection_send_raw(connection, kStartTls, &error)) {
                // Without the request TLS cannot start, so the stream counts as ended and Settle
                // reports OpenFailed.
                self->closed_ = true;
                self->Settle();
            }
            g_clear_error(&error);
            return LM_HANDLER_RESULT_REMOVE_MESSAGE;
        }
        // For a login the library's authentication takes up these features and starts TLS itself.
        return LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
    }
    // Features without a ver element leave the earlier finding as it was.
    if (LmMessageNode* ver = lm_message_node_get_child(lm_message_get_node(message), "ver")) {
        const char* ns = lm_message_node_get_attribute(ver, "xmlns");
        self->rosterVersioning_ = ns != nullptr && std::strcmp(ns, kRosterVersioning) == 0;
    }
    if (self->certificate_ == Certificate::Doubtful) {
        // A doubtful certificate that was never judged is not trusted.
        self->verdict_ = Outcome::Untrusted;
        self->Settle();
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    // The login methods are checked in this round only. Features sent after the login no longer
    // list any, which UnusableMechanisms would report as "none" and so refuse a login that had
    // succeeded.
    const bool justSecured = self->phase_ == Phase::Securing;  // later ones follow the login
    if (justSecured) {
        self->phase_ = Phase::Secured;
    }
    if (self->manualTls_) {
        self->Settle();
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    // The library would wait for ever on a server that offers only methods it cannot do.
    if (const std::string unusable = justSecured ? UnusableMechanisms(message) : "";
        !unusable.empty()) {
        self->reason_ = "The server '" + self->target_.server +
                        "' offers no login method Pawpalio supports (it asks for " + unusable +
                        ").";
        self->verdict_ = Outcome::NoLoginMethod;
        self->Settle();
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    return LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
}

LmHandlerResult SecureStream::Guard(LmMessageHandler*, LmConnection*, LmMessage* message,
                                    gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    // Reset before the checks, so a stanza that is refused below still counts as a sign of life.
    self->pings_ = 0;  // the server is alive
    LmMessageNode* node = lm_message_get_node(message);
    if (!StanzaTree::TooDeep(node)) {
        const std::string costly = StanzaCost::TooCostly(node);
        if (costly.empty()) {
            return LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
        }
        self->Fail(costly);
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    // Released here without recursion; the library's own release would overflow the stack.
    StanzaTree::Flatten(node);
    self->Fail("The server sent a stanza nested more than " +
               std::to_string(StanzaTree::kMaxDepth) + " levels deep.");
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

LmHandlerResult SecureStream::StreamError(LmMessageHandler*, LmConnection*, LmMessage* message,
                                          gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    // The server usually closes the connection right after this. Failing now keeps its own
    // explanation as the reason instead of the general one from Closed.
    self->Fail(kStreamErrorPrefix + ErrorText(lm_message_get_node(message)) + ".");
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

LmHandlerResult SecureStream::Answer(LmMessageHandler*, LmConnection*, LmMessage* message,
                                     gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    // An empty slot means the request was already answered with null; a late answer is dropped.
    if (Answered answered = std::exchange(self->answered_, nullptr)) {
        answered(message);
    }
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

LmHandlerResult SecureStream::PingAnswer(LmMessageHandler*, LmConnection*, LmMessage*,
                                         gpointer data) {
    // The answer's type is not looked at: an error reply also shows that the server is there.
    static_cast<SecureStream*>(data)->pingSentAt_ = -1;
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

// The server's own pings (from the server or without "from") are answered, as XMPP asks.
LmHandlerResult SecureStream::PingAsked(LmMessageHandler*, LmConnection*, LmMessage* message,
                                        gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    LmMessageNode* node = lm_message_get_node(message);
    const char* type = lm_message_node_get_attribute(node, "type");
    LmMessageNode* ping = lm_message_node_get_child(node, "ping");
    const char* ns = ping != nullptr ? lm_message_node_get_attribute(ping, "xmlns") : nullptr;
    const char* from = lm_message_node_get_attribute(node, "from");
    // A missing ping child leaves ns null and is passed on as well. A "from" is accepted if it
    // equals the server's name or the domain of our address, ignoring case; a ping from
    // "user@domain" goes on to the other handlers.
    if (type == nullptr || std::strcmp(type, "get") != 0 || ns == nullptr ||
        std::strcmp(ns, kPingNamespace) != 0 ||
        (from != nullptr && g_ascii_strcasecmp(from, self->target_.server.c_str()) != 0 &&
         g_ascii_strcasecmp(from, DomainOf(self->target_.jid).c_str()) != 0)) {
        return LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
    }
    LmMessage* pong =
        lm_message_new_with_sub_type(from, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_RESULT);
    // The sender matches the answer by id, so the request's id replaces the one the library gave
    // the new stanza.
    if (const char* id = lm_message_node_get_attribute(node, "id")) {
        lm_message_node_set_attribute(lm_message_get_node(pong), "id", id);
    }
    self->Send(pong);
    lm_message_unref(pong);
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

// Looks for silence at each interval. With 30000 ms and the last stanza at 0 s, the tick at 30 s
// only counts, the one at 60 s sends a ping, and the one at 90 s first compares the waiting time
// with the limit. The limit is checked on ticks only, so 20000 ms would end this stream at 90 s,
// not at 80 s.
gboolean SecureStream::PingTick(gpointer data) {
    auto* self = static_cast<SecureStream*>(data);
    const std::int64_t now = g_get_monotonic_time();
    if (self->pingSentAt_ >= 0) {
        // Milliseconds against microseconds. The product is taken in 64 bits because an int would
        // overflow for limits above 2147483 ms, about 35 minutes.
        if (now - self->pingSentAt_ >= std::int64_t(self->pingLimitMs_) * 1000) {
            self->pingSource_ = 0;
            self->Fail("The server did not answer for " + Seconds(self->pingLimitMs_) +
                       " seconds.");
            return G_SOURCE_REMOVE;
        }
        // One ping is out at a time. Other stanzas do not end this wait; only PingAnswer does.
        return G_SOURCE_CONTINUE;
    }
    if (self->pings_++ == 0) {
        return G_SOURCE_CONTINUE;  // something came in during the last interval
    }
    LmMessage* ping =
        lm_message_new_with_sub_type(nullptr, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_GET);
    LmMessageNode* child = lm_message_node_add_child(lm_message_get_node(ping), "ping", nullptr);
    lm_message_node_set_attribute(child, "xmlns", kPingNamespace);
    // The previous ping's handler is released here rather than in PingAnswer, which runs from
    // within that handler.
    if (self->pingReply_ != nullptr) {
        lm_message_handler_invalidate(self->pingReply_);
        lm_message_handler_unref(self->pingReply_);
    }
    self->pingReply_ = lm_message_handler_new(&SecureStream::PingAnswer, self, nullptr);
    GError* error = nullptr;
    if (lm_connection_send_with_reply(self->connection_, ping, self->pingReply_, &error)) {
        // A ping that could not be sent leaves -1 in place, so no limit runs against it and the
        // next tick may try again.
        self->pingSentAt_ = now;
    }
    g_clear_error(&error);
    lm_message_unref(ping);
    return G_SOURCE_CONTINUE;
}
