/*
 * Asks the GLib main context for the descriptors it polls and sets TCP_NODELAY on those that are
 * TCP sockets.
 */
#include "xmpp/TcpNoDelay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <vector>

namespace {

// SO_TYPE fails on a descriptor that is no socket, such as a pipe; the address family then rules
// out other stream sockets, such as Unix ones.
bool IsTcpSocket(int fd) {
    int type = 0;
    socklen_t typeSize = sizeof type;
    sockaddr_storage address{};
    socklen_t addressSize = sizeof address;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_STREAM &&
           getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
           (address.ss_family == AF_INET || address.ss_family == AF_INET6);
}

}  // namespace

void SetTcpNoDelay(GMainContext* context) {
    std::vector<GPollFD> polled(8);
    int count = 0;
    // The query returns how many entries it needs, which may exceed the room given: 12 for 8 slots
    // resizes to 12 and asks again.
    while ((count = g_main_context_query(context, G_MAXINT, nullptr, polled.data(),
                                         static_cast<gint>(polled.size()))) >
           static_cast<int>(polled.size())) {
        polled.resize(static_cast<std::size_t>(count));
    }
    for (int i = 0; i < count; ++i) {
        const int fd = polled[static_cast<std::size_t>(i)].fd;
        if (IsTcpSocket(fd)) {
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
    }
}
