#pragma once

#include <loudmouth/loudmouth.h>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "xmpp/NetworkThread.h"
#include "xmpp/SecureStream.h"

// How a login or an opening ended.
struct LinkReport {
    SecureStream::Outcome outcome = SecureStream::Outcome::OpenFailed;
    std::string fingerprint;        // after Untrusted
    std::string reason;             // after a failure
    std::string boundJid;           // after a login
    bool rosterVersioning = false;  // the server offers it (after a login)
};

// The GUI thread's handle on one XMPP connection running on a network thread of its own
// (SecureStream there). Every callback given here runs on the GUI thread, in the order
// things happened on the connection. Loudmouth is only ever called on the network thread.
class XmppLink {
  public:
    using Report = LinkReport;
    using Lost = std::function<void(const std::string& reason)>;
    // Reads the answer (none: the stream ended first) on the network thread and returns
    // what the GUI thread then does with what it read.
    using Reader = std::function<std::function<void()>(LmMessage* answer)>;

    struct Pings {
        int intervalMs = 10000;
        int limitMs = 20000;
    };

    XmppLink(const SecureStream::Target& target, int timeoutMs);
    ~XmppLink();  // Close(false)
    XmppLink(const XmppLink&) = delete;
    XmppLink& operator=(const XmppLink&) = delete;

    // After Ready the session's handlers serve the stream (session as their data) until it
    // ends; lost is told why it ended, once.
    void Login(const std::string& username, const std::string& password,
               const std::string& resource, void* session, const Pings& pings, Lost lost);
    void OpenEncrypted();
    // How Login or OpenEncrypted ended; none until then. When an Exchange gets no answer,
    // its reason says why the stream ended.
    const std::optional<Report>& Reported() const { return *report_; }
    void Exchange(LmMessage* request, Reader reader);  // takes the stanza over
    void Send(LmMessage* stanza);                      // takes the stanza over

    // A handshake that blocks is broken off at once.
    void BreakOff();
    // Ends the connection. With deliver, what the network thread had already handed over
    // is applied first (messages received just before a logout are not lost).
    void Close(bool deliver);

    bool HasEnded() const { return ended_; }
    const std::string& EndReason() const { return endReason_; }

  private:
    struct Core;

    void Run(std::function<void(Core&)> job);
    static std::shared_ptr<LmMessage> Held(LmMessage* stanza);

    std::unique_ptr<QObject> receiver_;  // the GUI thread's end of the mailbox
    std::shared_ptr<Core> core_;
    NetworkThread thread_;
    int timeoutMs_;
    std::shared_ptr<std::optional<Report>> report_;
    bool closed_ = false;
    bool ended_ = false;
    std::string endReason_;
};
