// The session against a server that misbehaves: every fault ends in a connection failure
// with its reason (only a refused SASL login is a wrong password), nothing crashes or hangs,
// and the GUI thread keeps running events while the network is slow or hostile.

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "tests/support/HostileServer.h"
#include "tests/support/SessionWaits.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

using Result = XmppSession::ConnectResult;
// QFETCH and addColumn keep values in a QVariant, so the enum must be known to Qt's meta-type
// system before faultsBeforeTheLogin can have a column of it. The macro has to stand at global
// scope, outside the namespace below.
Q_DECLARE_METATYPE(Result)

namespace {

// Counts the GUI thread's timer ticks: events still run while it counts.
class TickCounter {
  public:
    // The timer fires only when this thread's event loop runs, so a wait that blocks the thread
    // leaves the count where it was. At 10 ms a tick, a wait of 2500 ms that runs events gives at
    // most about 250.
    TickCounter() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks_; });
        timer_.start();
    }
    int ticks() const { return ticks_; }

  private:
    QTimer timer_;
    int ticks_ = 0;
};

// Bound to the text "did not answer within 3" in the table below: 2500 ms must show as 3 seconds,
// not be cut to 2. Change the two together.
const int kShortWaitMs = 2500;

}  // namespace

// Each test has a server and a session of its own, so a broken connection never carries over to
// the next. Only the static time limits are shared, and init() puts those back.
class HostileServerTest : public QObject {
    Q_OBJECT

    TempConfigHome home;

    // Logs in to a server in that mode; the server is left running for the test.
    std::unique_ptr<HostileServer> LoggedIn(CJabberSession& session, const std::string& mode,
                                            int count = 0) {
        // What count means depends on the mode: for "deep" it is the nesting depth, for "big-body"
        // the number of bytes in the body. The result is null if the server does not start or the
        // login fails, so callers check it before going on.
        auto server = std::make_unique<HostileServer>(mode, count);
        if (!server->start()) {
            return nullptr;
        }
        server->pinCertificate();
        if (session.Connect("localhost", server->port(), "alice", "secret") !=
            XmppSession::ConnectResult::Ok) {
            qWarning("login failed: %s", session.FailureReason().c_str());
            return nullptr;
        }
        return server;
    }

    // True only if the connection ended within a minute and the reason holds the given text. The
    // reason is read after the wait, since it is the end of the connection that sets it. On false,
    // the warning shows which half failed.
    bool EndsWithReason(CJabberSession& session, const QString& reason) {
        const bool ended = QTest::qWaitFor([&] { return !session.IsConnected(); }, 60000);
        const QString said = QString::fromStdString(session.FailureReason());
        if (!ended || !said.contains(reason)) {
            qWarning("ended: %d, reason: %s", ended, qPrintable(said));
            return false;
        }
        return true;
    }

  private slots:
    // Runs before every test and every table row. The limits are static, so without this the short
    // ones set by one test would still hold in the next.
    void init() {
        CJabberSession::SetWaitLimit(10000);
        CJabberSession::SetPingTimes(10000, 20000);
    }

