#include <QRegularExpression>
#include <QTest>

#include "tests/support/ProsodyServer.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TcpPeers.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionState.h"

using Result = XmppSession::ConnectResult;
Q_DECLARE_METATYPE(Result)

namespace {

int g_callbacks = 0;
// Records the size of the list at the moment of the callback, which shows whether the list was
// emptied before or after its owner was told.
std::size_t g_lastCount = 0;

int CountCallbacks(RosterList* list) {
    ++g_callbacks;
    g_lastCount = list->count();
    return 0;
}

// For tests that are expected to run into the wait limit, or may do so; it keeps them short.
const int kShortWaitMs = 2500;

}  // namespace

class SessionConnectTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Declared before the reference below, because members are initialised in the order of their
    // declaration and the reference needs a live server.
    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    XmppTestServer& xmpp = *serverOwner_;

  private slots:
    void initTestCase() {
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        QVERIFY(xmpp.addUser("alice", "secret"));
        QVERIFY(xmpp.addUser("bob", "secret"));
        // Without the pin, logins to this server would end with 5, as
        // untrustedCertificateUntilPinned shows.
        xmpp.pinCertificate();
    }

    void init() {
        // The limit is static and outlives a session, so a test that shortens it would otherwise
        // pass the short limit on to the next one.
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

        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        QVERIFY(session.IsConnected());
        QCOMPARE(session.GetServer(server, port), 0);
        QCOMPARE(server, xmpp.host());
        QCOMPARE(port, xmpp.port());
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
        QTest::addColumn<Result>("result");
        QTest::newRow("wrong password") << "localhost"
                                        << "alice"
                                        << "wrong" << Result::AuthFailed;
        QTest::newRow("empty password") << "localhost"
                                        << "alice"
                                        << "" << Result::AuthFailed;
        QTest::newRow("unknown user") << "localhost"
                                      << "nobody"
                                      << "secret" << Result::AuthFailed;
        QTest::newRow("empty server") << ""
                                      << "alice"
                                      << "secret" << Result::BadArguments;
        QTest::newRow("empty user") << "localhost"
                                    << ""
                                    << "secret" << Result::BadArguments;
        QTest::newRow("unknown host") << "no-such..host"
                                      << "alice"
                                      << "secret" << Result::OpenFailed;
    }
    void refusedLogins() {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(Result, result);
        CJabberSession session;
        QCOMPARE(session.Connect(server.toStdString(), xmpp.port(), user.toStdString(),
                                 password.toStdString()),
                 result);
        QVERIFY(!session.IsConnected());
    }

    void untrustedCertificateUntilPinned() {
        TempConfigHome fresh;  // nothing pinned
        CJabberSession session;
        const auto logins = [&] {
            return xmpp.receivedStanzas().filter(QRegularExpression("^<auth")).size();
        };
        const int before = logins();
        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::UntrustedCertificate);
        QCOMPARE(QString::fromStdString(session.CertificateFingerprint()),
                 QString::fromStdString(xmpp.fingerprint()));
        QVERIFY(!session.IsConnected());
        QCOMPARE(logins(), before);  // the password never went out

        CJabberSession::PinCertificate(xmpp.host(), "SHA256:" + std::string(64, '0'));
        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::UntrustedCertificate);

        CJabberSession::PinCertificate(xmpp.host(), session.CertificateFingerprint());
        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        QVERIFY(session.CertificateFingerprint().empty());
        session.Disconnect();
    }

    void serverWithoutEncryption() {
        ProsodyServer plain(ProsodyServer::Options{false});
        QVERIFY2(plain.start(), qPrintable(plain.error()));
        QVERIFY(plain.addUser("alice", "secret"));
        CJabberSession session;
        QCOMPARE(session.Connect(plain.host(), plain.port(), "alice", "secret"),
                 XmppSession::ConnectResult::NotEncrypted);
        QVERIFY(!session.IsConnected());
        QVERIFY(!plain.log().contains("<auth"));
    }

    void serverThatNeverSpeaks() {
        SilentListener silent;
        CJabberSession::SetWaitLimit(kShortWaitMs);
        CJabberSession session;
        QCOMPARE(session.Connect("localhost", silent.port(), "alice", "secret"),
                 XmppSession::ConnectResult::OpenFailed);
        QVERIFY(!session.IsConnected());
        QCOMPARE(silent.connections(), 1);
    }

    void nothingListensThere() {
        CJabberSession session;
        QCOMPARE(session.Connect("localhost", TcpRobotPeer::unusedPort(), "alice", "secret"),
                 XmppSession::ConnectResult::OpenFailed);
    }

    // A stream that breaks or stalls while logging in is a connection failure with its
    // reason, never a wrong password, an abort or a hang.
    void streamBreaksDuringLogin_data() {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut at STARTTLS") << "cut-proceed"
                                         << "TLS";
        QTest::newRow("TLS refused") << "refuse-tls"
                                     << "TLS";
        QTest::newRow("cut in the TLS handshake") << "cut-handshake"
                                                  << "TLS";
        // Where the third piece falls depends on how the server cuts its TLS records.
        QTest::newRow("cut after the handshake") << "cut-later"
                                                 << "TLS|during the login";
        QTest::newRow("server stalls in the TLS handshake") << "stall"
                                                            << "did not answer within";
    }
    void streamBreaksDuringLogin() {
        QFETCH(QString, moment);
        QFETCH(QString, reason);
        StreamBreaker relay(xmpp.port(), moment.toStdString());
        QVERIFY(relay.start());
        CJabberSession::SetWaitLimit(kShortWaitMs);
        CJabberSession session;
        QCOMPARE(session.Connect(xmpp.host(), relay.port(), "alice", "secret"),
                 XmppSession::ConnectResult::OpenFailed);
        QVERIFY2(
            QString::fromStdString(session.FailureReason()).contains(QRegularExpression(reason)),
            session.FailureReason().c_str());
        QVERIFY(!session.IsConnected());
    }

    void lostConnectionIsClosedByTheNextCheck() {
        SlixmppBuddy bob(xmpp, "bob", "secret");
        QVERIFY(bob.login());
        CJabberSession session;
        session.SetRosterCallback(&CountCallbacks);
        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        session.SetRosterItem(bob.jid(), "Bob", "Friends", false);
        QVERIFY(QTest::qWaitFor([&] { return session.Roster().count() == 1; }, 5000));
        g_callbacks = 0;

        xmpp.kill();
        // The library's callback only notes the loss; closing waits for the next check.
        QVERIFY(QTest::qWaitFor([] { return State().connectionLost; }, 5000));
        QCOMPARE(g_callbacks, 0);
        QCOMPARE(session.Roster().count(), std::size_t(1));

        QVERIFY(!session.IsConnected());
        QCOMPARE(g_callbacks, 1);
        QCOMPARE(g_lastCount, std::size_t(0));
        QCOMPARE(session.Roster().count(), std::size_t(0));
        QVERIFY(!session.IsConnected());
        QCOMPARE(g_callbacks, 1);
        QVERIFY2(xmpp.restart(), qPrintable(xmpp.error()));
    }
};

QTEST_GUILESS_MAIN(SessionConnectTest)
#include "SessionConnectTest.moc"
