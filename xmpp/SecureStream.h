#pragma once

#include <loudmouth/loudmouth.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xmpp/HandshakeWatchdog.h"

// One connection on its way to an encrypted, trusted stream and, once logged in, serving
// the session: it lives on the connection's network thread and is driven by Loudmouth's
// asynchronous calls only, so a silent, dropping or misbehaving server ends in an outcome
// with its reason, never in an abort or a blocked thread. STARTTLS is required; a
// certificate that does not verify is accepted only when its SHA-256 fingerprint is the
// one pinned for the server.
//
// Whatever ends the stream (the server closing it, a stream error, XML that is not
// well-formed, a stanza nested absurdly deep, no answer to a ping within the limit) ends
// it at once and says why: Finished(...) before the outcome is known, Lost(...) after.
class SecureStream {
  public:
    // How the reason of a stream that the server ended with a stream error begins.
    static constexpr const char* kStreamErrorPrefix = "The server ended the stream: ";

    enum class Outcome {
        Ready,          // logged in (Login) or encrypted (OpenEncrypted)
        OpenFailed,     // no usable stream: see Reason()
        AuthFailed,     // the server refused the user name or password (SASL)
        Untrusted,      // the certificate does not verify and is not pinned; see Fingerprint()
        NotEncrypted,   // the server offers no STARTTLS
        NoLoginMethod,  // no login method the library can do (PLAIN, DIGEST-MD5) is offered
    };
    using Finished = std::function<void(Outcome)>;
    using Answered = std::function<void(LmMessage* answer)>;  // none: the stream ended first
    using Lost = std::function<void(const std::string& reason)>;

    struct Target {
        std::string server;
        unsigned port = 0;
        std::string jid;     // "user@domain": the stream's "to", the name the certificate carries
        std::string pinned;  // the fingerprint trusted for the server, or empty
    };

    // The watchdog breaks off a handshake that blocks (at the limit, or when told to).
    SecureStream(GMainContext* context, const Target& target, HandshakeWatchdog& watchdog);
    ~SecureStream();
    SecureStream(const SecureStream&) = delete;
    SecureStream& operator=(const SecureStream&) = delete;

    // Opens, starts TLS and authenticates (Loudmouth starts TLS inside authentication).
    void Login(const std::string& username, const std::string& password,
               const std::string& resource, int timeoutMs, Finished finished);
    // Opens and starts TLS by hand, for a query that needs no login (registration).
    void OpenEncrypted(int timeoutMs, Finished finished);
    // Sends the stanza and hands over the answer with its id.
    void Exchange(LmMessage* request, Answered answered);

    // After Login's Ready: the session's stanza handlers get every stanza (with session as
    // their data), the server is pinged every pingMs and the stream ends when an answer
    // takes longer than pingLimitMs.
    void Serve(gpointer session, int pingMs, int pingLimitMs, Lost lost);
    bool Send(LmMessage* stanza);
    // The address the server bound for this login ("user@domain/resource").
    std::string BoundJid() const;
    // The server offered roster versioning in its features.
    bool RosterVersioning() const { return rosterVersioning_; }

    const std::string& Fingerprint() const { return fingerprint_; }
    const std::string& Reason() const { return reason_; }

  private:
    // How far the stream got; it only moves on.
    enum class Phase {
        Connecting,  // the connection is being opened
        Opened,      // the stream is open; the server's first features are awaited
        Securing,    // STARTTLS was offered and TLS is being set up
        Secured,     // encrypted; a login authenticates now
        Serving,     // logged in, the session's handlers get every stanza (Serve)
    };
    // What is known of the server's certificate: no problem reported, a problem reported
    // and its fingerprint not yet compared with the pinned one, or compared.
    enum class Certificate { Unquestioned, Doubtful, Judged };
    // The library's answer to the login's authentication.
    enum class Authentication { Pending, Accepted, Failed };

    static void Opened(LmConnection* connection, gboolean success, gpointer self);
    static void Authenticated(LmConnection* connection, gboolean success, gpointer self);
    static void Closed(LmConnection* connection, LmDisconnectReason reason, gpointer self);
    static LmSSLResponse CheckCertificate(LmSSL* ssl, LmSSLStatus status, gpointer self);
    static LmHandlerResult Features(LmMessageHandler*, LmConnection*, LmMessage*, gpointer self);
    static LmHandlerResult Guard(LmMessageHandler*, LmConnection*, LmMessage*, gpointer self);
    static LmHandlerResult StreamError(LmMessageHandler*, LmConnection*, LmMessage*, gpointer);
    static LmHandlerResult Answer(LmMessageHandler*, LmConnection*, LmMessage*, gpointer self);
    static LmHandlerResult PingAnswer(LmMessageHandler*, LmConnection*, LmMessage*, gpointer);
    static LmHandlerResult PingAsked(LmMessageHandler*, LmConnection*, LmMessage*, gpointer);
    static gboolean PingTick(gpointer self);
    static gboolean CloseNow(gpointer self);

    void Open(bool manualTls, int timeoutMs, Finished finished);
    void Heard(unsigned level, const std::string& text);
    void Fail(const std::string& reason);
    void Settle();
    void Finish(Outcome outcome);
    void Handle(LmMessageType type, LmHandleMessageFunction function, gpointer data,
                LmHandlerPriority priority = LM_HANDLER_PRIORITY_NORMAL);
    void DropHandlers();

    GMainContext* context_;
    Target target_;
    LmConnection* connection_ = nullptr;
    HandshakeWatchdog& watchdog_;
    int timeoutMs_ = 0;
    Finished finished_;
    Lost lost_;
    Answered answered_;
    LmMessageHandler* reply_ = nullptr;
    LmMessageHandler* pingReply_ = nullptr;
    struct Registered {
        LmMessageHandler* handler;
        LmMessageType type;
    };
    std::vector<Registered> handlers_;
    std::string fingerprint_;
    std::string reason_;
    std::string username_, password_, resource_;
    Phase phase_ = Phase::Connecting;
    Certificate certificate_ = Certificate::Unquestioned;
    Authentication authentication_ = Authentication::Pending;
    // Known before the handshake is over: Untrusted, NotEncrypted or NoLoginMethod.
    std::optional<Outcome> verdict_;
    bool manualTls_ = false;        // OpenEncrypted: TLS started by hand, no login
    bool passwordRefused_ = false;  // the library said the server refused the login
    bool closed_ = false;           // the connection ended, or never opened
    bool dying_ = false;            // in the destructor
    bool rosterVersioning_ = false;
    bool noDelay_ = false;  // set on the socket
    int featuresSeen_ = 0;
    unsigned closeSource_ = 0;
    unsigned pingSource_ = 0;
    int pingLimitMs_ = 0;
    std::int64_t pingSentAt_ = -1;  // monotonic microseconds; -1 when none is out
    unsigned pings_ = 0;            // ticks since the server was last heard
};
