#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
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

// A relay on 127.0.0.1 in front of a real server, for breaking a connection at a chosen
// moment: every chunk the server sends goes through serverFilter first.
class TcpRelay {
  public:
    enum class Verdict {
        Pass,    // forward the chunk (perhaps changed in place)
        Cut,     // forward the chunk (changed or not), then close both sides
        Swallow  // forward nothing from now on, keep the sockets open (a server that stalls)
    };
    using Filter = std::function<Verdict(QByteArray& chunk)>;

    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    int port() const { return server_.serverPort(); }
    void setServerFilter(Filter filter) { filter_ = std::move(filter); }
    // How many chunks the server has sent so far, over all connections.
    int serverChunks() const { return serverChunks_; }

  private:
    struct Link;
    void Accept();

    QTcpServer server_;
    int targetPort_;
    Filter filter_;
    int serverChunks_ = 0;
    std::vector<std::unique_ptr<Link>> links_;
};
