/*
 * Checks the timing and state rules of Reconnector with made-up clock values, so no server, timer
 * or real waiting is involved. Each test passes the current time in milliseconds, and a spread
 * where a delay is worked out; 0.5 leaves the delay unchanged, which makes the expected numbers
 * exact. The state tests follow one cycle: LoggedIn, Lost, a wait until DueAt, Attempt, then
 * Attempted with the outcome. That outcome leads to Online, back to Waiting, or to Stopped.
 * DescribeReconnection is checked as the text for those states.
 */
#include <QTest>

#include "app/Reconnector.h"
#include "xmpp/JabberSession.h"

// Lets the enum travel through a QTest data column and come back out with QFETCH.
Q_DECLARE_METATYPE(XmppSession::ConnectResult)

namespace {

constexpr std::int64_t kSecond = 1000;

// The password is not empty, so the later checks for an empty one show that it was cleared.
Reconnector::Account Alice() {
    return {"localhost", 5222, "alice", "secret"};
}

}  // namespace

class ReconnectorTest : public QObject {
    Q_OBJECT

  private slots:
    // The delay is 2 s times 2 to the power of tries, capped at 120 s: six tries would give 128 s
    // and so give 120 s.
    void delaysDoubleUpToTwoMinutes() {
        QList<std::int64_t> delays;
        for (int tries = 0; tries < 9; ++tries) {
            delays << Reconnector::DelayMs(tries, 0.5);
        }
        QCOMPARE(delays, (QList<std::int64_t>{2000, 4000, 8000, 16000, 32000, 64000, 120000, 120000,
                                              120000}));
        // A very large count must still land on the cap, not overflow from the doubling.
        QCOMPARE(Reconnector::DelayMs(1000, 0.5), 120000);
    }

    void spreadIsATenthEitherWay_data() {
        QTest::addColumn<int>("tries");
        QTest::addColumn<double>("spread");
        QTest::addColumn<qint64>("delay");
        QTest::newRow("first, shortest") << 0 << 0.0 << qint64(1800);
        QTest::newRow("first, longest") << 0 << 1.0 << qint64(2200);
        // The spread applies to the capped delay: 120 s less a tenth is 108 s. Upwards the cap
        // holds again, so the next row stays at 120 s instead of 132 s.
        QTest::newRow("longest, shortest") << 7 << 0.0 << qint64(108000);
        QTest::newRow("longest never passes two minutes") << 7 << 1.0 << qint64(120000);
        QTest::newRow("out of range is clamped") << 0 << 7.0 << qint64(2200);
    }

    void spreadIsATenthEitherWay() {
        QFETCH(int, tries);
        QFETCH(double, spread);
        QFETCH(qint64, delay);
        QCOMPARE(Reconnector::DelayMs(tries, spread), delay);
    }

    void onlyFailuresThatMayMendAreTriedAgain_data() {
        QTest::addColumn<XmppSession::ConnectResult>("result");
        QTest::addColumn<bool>("final");
        QTest::newRow("could not open") << CJabberSession::ConnectResult::OpenFailed << false;
        QTest::newRow("password refused") << CJabberSession::ConnectResult::AuthFailed << true;
        QTest::newRow("certificate not trusted")
            << CJabberSession::ConnectResult::UntrustedCertificate << true;
        QTest::newRow("no encryption") << CJabberSession::ConnectResult::NotEncrypted << true;
        QTest::newRow("bad arguments") << CJabberSession::ConnectResult::BadArguments << true;
    }

    void onlyFailuresThatMayMendAreTriedAgain() {
        QFETCH(XmppSession::ConnectResult, result);
        QFETCH(bool, final);
        QCOMPARE(Reconnector::IsFinal(result), final);
        Reconnector r;
        r.LoggedIn(Alice(), 0);
        // Lost at 90 s with a first delay of 2 s makes the try due at 92 s: not yet at 91 s, and
        // already at 92 s itself.
        r.Lost("The server closed the connection.", true, 90 * kSecond, 0.5);
        QVERIFY(!r.IsDue(91 * kSecond));
        QVERIFY(r.IsDue(92 * kSecond));
        // Attempt hands out the account to log in with, so the password has to be kept for as long
        // as tries may follow.
        QCOMPARE(r.Attempt().password, std::string("secret"));
        r.Attempted(result, "why", 92 * kSecond, 0.5);
        if (final) {
            QCOMPARE(r.state(), Reconnector::State::Stopped);
            QCOMPARE(r.StopReason(), std::string("why"));
            QVERIFY(r.account().password.empty());
            // Stopped has no next try, however late the clock gets.
            QVERIFY(!r.IsDue(1000 * kSecond));
        } else {
            QCOMPARE(r.state(), Reconnector::State::Waiting);
            // The failure at 92 s is the second in a row, so 4 s are added.
            QCOMPARE(r.DueAt(), 96 * kSecond);  // the second delay
        }
    }

    // A server that takes each login and drops it at once: the delays still grow; a
    // connection that lasts a minute starts them afresh.
    void delaysGrowUntilAConnectionLasts() {
        Reconnector r;
        r.LoggedIn(Alice(), 0);
        // The first connection has lasted 300 s, well over a minute, so the waits begin at 2 s.
        std::int64_t now = 300 * kSecond;
        r.Lost("dropped", true, now, 0.5);
        QList<std::int64_t> waits;
        for (int i = 0; i < 8; ++i) {
            waits << (r.DueAt() - now) / kSecond;
            now = r.DueAt();
            r.Attempt();
            r.Attempted(CJabberSession::ConnectResult::Ok, "", now, 0.5);
            QCOMPARE(r.state(), Reconnector::State::Online);
            // Each login holds for only 100 ms, too short to reset the delays even though the try
            // itself succeeded.
            now += 100;
            r.Lost("dropped", true, now, 0.5);
        }
        QCOMPARE(waits, (QList<std::int64_t>{2, 4, 8, 16, 32, 64, 120, 120}));
        r.Attempt();
        r.Attempted(CJabberSession::ConnectResult::Ok, "", r.DueAt(), 0.5);
        now = r.DueAt() + Reconnector::kSteadyMs;
        r.Lost("dropped", true, now, 0.5);
        QCOMPARE(r.DueAt() - now, 2 * kSecond);
    }

