#pragma once

#include <QString>
#include <QStringList>

#include <string>

// A server-to-server link between two test servers: the server takes peers on port and
// reaches the one peer domain at 127.0.0.1:peerPort. No name is looked up: every other
// domain is unreachable.
struct S2sLink {
    int port = 0;  // 0: no server-to-server traffic at all
    std::string peerDomain;
    int peerPort = 0;
};

// What the tests need of a real XMPP server started for them on 127.0.0.1 (Prosody or
// ejabberd): where it listens, accounts, its self-signed certificate and its end.
class XmppTestServer {
  public:
    virtual ~XmppTestServer() = default;

    // Makes the folder, certificate and configuration and starts the server; false with
    // error() on failure.
    virtual bool start() = 0;
    virtual QString error() const = 0;

    virtual std::string host() const = 0;  // server name and JID domain
    virtual int port() const = 0;
    std::string jid(const std::string& user) const { return user + "@" + host(); }

    virtual bool addUser(const std::string& user, const std::string& password) = 0;

    // The certificate as the session reports it: "SHA256:" + 64 lower-case hex digits.
    virtual std::string fingerprint() const = 0;
    virtual QString certificateFile() const = 0;
    // Trusts the certificate in the current settings folder (see TempConfigHome).
    void pinCertificate() const;

    // Connection loss on demand: SIGKILL, and a start on the same port with the same data.
    virtual void kill() = 0;
    virtual bool restart() = 0;
    virtual bool isRunning() const = 0;

    // The top tags of what the server received from its clients, logged in or not, in
    // order (e.g. "<iq type='set' id='roster_2'>", "<auth ...>"), taken from its debug log.
    virtual QStringList receivedStanzas() const = 0;
    // How many connections its clients opened so far, from its log.
    virtual int acceptedConnections() const = 0;
    virtual QString log() const = 0;
    virtual QString folder() const = 0;

    // Before start(): server-to-server traffic over this link (none by default).
    void setS2sLink(const S2sLink& link) { s2s_ = link; }

  protected:
    S2sLink s2s_;
};
