#include "xmpp/SecureStream.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/NestedWait.h"
#include "platform/Registry.h"

namespace {

const char* const kTrustSection = "Trusted certificates";
// Never equal to a real fingerprint: Loudmouth then always reports the certificate's
// fingerprint, which is where a certificate that does not verify is judged.
const char* const kNoFingerprint = "SHA256:none";
const char* const kStartTls = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";

std::vector<CSecureStream*>& LiveStreams() {
    static std::vector<CSecureStream*> live;
    return live;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "SHA256:" and lower-case digits, however it was written.
std::string Normalised(const std::string& fingerprint) {
    std::string text = Lower(fingerprint);
    if (text.rfind("sha256:", 0) == 0) {
        text.replace(0, 6, "SHA256");
    }
    return text;
}

bool OffersStartTls(LmMessage* features) {
    return lm_message_node_get_child(lm_message_get_node(features), "starttls") != nullptr;
}

}  // namespace

std::string CSecureStream::PinnedFingerprint(const std::string& server) {
    return Normalised(CRegistry().ReadText(kTrustSection, server, ""));
}

void CSecureStream::Pin(const std::string& server, const std::string& fingerprint) {
    CRegistry().WriteText(kTrustSection, server, Normalised(fingerprint));
}

CSecureStream::CSecureStream(const std::string& server, unsigned port, const std::string& jid)
    : port_(port), pinned_(PinnedFingerprint(server)) {
    LiveStreams().push_back(this);
    connection_ = lm_connection_new_with_context(server.c_str(), nullptr);
    lm_connection_set_port(connection_, port);
    lm_connection_set_jid(connection_, jid.c_str());
    LmSSL* ssl = lm_ssl_new(kNoFingerprint, &CSecureStream::CheckCertificate, this, nullptr);
    lm_ssl_use_starttls(ssl, TRUE, TRUE);
    lm_connection_set_ssl(connection_, ssl);
    lm_ssl_unref(ssl);
    lm_connection_set_disconnect_function(connection_, &CSecureStream::Closed, this, nullptr);
}

CSecureStream::~CSecureStream() {
    auto& live = LiveStreams();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    DropFeatureWatch();
    if (answer_ != nullptr) {
        lm_message_unref(answer_);
    }
    if (connection_ != nullptr) {
        if (lm_connection_get_state(connection_) != LM_CONNECTION_STATE_CLOSED) {
            lm_connection_close(connection_, nullptr);
        }
        lm_connection_unref(connection_);
    }
}

CSecureStream* CSecureStream::Live(gpointer self) {
    const auto& live = LiveStreams();
    const bool alive = std::find(live.begin(), live.end(), self) != live.end();
    return alive ? static_cast<CSecureStream*>(self) : nullptr;
}

LmConnection* CSecureStream::Release() {
    auto& live = LiveStreams();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    DropFeatureWatch();
    return std::exchange(connection_, nullptr);
}

void CSecureStream::DropFeatureWatch() {
    if (featureWatch_ != nullptr) {
        if (connection_ != nullptr) {
            lm_connection_unregister_message_handler(connection_, featureWatch_,
                                                     LM_MESSAGE_TYPE_STREAM_FEATURES);
        }
        lm_message_handler_invalidate(featureWatch_);
        lm_message_handler_unref(featureWatch_);
        featureWatch_ = nullptr;
    }
}

bool CSecureStream::Open(bool manualTls, int timeoutMs) {
    manualTls_ = manualTls;
    deadline_ = QDeadlineTimer(timeoutMs);
    if (manualTls_) {
        // Without an authentication running, the features reach us first.
        featureWatch_ = lm_message_handler_new(&CSecureStream::Features, this, nullptr);
        lm_connection_register_message_handler(
            connection_, featureWatch_, LM_MESSAGE_TYPE_STREAM_FEATURES, LM_HANDLER_PRIORITY_FIRST);
    }
    GError* error = nullptr;
    const bool started =
        lm_connection_open(connection_, &CSecureStream::Opened, this, nullptr, &error);
    g_clear_error(&error);
    openFailed_ = !started;
    return started;
}

CSecureStream::Outcome CSecureStream::Login(const std::string& username,
                                            const std::string& password,
                                            const std::string& resource, int timeoutMs) {
    username_ = username;
    password_ = password;
    resource_ = resource;
    if (Open(false, timeoutMs)) {
        WaitWhile([this] { return !openFailed_ && !authDone_ && !Ended(); }, timeoutMs);
    }
    watchdog_.Disarm();
    password_.assign(password_.size(), '\0');
    if (untrusted_) {
        return Outcome::Untrusted;
    }
    if (notEncrypted_) {
        return Outcome::NotEncrypted;
    }
    if (!opened_) {
        return Outcome::OpenFailed;
    }
    return authDone_ && authOk_ ? Outcome::Ready : Outcome::AuthFailed;
}

CSecureStream::Outcome CSecureStream::OpenEncrypted(int timeoutMs) {
    if (Open(true, timeoutMs)) {
        WaitWhile([this] { return !openFailed_ && !encrypted_ && !Ended(); }, timeoutMs);
    }
    watchdog_.Disarm();
    if (untrusted_) {
        return Outcome::Untrusted;
    }
    if (notEncrypted_) {
        return Outcome::NotEncrypted;
    }
    return encrypted_ && !closed_ ? Outcome::Ready : Outcome::OpenFailed;
}

LmMessage* CSecureStream::Exchange(LmMessage* request, int timeoutMs) {
    LmMessageHandler* reply = lm_message_handler_new(&CSecureStream::Answer, this, nullptr);
    GError* error = nullptr;
    const bool sent = lm_connection_send_with_reply(connection_, request, reply, &error);
    g_clear_error(&error);
    if (sent) {
        WaitWhile([this] { return answer_ == nullptr && !closed_; }, timeoutMs);
    }
    // A late answer must not reach a handler whose stream is gone.
    lm_message_handler_invalidate(reply);
    lm_message_handler_unref(reply);
    return std::exchange(answer_, nullptr);
}

void CSecureStream::Opened(LmConnection* connection, gboolean success, gpointer data) {
    CSecureStream* self = Live(data);
    if (self == nullptr) {
        return;
    }
    if (!success) {
        self->openFailed_ = true;
        return;
    }
    self->opened_ = true;
    self->watchdog_.Arm(self->port_, static_cast<int>(self->deadline_.remainingTime()));
    if (self->manualTls_) {
        return;
    }
    // Authentication has to start here: the stream's features may already be on their way,
    // and they are only taken up by an authentication that is running.
    GError* error = nullptr;
    if (!lm_connection_authenticate(connection, self->username_.c_str(), self->password_.c_str(),
                                    self->resource_.c_str(), &CSecureStream::Authenticated, self,
                                    nullptr, &error)) {
        self->authDone_ = true;
    }
    g_clear_error(&error);
    // Registered after the authentication's own handler, this one sees the features first.
    self->featureWatch_ = lm_message_handler_new(&CSecureStream::Features, self, nullptr);
    lm_connection_register_message_handler(connection, self->featureWatch_,
                                           LM_MESSAGE_TYPE_STREAM_FEATURES,
                                           LM_HANDLER_PRIORITY_FIRST);
}

void CSecureStream::Authenticated(LmConnection*, gboolean success, gpointer data) {
    if (CSecureStream* self = Live(data)) {
        self->authDone_ = true;
        self->authOk_ = success;
    }
}

void CSecureStream::Closed(LmConnection*, LmDisconnectReason, gpointer data) {
    if (CSecureStream* self = Live(data)) {
        self->closed_ = true;
        self->watchdog_.Disarm();
    }
}

LmSSLResponse CSecureStream::CheckCertificate(LmSSL* ssl, LmSSLStatus status, gpointer data) {
    CSecureStream* self = Live(data);
    if (self == nullptr) {
        return LM_SSL_RESPONSE_STOP;
    }
    switch (status) {
        case LM_SSL_STATUS_UNTRUSTED_CERT:
        case LM_SSL_STATUS_CERT_EXPIRED:
        case LM_SSL_STATUS_CERT_NOT_ACTIVATED:
        case LM_SSL_STATUS_CERT_HOSTNAME_MISMATCH:
            // Judged below, once the fingerprint is known: it may be pinned.
            self->certificateProblem_ = true;
            return LM_SSL_RESPONSE_CONTINUE;
        case LM_SSL_STATUS_CERT_FINGERPRINT_MISMATCH: {
            const gchar* fingerprint = lm_ssl_get_fingerprint(ssl);
            self->fingerprint_ = Normalised(fingerprint != nullptr ? fingerprint : "");
            self->trustJudged_ = true;
            if (!self->certificateProblem_ ||
                (!self->pinned_.empty() && self->pinned_ == self->fingerprint_)) {
                return LM_SSL_RESPONSE_CONTINUE;
            }
            self->untrusted_ = true;
            return LM_SSL_RESPONSE_STOP;
        }
        default:
            return LM_SSL_RESPONSE_STOP;
    }
}

LmHandlerResult CSecureStream::Features(LmMessageHandler*, LmConnection* connection,
                                        LmMessage* message, gpointer data) {
    CSecureStream* self = Live(data);
    if (self == nullptr) {
        return LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
    }
    if (self->featuresSeen_++ == 0) {
        // The first features come before encryption: without STARTTLS no password may follow.
        if (!OffersStartTls(message)) {
            self->notEncrypted_ = true;
            return LM_HANDLER_RESULT_REMOVE_MESSAGE;
        }
        if (self->manualTls_) {
            GError* error = nullptr;
            if (!lm_connection_send_raw(connection, kStartTls, &error)) {
                self->closed_ = true;
            }
            g_clear_error(&error);
            return LM_HANDLER_RESULT_REMOVE_MESSAGE;
        }
        return LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
    }
    if (self->certificateProblem_ && !self->trustJudged_) {
        // A doubtful certificate that was never judged is not trusted.
        self->untrusted_ = true;
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    if (self->manualTls_) {
        self->encrypted_ = true;
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    return LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
}

LmHandlerResult CSecureStream::Answer(LmMessageHandler*, LmConnection*, LmMessage* message,
                                      gpointer data) {
    if (CSecureStream* self = Live(data); self != nullptr && self->answer_ == nullptr) {
        self->answer_ = lm_message_ref(message);
    }
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}
