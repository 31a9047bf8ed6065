#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

// Loudmouth runs the TLS handshake on a blocking socket with no time limit, so a server
// that stops answering after agreeing to STARTTLS would hold the connection's thread, and
// with it the end of the connection, forever. The watchdog finds the connection's socket
// (the one opened since its construction, connected to the port) and, unless disarmed in
// time, shuts it down from a thread of its own: the handshake then fails like one the
// server broke off. Fire() does the same at once, from any thread (a login the user
// cancelled).
class HandshakeWatchdog {
  public:
    HandshakeWatchdog();  // notes the sockets already open
    ~HandshakeWatchdog();
    HandshakeWatchdog(const HandshakeWatchdog&) = delete;
    HandshakeWatchdog& operator=(const HandshakeWatchdog&) = delete;

    void Arm(unsigned port, int timeoutMs);
    void Disarm();
    void Fire();

  private:
    void Watch(int timeoutMs);
    void ShutDownLocked();

    std::set<int> before_;
    int fd_ = -1;
    sockaddr_storage peer_{};
    socklen_t peerLength_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    bool armed_ = false;
    std::thread thread_;
};
