// The port test of scripts/run --local-server: a port stays the server's from one run to the
// next, while nothing else listens on it.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tests/support/ProgramRun.h"

namespace {

// What port_is_free in scripts/lib/servers.sh says about the port.
bool PortIsFree(quint16 port) {
    const ProgramRun run = RunProgram(
        "bash", {"-c", QStringLiteral("source '%1' && port_is_free %2").arg(SERVERS_SH).arg(port)});
    return run.exitCode == 0;
}

}  // namespace

class PortCheckTest : public QObject {
    Q_OBJECT

  private slots:
    // The local server's connections linger in TIME-WAIT once it stopped (it closed them
    // first); it binds its port again all the same, and so the port is free for it.
    void aPortLeftInTimeWaitIsFree() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket* accepted = server.nextPendingConnection();
        accepted->close();  // the server's side closes first
        QVERIFY(client.waitForDisconnected(5000));
        server.close();
        QVERIFY(PortIsFree(port));
    }

    void aPortSomethingListensOnIsTaken() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QVERIFY(!PortIsFree(server.serverPort()));
        const quint16 port = server.serverPort();
        server.close();
        QVERIFY(PortIsFree(port));
    }
};

QTEST_GUILESS_MAIN(PortCheckTest)
#include "PortCheckTest.moc"
