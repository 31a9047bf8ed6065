#pragma once

#include <loudmouth/loudmouth.h>

#include <QDeadlineTimer>

#include <string>

#include "xmpp/HandshakeWatchdog.h"

// One connection on its way to an encrypted, trusted stream, driven through Loudmouth's
// asynchronous calls so that a silent, dropping or misbehaving server ends in an outcome
// instead of aborting the process or blocking forever. The event loop keeps running while
// it waits. STARTTLS is required; a certificate that does not verify is accepted only when
// its SHA-256 fingerprint is pinned for the server in "Trusted certificates".
//
// The connection is closed and released with the object unless Release() took it.
class CSecureStream {
  public:
    enum class Outcome {
        Ready,         // logged in (Login) or encrypted (OpenEncrypted)
        OpenFailed,    // no stream: refused, unreachable, silent or dropped before it opened
        AuthFailed,    // wrong credentials, or the stream broke or stalled while logging in
        Untrusted,     // the certificate does not verify and is not pinned; see Fingerprint()
        NotEncrypted,  // the server offers no STARTTLS
    };

    // jid is "user@domain": the stream's "to" and the name the certificate must carry.
    CSecureStream(const std::string& server, unsigned port, const std::string& jid);
    ~CSecureStream();
    CSecureStream(const CSecureStream&) = delete;
    CSecureStream& operator=(const CSecureStream&) = delete;

    // Opens, starts TLS and authenticates (Loudmouth starts TLS inside authentication).
    Outcome Login(const std::string& username, const std::string& password,
                  const std::string& resource, int timeoutMs);
    // Opens and starts TLS by hand, for a query that needs no login (registration).
    Outcome OpenEncrypted(int timeoutMs);
    // Sends the stanza and waits for the answer with its id; the answer (to unref) or none.
    LmMessage* Exchange(LmMessage* request, int timeoutMs);

    LmConnection* Release();
    // After Untrusted: "SHA256:" and 64 lower-case hex digits.
    const std::string& Fingerprint() const { return fingerprint_; }

    // The pinned fingerprints, one per server name.
    static std::string PinnedFingerprint(const std::string& server);
    static void Pin(const std::string& server, const std::string& fingerprint);

  private:
    static void Opened(LmConnection* connection, gboolean success, gpointer self);
    static void Authenticated(LmConnection* connection, gboolean success, gpointer self);
    static void Closed(LmConnection* connection, LmDisconnectReason reason, gpointer self);
    static LmSSLResponse CheckCertificate(LmSSL* ssl, LmSSLStatus status, gpointer self);
    static LmHandlerResult Features(LmMessageHandler* handler, LmConnection* connection,
                                    LmMessage* message, gpointer self);
    static LmHandlerResult Answer(LmMessageHandler* handler, LmConnection* connection,
                                  LmMessage* message, gpointer self);
    static CSecureStream* Live(gpointer self);

    bool Open(bool manualTls, int timeoutMs);
    bool Ended() const { return closed_ || untrusted_ || notEncrypted_; }
    void DropFeatureWatch();

    LmConnection* connection_ = nullptr;
    unsigned port_;
    CHandshakeWatchdog watchdog_;
    QDeadlineTimer deadline_;
    LmMessageHandler* featureWatch_ = nullptr;
    std::string pinned_;
    std::string fingerprint_;
    std::string username_, password_, resource_;
    bool manualTls_ = false;
    bool opened_ = false;
    bool openFailed_ = false;
    bool authDone_ = false;
    bool authOk_ = false;
    bool closed_ = false;
    bool certificateProblem_ = false;
    bool trustJudged_ = false;
    bool untrusted_ = false;
    bool notEncrypted_ = false;
    int featuresSeen_ = 0;
    bool encrypted_ = false;  // the stream restarted after STARTTLS (manual TLS only)
    LmMessage* answer_ = nullptr;
};
