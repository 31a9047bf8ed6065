#pragma once

#include <QProcess>
#include <QStringList>

#include <string>

// A small XMPP server on 127.0.0.1 that misbehaves in one way (tests/support/
// hostile_server.py lists the modes: faults around STARTTLS and the login, and attacks
// once logged in). It speaks STARTTLS with a certificate of its own for "localhost".
//
//   HostileServer server("wide", 60000);
//   QVERIFY(server.start());
//   server.pinCertificate();
//   session.Connect("localhost", server.port(), "alice", "secret");
class HostileServer {
  public:
    explicit HostileServer(const std::string& mode, int count = 0);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    bool start();
    int port() const { return port_; }
    std::string fingerprint() const { return fingerprint_; }
    void pinCertificate() const;  // trusts it in the current settings folder

    // Waits (running the event loop) until the server has reported line ("login", "ping",
    // "closed") count times in all.
    bool waitFor(const QString& line, int count = 1, int timeoutMs = 10000);

  private:
    QProcess process_;
    QStringList lines_;
    int port_ = 0;
    std::string fingerprint_;
};
