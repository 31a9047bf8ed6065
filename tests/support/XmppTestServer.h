#pragma once

#include <QString>

#include <string>

// A real XMPP server started by a test on 127.0.0.1, whichever it is: the fixtures take
// the server as a parameter, so that a test can run against each kind in turn.
class XmppTestServer {
  public:
    virtual ~XmppTestServer() = default;

    // Makes its folder, certificate and configuration and starts it; false with error().
    virtual bool start() = 0;
    virtual QString error() const = 0;

    virtual std::string host() const = 0;  // server name and JID domain
    virtual int port() const = 0;
    std::string jid(const std::string& user) const { return user + "@" + host(); }

    virtual bool addUser(const std::string& user, const std::string& password) = 0;

    // Its certificate as the session reports it ("SHA256:" + 64 hex digits), the file,
    // and trusting it in the current settings folder.
    virtual std::string fingerprint() const = 0;
    virtual QString certificateFile() const = 0;
    void pinCertificate() const;
};
