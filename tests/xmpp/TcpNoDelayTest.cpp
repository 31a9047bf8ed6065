// The connection's socket loses Nagle's delay; what else its context polls stays as it is.

#include <glib-unix.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>

#include "xmpp/TcpNoDelay.h"

namespace {

// The value starts at -1, so a failed query matches neither the 0 nor the 1 that the test expects.
int NoDelay(int fd) {
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size);
    return value;
}

void Poll(GMainContext* context, int fd) {
    // Never dispatched: the context is not run.
    GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_attach(source, context);
    // Attaching gave the context a reference of its own; with this one dropped, the source lives
    // exactly as long as the context holds it.
    g_source_unref(source);
}

}  // namespace

class TcpNoDelayTest : public QObject {
    Q_OBJECT

  private slots:
    void onlyThePolledTcpSocketChanges() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
        QCOMPARE(listen(listener, 1), 0);
        // The address was bound with port 0, so the system chose one; it is read back here for the
        // client to connect to.
        QCOMPARE(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        QCOMPARE(::connect(client, reinterpret_cast<sockaddr*>(&address), size), 0);
        const int served = accept(listener, nullptr, nullptr);
        QVERIFY(served >= 0);
        int local[2];
        // This pair and the pipe below are no TCP sockets: the call meets them among the polled
        // descriptors and must get past them.
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, local), 0);
        int pipeEnds[2];
        QCOMPARE(pipe(pipeEnds), 0);

        GMainContext* context = g_main_context_new();
        // More than the first guess of the polled descriptors, so that it asks again.
        for (int i = 0; i < 10; ++i) {
            Poll(context, pipeEnds[0]);
        }
        Poll(context, local[0]);
        Poll(context, client);
        // The starting value, without which the 1 below would prove nothing.
        QCOMPARE(NoDelay(client), 0);
        SetTcpNoDelay(context);
        QCOMPARE(NoDelay(client), 1);
        // The other end of the same connection, but not polled by this context.
        QCOMPARE(NoDelay(served), 0);
        g_main_context_unref(context);
        // The sources do not own their descriptors, so freeing the context closed none of them.
        for (int fd : {listener, client, served, local[0], local[1], pipeEnds[0], pipeEnds[1]}) {
            close(fd);
        }
    }
};

QTEST_GUILESS_MAIN(TcpNoDelayTest)
#include "TcpNoDelayTest.moc"
