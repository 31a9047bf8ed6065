/*
 * Registers accounts through CJabberSession against one running test server and against peers that
 * fail at successive stages, from a closed port to a query without an answer. Each case checks the
 * result code and that no login is left behind, and several check that the caller's error text
 * stays as it was. The server is shared by the test slots: initTestCase starts it, adds alice and
 * pins its certificate before the first of them runs. The wait limit belongs to the class, not to
 * a session, so slots that shorten it set it back to 10000.
 */
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "tests/support/HostileServer.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TcpPeers.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

class SessionRegisterTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Members are initialised in the order of their declaration, so the owner has to stand before
    // the reference that is bound to its object.
    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    XmppTestServer& xmpp = *serverOwner_;

  private slots:
    void initTestCase() {
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        QVERIFY(xmpp.addUser("alice", "secret"));
        xmpp.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
    }

    void newAccountCanLogIn() {
        CJabberSession session;
        std::string errorText = "untouched";
        // This call must succeed without a word in the error text; the preset value would show a
        // write.
        QCOMPARE(session.RegisterAccount(xmpp.host(), xmpp.port(), "rex", "bone", errorText),
                 XmppSession::RegisterResult::Ok);
        QCOMPARE(errorText, std::string("untouched"));
        QVERIFY(!session.IsConnected());
        // Registering does not log in. The new account is proven by a login of its own on the same
        // session.
        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "rex", "bone"),
                 XmppSession::ConnectResult::Ok);
        session.Disconnect();
    }

    void takenNameIsAServerError() {
        CJabberSession session;
        std::string errorText = "untouched";
        // alice exists since initTestCase; the password differs from hers on purpose.
        QCOMPARE(session.RegisterAccount(xmpp.host(), xmpp.port(), "alice", "other", errorText),
                 XmppSession::RegisterResult::ServerError);
        // The server's own words: Prosody's and ejabberd's are in a "text" child.
        QVERIFY2(errorText.find("already exists") != std::string::npos, errorText.c_str());
        QVERIFY(!session.IsConnected());
        // Her old password still works, so the refused registration did not overwrite it.
        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        session.Disconnect();
    }

    void refusedWhileLoggedIn() {
        CJabberSession session;
        QCOMPARE(session.Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        // Counted after the login: an equal count later means that RegisterAccount gave up before
        // it opened a second connection.
        const int logins = xmpp.acceptedConnections();
        std::string errorText;
        QCOMPARE(session.RegisterAccount(xmpp.host(), xmpp.port(), "max", "x", errorText),
                 XmppSession::RegisterResult::LoggedIn);
        QCOMPARE(xmpp.acceptedConnections(), logins);  // no traffic
        QVERIFY(session.IsConnected());
        session.Disconnect();
    }

    void noServerToTalkTo_data() {
        QTest::addColumn<QString>("peer");
        QTest::newRow("nothing listens") << "closed";
        QTest::newRow("silent server") << "silent";
        QTest::newRow("stalls in the TLS handshake") << "stall";
        QTest::newRow("no encryption") << "plain";
    }
    void noServerToTalkTo() {
        QFETCH(QString, peer);
        // Each row fills at most one of these. They are declared outside the branches so that the
        // peer lives until the slot ends and its port stays served during the call.
        std::unique_ptr<SilentListener> silent;
        std::unique_ptr<StreamBreaker> breaker;
        std::unique_ptr<ProsodyServer> plain;
        int port = 0;
        if (peer == "closed") {
            port = TcpRobotPeer::unusedPort();
        } else if (peer == "silent") {
            silent = std::make_unique<SilentListener>();
            port = silent->port();
        } else if (peer == "stall") {
            // Stands in front of the shared server's port, so the connection itself succeeds and
            // the failure comes later.
            breaker = std::make_unique<StreamBreaker>(xmpp.port(), "stall");
            QVERIFY(breaker->start());
            port = breaker->port();
        } else {
            plain = std::make_unique<ProsodyServer>(ProsodyServer::Options{false});
            QVERIFY2(plain->start(), qPrintable(plain->error()));
            port = plain->port();
        }
        // The silent and the stalling peer end only by this limit, so a short one keeps their rows
        // quick.
        CJabberSession::SetWaitLimit(1500);
        CJabberSession session;
        std::string errorText = "untouched";
        // The four rows share one result: wherever the opening fails, the caller gets OpenFailed
        // and no text.
        QCOMPARE(session.RegisterAccount("localhost", port, "max", "x", errorText),
                 XmppSession::RegisterResult::OpenFailed);
        QCOMPARE(errorText, std::string("untouched"));
        QVERIFY(!session.IsConnected());
        CJabberSession::SetWaitLimit(10000);
        // Set in the "plain" row only; the other rows have no log to look at.
        if (plain) {
            QVERIFY(!plain->log().contains("Received[c2s_unauthed]: <iq"));  // nothing in clear
        }
    }

    void serverNeverAnswers() {
        // TLS and the stream come up; the query gets no answer.
        HostileServer server("stall-auth");
        QVERIFY(server.start());
        server.pinCertificate();
        // Each step waits this long: room for a slow handshake (a busy machine, a sanitizer
        // build) before the unanswered query runs into it.
        CJabberSession::SetWaitLimit(4000);
        CJabberSession session;
        // The registration's connection is no login, not even while it waits.
        bool connectedMeanwhile = true;
        QTimer check;
        check.setSingleShot(true);
        QObject::connect(&check, &QTimer::timeout,
                         [&] { connectedMeanwhile = session.IsConnected(); });
        // Far below the limit of 4000, so the check falls into the time of the waiting call.
        check.start(500);
        std::string errorText = "untouched";
        QCOMPARE(session.RegisterAccount("localhost", server.port(), "max", "x", errorText),
                 XmppSession::RegisterResult::NoAnswer);
        QVERIFY(!connectedMeanwhile);
        QCOMPARE(errorText, std::string("untouched"));
        QVERIFY(!session.IsConnected());
        CJabberSession::SetWaitLimit(10000);
    }

    void untrustedCertificate() {
        // A new, empty config home: the certificate pinned in initTestCase is unknown to this
        // session.
        TempConfigHome fresh;
        CJabberSession session;
        // Counts the iq stanzas the server has received so far; a registration query would be one
        // more.
        const auto queries = [&] {
            return xmpp.receivedStanzas().filter(QRegularExpression("^<iq ")).size();
        };
        const int before = queries();
        std::string errorText;
        QCOMPARE(session.RegisterAccount(xmpp.host(), xmpp.port(), "max", "x", errorText),
                 XmppSession::RegisterResult::UntrustedCertificate);
        // The fingerprint stays readable after the refusal.
        QCOMPARE(session.CertificateFingerprint(), xmpp.fingerprint());
        QVERIFY(!session.IsConnected());
        QCOMPARE(queries(), before);
    }
};

QTEST_GUILESS_MAIN(SessionRegisterTest)
#include "SessionRegisterTest.moc"