    void faultsBeforeTheLogin_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed at STARTTLS") << "close-at-starttls" << Result::OpenFailed << "TLS";
        QTest::newRow("STARTTLS refused") << "no-proceed" << Result::OpenFailed << "TLS";
        QTest::newRow("junk instead of TLS") << "junk-tls" << Result::OpenFailed << "TLS";
        // The one row that also checks the number of seconds. The other silent rows stop at
        // "within", so they hold for whatever limit is set.
        QTest::newRow("silence instead of TLS")
            << "stall-tls" << Result::OpenFailed << "did not answer within 3";
        QTest::newRow("closed in the handshake") << "close-in-tls" << Result::OpenFailed << "TLS";
        QTest::newRow("silence after TLS")
            << "stall-after-tls" << Result::OpenFailed << "did not answer within";
        QTest::newRow("no features")
            << "no-features" << Result::OpenFailed << "did not answer within";
        QTest::newRow("host-unknown") << "host-unknown" << Result::OpenFailed
                                      << "ended the stream: host-unknown: No such host here";
        QTest::newRow("no answer to the login")
            << "stall-auth" << Result::OpenFailed << "did not answer within";
        // The server had already taken the password, so this is a failed connection and must not
        // be reported as a wrong password.
        QTest::newRow("closed after the login")
            << "close-after-auth" << Result::OpenFailed << "closed";
        QTest::newRow("wrong password")
            << "wrong-password" << Result::AuthFailed << "refused the user name";
    }
    void faultsBeforeTheLogin() {
        QFETCH(QString, mode);
        QFETCH(Result, result);
        QFETCH(QString, reason);
        HostileServer server(mode.toStdString());
        QVERIFY(server.start());
        server.pinCertificate();
        // Four rows end only when this limit runs out: at 2.5 seconds each they take about 10
        // seconds together, where the 10 seconds from init() would make it 40.
        CJabberSession::SetWaitLimit(kShortWaitMs);
        CJabberSession session;
        TickCounter ticks;
        QCOMPARE(session.Connect("localhost", server.port(), "alice", "secret"), result);
        QVERIFY2(QString::fromStdString(session.FailureReason()).contains(reason),
                 session.FailureReason().c_str());
        QVERIFY(!session.IsConnected());
        // Only the silent rows are sure to wait. The others may fail before the first 10 ms tick,
        // where a count of zero is no fault.
        if (reason.startsWith("did not answer")) {
            QVERIFY(ticks.ticks() > 0);  // the window went on while the login waited
        }
    }

    void aLoginCanBeCancelled() {
        HostileServer server("stall-auth");
        QVERIFY(server.start());
        server.pinCertificate();
        // Far above the 30 seconds checked below, so a return in less than that comes from the
        // cancel and not from the limit.
        CJabberSession::SetWaitLimit(60000);
        CJabberSession session;
        // Set before Connect, which returns only once the attempt is over: the timer fires from
        // the events that run while the login waits.
        QTimer::singleShot(100, [&] { session.CancelWait(); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(session.Connect("localhost", server.port(), "alice", "secret"),
                 XmppSession::ConnectResult::OpenFailed);
        QVERIFY(clock.elapsed() < 30000);
        // A find() of 0 means the reason begins with the word, not merely contains it.
        QVERIFY2(session.FailureReason().find("Cancelled") == 0, session.FailureReason().c_str());
        QVERIFY(!session.IsConnected());
        // Cancelling has to close the connection as well as end the wait, and the server is the
        // one that can tell.
        QVERIFY(server.waitFor("closed"));
    }

    // Parsed on the connection's thread: the GUI thread runs events all the while.
    void aHugeMessageDoesNotFreezeTheWindow() {
        CJabberSession session;
        const auto server = LoggedIn(session, "wide", 20000);
        QVERIFY(server);
        // Started after the login, so the ticks of that wait do not count towards the five.
        TickCounter ticks;
        const auto event = NextLine(session, 60000);
        QVERIFY(event);
        QCOMPARE(event->body, std::string("wide"));  // the huge one, from the stranger
        QVERIFY2(ticks.ticks() >= 5, qPrintable(QString::number(ticks.ticks())));
        // A second line behind the huge one shows that the stream is still read in step after it.
        const auto after = NextLine(session, 20000);
        QVERIFY(after);
        QCOMPARE(after->body, std::string("after"));
        QVERIFY(session.IsConnected());
        session.Disconnect();
    }

    void brokenStreamsEndTheConnection_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("reason");
        QTest::newRow("NUL character reference") << "bad-xml" << 0 << "not well-formed XML";
        QTest::newRow("garbage") << "garbage" << 0 << "not well-formed XML";
        QTest::newRow("stream error") << "stream-error" << 0 << "ended the stream: conflict";
        QTest::newRow("nested 400,000 deep") << "deep" << 400000 << "nested more than 256";
        // The body alone is 67,108,865 bytes, one over the limit. The brackets matter: without
        // them, 64 << 20 + 1 would be streamed into the row as two values, 64 and 21.
        QTest::newRow("a line of more than 64 MiB")
            << "big-body" << (64 << 20) + 1 << "a stanza of more than 64 MiB";
    }
    void brokenStreamsEndTheConnection() {
        QFETCH(QString, mode);
        QFETCH(int, count);
        QFETCH(QString, reason);
        CJabberSession session;
        const auto server = LoggedIn(session, mode.toStdString(), count);
        QVERIFY(server);
        QVERIFY(EndsWithReason(session, reason));
        // These faults come after a successful login, so the test also checks that the ended
        // session holds no buddies.
        QCOMPARE(session.Roster().count(), std::size_t(0));
        QVERIFY(server->waitFor("closed"));
    }

    // A line of 10 MiB is no reason to end anything: it arrives whole, and so does the next.
    void aLongLineArrivesWhole() {
        CJabberSession session;
        // The same mode that ends the connection in the table above, here with 10,485,760 bytes,
        // well under the 64 MiB limit.
        const auto server = LoggedIn(session, "big-body", 10 << 20);
        QVERIFY(server);
        const auto event = NextLine(session, 60000);
        QVERIFY(event);
        QCOMPARE(event->body, std::string(10 << 20, 'x'));
        const auto after = NextLine(session, 20000);
        QVERIFY(after);
        QCOMPARE(after->body, std::string("after"));
        QVERIFY(session.IsConnected());
        session.Disconnect();
    }

    void deepButBoundedMessagesArrive() {
        CJabberSession session;
        // 200 levels stay under the bound of 256 that the "deep" row above goes past.
        const auto server = LoggedIn(session, "deep", 200);
        QVERIFY(server);
        const auto event = NextLine(session, 20000);
        QVERIFY(event);
        QCOMPARE(event->from, std::string("eve@localhost/evil"));
        QVERIFY(session.IsConnected());
    }

    void aSilentServerIsALostConnection() {
        CJabberSession::SetPingTimes(200, 500);
        CJabberSession session;
        const auto server = LoggedIn(session, "silent");
        QVERIFY(server);
        // Both ping times are below a second, yet the reason says 1: parts of a second are rounded
        // up, never shown as 0.
        QVERIFY(EndsWithReason(session, "did not answer for 1 seconds"));
    }

    void anIdleConnectionIsPingedAndStays() {
        CJabberSession::SetPingTimes(100, 5000);
        CJabberSession session;
        const auto server = LoggedIn(session, "pings");
        QVERIFY(server);
        // Waiting for the third ping shows that the pinging repeats, where a single one would not.
        QVERIFY(server->waitFor("ping", 3));
        QVERIFY(session.IsConnected());
        session.Disconnect();
    }

    void aMessageWithoutSenderIsDropped() {
        CJabberSession session;
        const auto server = LoggedIn(session, "no-from");
        QVERIFY(server);
        const auto event = NextLine(session, 20000);
        QVERIFY(event);
        // The server sends the line without a sender first. As "after" is the first line to come
        // out, the other was dropped without ending the connection.
        QCOMPARE(event->body, std::string("after"));
    }

    void aRosterStampedWithTheOwnFullAddressIsApplied() {
        CJabberSession session;
        const auto server = LoggedIn(session, "roster-full-jid");
        QVERIFY(server);
        // Connect can return before the roster is in, so the test waits for it. A full address is
        // the account's own address plus a resource, so a roster bearing it still comes from the
        // user's account.
        QVERIFY(QTest::qWaitFor([&] { return session.Roster().count() == 1; }, 10000));
        QCOMPARE(session.Roster()[0].jid, std::string("b0@localhost"));
    }
};

// The timers and waits need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(HostileServerTest)
#include "HostileServerTest.moc"