    // The server went away for long enough to reach the longest delay, came back, and went
    // away again for a moment before a minute had passed: the tries start again at 2 s
    // (the quick loss waits one delay more, then the server counts as out of reach).
    void aServerOutOfReachIsTriedAgainSoonAfterALogin() {
        Reconnector r;
        r.LoggedIn(Alice(), 0);
        std::int64_t now = 300 * kSecond;
        r.Lost("gone", true, now, 0.5);
        // Plays a run of refused tries and returns the waits before them in seconds. It moves the
        // shared clock along and leaves one further wait pending, which the code after it picks up
        // through DueAt.
        const auto waitsWhileUnreachable = [&](int tries) {
            QList<std::int64_t> waits;
            for (int i = 0; i < tries; ++i) {
                waits << (r.DueAt() - now) / kSecond;
                now = r.DueAt();
                r.Attempt();
                r.Attempted(CJabberSession::ConnectResult::OpenFailed, "refused", now, 0.5);
            }
            return waits;
        };
        QCOMPARE(waitsWhileUnreachable(8), (QList<std::int64_t>{2, 4, 8, 16, 32, 64, 120, 120}));
        now = r.DueAt();
        r.Attempt();
        r.Attempted(CJabberSession::ConnectResult::Ok, "", now, 0.5);
        now += 10 * kSecond;
        r.Lost("gone", true, now, 0.5);
        // The loss 10 s after the login waits 4 s; the first refused try after that starts the row
        // again at 2, 4, 8.
        QCOMPARE(waitsWhileUnreachable(4), (QList<std::int64_t>{4, 2, 4, 8}));

        // Servers that drop each login at once still wait longer and longer; one of them
        // out of reach is tried again soon.
        for (int i = 0; i < 6; ++i) {
            now = r.DueAt();
            r.Attempt();
            r.Attempted(CJabberSession::ConnectResult::Ok, "", now, 0.5);
            now += 100;
            r.Lost("dropped", true, now, 0.5);
        }
        // After six quick drops the pending wait is at the 120 s cap, yet one refused try brings
        // the next down to 2 s.
        QCOMPARE(waitsWhileUnreachable(3), (QList<std::int64_t>{120, 2, 4}));
    }

    void userActionsEndTheTries() {
        Reconnector r;
        // Lost without a login to come back to: nothing.
        r.Lost("dropped", true, 0, 0.5);
        QCOMPARE(r.state(), Reconnector::State::Off);
        // Switched off in the preferences: the account is let go.
        r.LoggedIn(Alice(), 0);
        // The second argument says whether reconnecting is switched on.
        r.Lost("dropped", false, kSecond, 0.5);
        QCOMPARE(r.state(), Reconnector::State::Off);
        QVERIFY(r.account().password.empty());
        // A logout while a try runs: its outcome no longer counts.
        r.LoggedIn(Alice(), 0);
        r.Lost("dropped", true, kSecond, 0.5);
        r.Attempt();
        r.Stop();
        // Even a success reported after Stop must not bring the state back to Online.
        r.Attempted(CJabberSession::ConnectResult::Ok, "", 4 * kSecond, 0.5);
        QCOMPARE(r.state(), Reconnector::State::Off);
        QVERIFY(r.account().username.empty());
    }

    // Another login took the connection over: no try, the status says why.
    void aTakeOverEndsTheTries() {
        Reconnector r;
        r.LoggedIn(Alice(), 0);
        r.LostForGood("conflict");
        QCOMPARE(r.state(), Reconnector::State::Stopped);
        QVERIFY(!r.IsDue(Reconnector::kLongestDelayMs));
        QVERIFY(r.account().password.empty());
        QVERIFY(DescribeReconnection(r, 0, "").detail.starts_with("conflict\n"));
    }

    void statusSaysWhatHappens() {
        Reconnector r;
        QCOMPARE(DescribeReconnection(r, 0, "").line, std::string());
        r.LoggedIn(Alice(), 0);
        QCOMPARE(DescribeReconnection(r, 0, "").line, std::string());
        r.Lost("", true, 10 * kSecond, 0.5);
        // With 1999 ms left the line still says 2 s, so the remainder is not cut down to 1. The
        // clock time in the detail is the text passed in by the caller.
        ReconnectionText text = DescribeReconnection(r, 10 * kSecond + 1, "12:00:12");
        QCOMPARE(text.line, std::string("Not connected. Next try in 2 s."));
        QCOMPARE(text.detail, std::string("The connection was lost.\nNext try at 12:00:12."));
        r.Attempt();
        QCOMPARE(DescribeReconnection(r, 0, "").line,
                 std::string("Connecting again to localhost..."));
        r.Attempted(CJabberSession::ConnectResult::AuthFailed, "Wrong password", 13 * kSecond, 0.5);
        text = DescribeReconnection(r, 13 * kSecond, "");
        QCOMPARE(text.line, std::string("Not connected. No more tries: log in again."));
        QVERIFY(text.detail.starts_with("Wrong password\n"));
    }
};

// No application object is created, which suffices because nothing here needs an event loop.
QTEST_APPLESS_MAIN(ReconnectorTest)
#include "ReconnectorTest.moc"
