/*
 * Finds the connection's socket by comparing two snapshots of the process's open descriptors, then
 * guards it with a timer thread. The constructor must run before the connection opens its socket
 * and Arm after it has connected, or no new socket with a matching peer is found. Watch sleeps on
 * wake_ until Disarm or the time limit, and shares ShutDownLocked with Fire. mutex_ guards the
 * socket's identity and both flags. Disarm is final, since nothing resets disarmed_.
 */
#include "xmpp/HandshakeWatchdog.h"

#include <dirent.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

std::set<int> OpenSockets() {
    std::set<int> sockets;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            // "." and ".." fail the number test. The directory's own descriptor is left out
            // because it closes with this scan.
            if (*end == '\0' && end != entry->d_name && fd != own && IsSocket(int(fd))) {
                sockets.insert(int(fd));
            }
        }
        closedir(dir);
    }
    return sockets;
}

unsigned PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    // Other families, such as Unix sockets, have no port; 0 matches no real one.
    return 0;
}

}  // namespace

HandshakeWatchdog::HandshakeWatchdog() : before_(OpenSockets()) {}

HandshakeWatchdog::~HandshakeWatchdog() {
    Disarm();
}

void HandshakeWatchdog::Arm(unsigned port, int timeoutMs) {
    if (thread_.joinable()) {
        return;
    }
    for (int fd : OpenSockets()) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (before_.count(fd) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            PortOf(peer) == port) {
            // Held while the thread starts, so Watch cannot read the fields before they are all
            // set.
            std::lock_guard<std::mutex> lock(mutex_);
            fd_ = fd;
            peer_ = peer;
            peerLength_ = length;
            armed_ = true;
            thread_ = std::thread(&HandshakeWatchdog::Watch, this, timeoutMs < 0 ? 0 : timeoutMs);
            return;
        }
    }
}

void HandshakeWatchdog::Disarm() {
    {
        // Released before the join below: Watch needs the mutex to wake up and return.
        std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void HandshakeWatchdog::Watch(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a Disarm that came before the wait began.
    if (!wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return disarmed_; })) {
        ShutDownLocked();
    }
}

void HandshakeWatchdog::Fire() {
    std::lock_guard<std::mutex> lock(mutex_);
    ShutDownLocked();
}

void HandshakeWatchdog::ShutDownLocked() {
    if (!armed_ || disarmed_) {
        return;
    }
    // Only the socket it was armed for, still connected to the same peer.
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        length == peerLength_ && std::memcmp(&peer, &peer_, length) == 0) {
        // Shut down, not closed: the descriptor still belongs to the connection, whose blocked
        // read now returns.
        shutdown(fd_, SHUT_RDWR);
    }
}
