#include <QTest>

#include "tests/support/ProsodyServer.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TcpPeers.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

int g_callbacks = 0;
std::size_t g_lastCount = 0;

int CountCallbacks(RosterList* list) {
    ++g_callbacks;
    g_lastCount = list->count();
    return 0;
}

const int kShortWaitMs = 1500;

}  // namespace

class SessionConnectTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    ProsodyServer prosody;

  private slots:
    void initTestCase() {
        QVERIFY2(prosody.start(), qPrintable(prosody.error()));
        QVERIFY(prosody.addUser("alice", "secret"));
        QVERIFY(prosody.addUser("bob", "secret"));
        prosody.pinCertificate();
    }

    void init() {
        CJabberSession::SetWaitLimit(10000);
        g_callbacks = 0;
    }

    void logsInAndOut() {
        CJabberSession session;
        QVERIFY(!session.IsConnected());
        std::string server = "untouched";
        int port = -1;
        QCOMPARE(session.GetServer(server, port), 1);
        QCOMPARE(server, std::string("untouched"));

        QCOMPARE(session.Connect(prosody.host(), prosody.port(), "alice", "secret"), 0);
        QVERIFY(session.IsConnected());
        QCOMPARE(session.GetServer(server, port), 0);
        QCOMPARE(server, prosody.host());
        QCOMPARE(port, prosody.port());
        QVERIFY(session.CertificateFingerprint().empty());

        QCOMPARE(session.Disconnect(), 0);
        QVERIFY(!session.IsConnected());
        QCOMPARE(session.GetServer(server, port), 1);
        QCOMPARE(session.Disconnect(), 0);  // again, while logged out
    }

    void refusedLogins_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::newRow("wrong password") << "localhost"
                                        << "alice"
                                        << "wrong" << 3;
        QTest::newRow("empty password") << "localhost"
                                        << "alice"
                                        << "" << 3;
        QTest::newRow("unknown user") << "localhost"
                                      << "nobody"
                                      << "secret" << 3;
        QTest::newRow("empty server") << ""
                                      << "alice"
                                      << "secret" << 1;
        QTest::newRow("empty user") << "localhost"
                                    << ""
                                    << "secret" << 1;
        QTest::newRow("unknown host") << "no-such-host.invalid"
                                      << "alice"
                                      << "secret" << 2;
    }
    void refusedLogins() {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, result);
        CJabberSession session;
        QCOMPARE(session.Connect(server.toStdString(), prosody.port(), user.toStdString(),
                                 password.toStdString()),
                 result);
        QVERIFY(!session.IsConnected());
    }
};

QTEST_GUILESS_MAIN(SessionConnectTest)
#include "SessionConnectTest.moc"
