#pragma once

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

// A listener on 127.0.0.1 that accepts every connection and never sends a byte: a server
// that hangs. It lives in the test process and works while the event loop runs (or the
// kernel's backlog holds the connection).
class SilentListener {
  public:
    SilentListener();
    int port() const { return server_.serverPort(); }
    int connections() const { return static_cast<int>(sockets_.size()); }

  private:
    QTcpServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> sockets_;
};

// A relay on 127.0.0.1 in front of a real server that breaks the stream at a chosen
// moment around STARTTLS (tests/support/relay.py names them). It runs in a process of its
// own: Loudmouth's TLS handshake blocks the test's thread.
class StreamBreaker {
  public:
    StreamBreaker(int targetPort, const std::string& moment);
    ~StreamBreaker();
    bool start();
    int port() const { return port_; }

  private:
    QProcess process_;
    int port_ = 0;
};
