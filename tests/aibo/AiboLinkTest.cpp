/*
 * Connects a CAiboLink over loopback TCP to a TcpRobotPeer that plays the robot, then compares the
 * bytes the peer received, the link's state and failure text, and its log. Except in
 * RobotOnThread, the peer lives in the test's own thread, so the link's blocking calls have to run
 * events while they wait or the peer could not answer. For the same reason a timer started before
 * such a call fires in the middle of it, which is how tests make the robot leave, or a second call
 * arrive, during a wait. Expected byte streams are built from Connected(), the opening of a
 * successful connection.
 */
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

#include "aibo/AiboLink.h"
#include "platform/NestedWait.h"
#include "tests/support/TcpRobotPeer.h"

namespace {

// Held without a line end, because the two directions differ: the link ends a line with LF, while
// the peer's echo in the log ends with CR LF.
const QByteArray WATCHDOG_ON = "SET:__cmrcode_connectionWatchdog:1";
const QByteArray WATCHDOG_OFF = "SET:__cmrcode_connectionWatchdog:0";
// Log text exactly as the link writes it, CR LF included, so that copies can be joined and
// compared with a whole log.
const char* const BUSY = "* * * Trying to send data while busy\r\n";
const char* const DISCONNECTED = "* * * Trying to send data while disconnected\r\n";

// Wi-Fi to the peer, connected through ApplySettings.
void ConnectWiFi(CAiboLink& link) {
    // The setters only store values; ApplySettings() puts them into effect and, for Wi-Fi, returns
    // after the connection attempt has ended. Callers can therefore check the state at once. The
    // port is not a setting: it comes from the link's constructor.
    link.SetChannel(LinkChannel::WiFi);
    link.SetAddress("127.0.0.1");
    link.ApplySettings();
}

// All that the peer has received once a connection has succeeded. Tests append later commands to
// it and compare the whole stream, so an extra or misplaced command shows up too.
QByteArray Connected() {
    return "RUN\n" + WATCHDOG_ON + "\n";
}

// A robot on a thread of its own, so that it answers while the test's thread is blocked.
// It answers the watchdog-off command after delayMs (never when delayMs < 0), every other
// line at once.
class RobotOnThread : public QThread {
  public:
    // start() stands in the body, after every member has been initialised, because run() may use
    // the mutex and port_ straight away.
    explicit RobotOnThread(int delayMs) : delayMs_(delayMs) { start(); }
    // quit() ends the loop in run(), and wait() holds destruction back until the thread is done,
    // since its lambdas still use the members.
    ~RobotOnThread() override {
        quit();
        wait();
    }
    // Blocks until run() has published the port. The predicate also covers a notification sent
    // before the wait began, which would otherwise be missed and leave the caller waiting.
    quint16 port() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return port_ != 0; });
        return port_;
    }

  protected:
    void run() override {
        // Created here and not as a member, so that its sockets belong to this thread and are
        // served by the exec() below. A member would belong to the thread that constructs the
        // object.
        TcpRobotPeer robot;
        robot.setResponder([&](const QByteArray& line) {
            if (line != WATCHDOG_OFF) {
                return line + "\r\n";
            }
            // With 300 the answer leaves about 300 ms after the command arrived; with -1 no timer
            // starts and the link hears nothing. Passing &robot as context ties the timer to the
            // peer's lifetime.
            if (delayMs_ >= 0) {
                QTimer::singleShot(delayMs_, &robot, [&] { robot.sendToAll("late answer\r\n"); });
            }
            // An empty reply means that the peer sends nothing now.
            return QByteArray();
        });
        {
            // The inner block gives the mutex back before exec(). Held across exec(), it would
            // keep port() blocked for as long as the thread runs.
            std::lock_guard lock(mutex_);
            port_ = robot.port();
        }
        ready_.notify_all();
        exec();
    }

  private:
    const int delayMs_;
    std::mutex mutex_;
    std::condition_variable ready_;
    // 0 means that the peer is not listening yet; guarded by mutex_.
    quint16 port_ = 0;
};

// The application-ending flag for one scope.
struct EndingScope {
    EndingScope() { SetApplicationEnding(true); }
    // Runs on an early return as well, as when a QCOMPARE fails, so that a failed test does not
    // leave the flag set for the following ones.
    ~EndingScope() { SetApplicationEnding(false); }
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies rows for the slot of
// the same name, which then runs once per row with a new peer and a new link.
class AiboLinkTest : public QObject {
    Q_OBJECT

  private slots:
    void connectRunsTheProgramThenSetsTheWatchdog() {
        TcpRobotPeer robot;
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        QCOMPARE(link.GetState(), LinkState::Connected);
        QCOMPARE(robot.received(), Connected());  // LF only, no CR
        const auto& lines = robot.lines();
        QCOMPARE(lines.size(), 2);
        // The link has to pause at least 500 ms between the answer to RUN and the watchdog
        // command. If RUN was answered at 1000 ms, the second line may not arrive before 1500 ms.
        QVERIFY(lines[1].receivedMs - lines[0].answeredMs >= 500);
        QVERIFY(QString::fromStdString(link.CommLog()).contains("<READY>\r\n"));
    }

    void emoticonCommands_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("command");
        // Numbers are padded to at least two digits and not cut: 7 becomes 07, and 123 stays as it
        // is.
        QTest::newRow("two digits") << 7 << QByteArray("SET:__cmrcode_emoticonToPlay:07");
        QTest::newRow("zero") << 0 << QByteArray("SET:__cmrcode_emoticonToPlay:00");
        QTest::newRow("three digits") << 123 << QByteArray("SET:__cmrcode_emoticonToPlay:123");
    }
    void emoticonCommands() {
        QFETCH(int, number);
        QFETCH(QByteArray, command);
        TcpRobotPeer robot;
        // The peer picks its own port, so it has to exist before the link that is told about it.
        CAiboLink link(robot.port());
        ConnectWiFi(link);
        QCOMPARE(link.PlayEmoticon(number), 0);
        // The command follows the connection's two lines directly: a link that is already
        // connected does not send RUN or the watchdog again.
        QCOMPARE(robot.received(), Connected() + command + "\n");
        QCOMPARE(link.GetState(), LinkState::Connected);
    }

    void emoticonReconnectsAfterTheRobotLeft() {
        TcpRobotPeer robot;
        CAiboLink link(robot.port());
        ConnectWiFi(link);
        robot.closeAll();
        // The link learns of the closing through events, so the test lets them run until the state
        // changes. Without this the emoticon could start while the link still believes it is
        // connected.
        QTRY_COMPARE(link.GetState(), LinkState::Disconnected);
        QCOMPARE(link.PlayEmoticon(1), 0);
        // Counts connections since the peer was created: the one from ConnectWiFi() and the one
        // PlayEmoticon() made by itself.
        QCOMPARE(robot.connections(), 2);
        QCOMPARE(robot.received(), Connected() + Connected() + "SET:__cmrcode_emoticonToPlay:01\n");
        QCOMPARE(link.PlayEmoticon(2), 0);  // connected now: only the command
        QCOMPARE(robot.connections(), 2);
        QVERIFY(robot.received().endsWith("01\nSET:__cmrcode_emoticonToPlay:02\n"));
    }

    void haltPutsStopAndShutdownOnTheWire() {
        TcpRobotPeer robot;
        CAiboLink link(robot.port());
        ConnectWiFi(link);
        QCOMPARE(link.Halt(), 0);
        // Halt() puts three lines on the wire: the exclamation mark, HALT, and an empty one from
        // the second LF.
        QCOMPARE(robot.received(), Connected() + "!\nHALT\n\n");
    }

    void leavingSendsTheWatchdogOffFirst_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("connections");
        QTest::newRow("destroyed") << "destroy" << 1;
        QTest::newRow("Sound applied") << "sound" << 1;
        // Applying Wi-Fi again with the same address does not keep the open connection. It is left
        // properly and a second one is made, hence 2.
        QTest::newRow("Wi-Fi applied again") << "wifi" << 2;
    }
    void leavingSendsTheWatchdogOffFirst() {
        QFETCH(QString, how);
        QFETCH(int, connections);
        TcpRobotPeer robot;
        auto link = std::make_unique<CAiboLink>(robot.port());
        ConnectWiFi(*link);
        // Common to all three ways of leaving. Only the Wi-Fi row adds to it, and the order
        // matters: the old connection's watchdog goes off before the new RUN.
        QByteArray expected = Connected() + WATCHDOG_OFF + "\n";
        if (how == "destroy") {
            // No events run between here and the comparisons, so the bytes must have reached the
            // peer before the destructor returns.
            link.reset();
        } else if (how == "sound") {
            link->SetChannel(LinkChannel::Sound);
            link->ApplySettings();
            QCOMPARE(link->GetState(), LinkState::Disconnected);
            QVERIFY(!link->HasSocket());
        } else {
            link->ApplySettings();
            QCOMPARE(link->GetState(), LinkState::Connected);
            expected += Connected();
        }
        QCOMPARE(robot.connections(), connections);
        QCOMPARE(robot.received(), expected);
    }

    void refusedConnectionLeavesNoSocket() {
        CAiboLink link;
        // Nobody listens on this port, so the attempt ends before there is a greeting to wait for,
        // and the log stays empty.
        QCOMPARE(link.Connect("127.0.0.1", TcpRobotPeer::unusedPort()), ConnectResult::Failed);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(!link.HasSocket());
        QCOMPARE(link.CommLog(), std::string());  // nothing was sent
    }

    // The link waits for the greeting while events run, and not for ever.
    void robotThatNeverGreets_data() {
        QTest::addColumn<bool>("robotCloses");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closes") << true << "The robot closed the connection.";
        QTest::newRow("stays silent") << false << "The robot did not answer within 300 ms.";
    }
    void robotThatNeverGreets() {
        QFETCH(bool, robotCloses);
        QFETCH(QString, reason);
        TcpRobotPeer robot;
        // An empty greeting makes a peer that accepts the connection and says nothing, which keeps
        // the link in its first wait.
        robot.setGreeting({});
        CAiboLink link;
        // The first limit is for the greeting, and its 300 ms come back in the reason text of the
        // silent row.
        link.SetWaitLimits(300, 0);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // A tick every 20 ms gives about 7 by the time the robot closes at 150 ms, and about 15 by
        // the limit at 300 ms. Asking for 5 proves that events ran and leaves room for a slow
        // machine.
        ticker.start(20);
        std::string stateWhileWaiting;
        // 150 ms lies inside the 300 ms limit, so the state is read while Connect() is still
        // waiting, and in the closing row the robot leaves before the limit could end the wait.
        QTimer::singleShot(150, [&] {
            stateWhileWaiting = CAiboLink::GetStateText(link.GetState());
            if (robotCloses) {
                robot.closeAll();
            }
        });
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Failed);
        QCOMPARE(stateWhileWaiting, std::string("Connecting..."));
        QVERIFY(ticks >= 5);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(!link.HasSocket());
        QCOMPARE(QString::fromStdString(link.GetFailureText()), reason);
        // The status is the state's text, a space and the reason for the last failure.
        QCOMPARE(QString::fromStdString(link.GetStatusText()), "Disconnected. " + reason);
        QCOMPARE(robot.received(), QByteArray());  // no watchdog command to a silent peer
    }

    // A command the robot never answers ends the connection at the limit, without the
    // watchdog command; what comes after finds the link disconnected at once.
    void unacknowledgedCommand_data() {
        QTest::addColumn<QByteArray>("unanswered");
        QTest::addColumn<int>("playResult");
        QTest::addColumn<QByteArray>("received");
        // RUN unanswered: each emoticon tries the connection anew.
        QTest::newRow("RUN") << QByteArray("RUN") << 2 << QByteArray("RUN\nRUN\n");
        QTest::newRow("emoticon") << QByteArray("SET:__cmrcode_emoticonToPlay:04") << 3
                                  << Connected() + "SET:__cmrcode_emoticonToPlay:04\n";
    }
    // In the RUN row ApplySettings() sends RUN, waits 200 ms and drops the connection;
    // PlayEmoticon(4) connects again, meets the same silence and returns 2 without sending its
    // command. In the emoticon row the connection succeeds, the command goes out, and its missing
    // answer gives 3.
    void unacknowledgedCommand() {
        QFETCH(QByteArray, unanswered);
        QFETCH(int, playResult);
        QFETCH(QByteArray, received);
        TcpRobotPeer robot;
        robot.setResponder([&](const QByteArray& line) {
            return line == unanswered ? QByteArray() : line + "\r\n";
        });
        CAiboLink link(robot.port());
        // The second limit is for the answer to a command. The 0 for the greeting does not make
        // connecting fail: the emoticon row gets through it.
        link.SetWaitLimits(0, 200);
        ConnectWiFi(link);
        QCOMPARE(link.PlayEmoticon(4), playResult);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(!link.HasSocket());
        QCOMPARE(link.GetFailureText(),
                 std::string("The robot did not acknowledge within 200 ms."));
        QCOMPARE(link.Halt(), 3);  // nothing goes into a dead socket
        // Compared after Halt(), so it also proves that Halt() wrote nothing and that no
        // watchdog-off command followed the timeout.
        QCOMPARE(robot.received(), received);
    }

    // Sound chosen while the link still waits for a silent robot is applied within the
    // acknowledgement limit of the watchdog-off command, not never.
    void soundChosenWhileConnectingIsApplied() {
        TcpRobotPeer robot;
        robot.setGreeting({});
        CAiboLink link(robot.port());
        // With a minute allowed for the greeting, the choice of Sound is what has to end the wait.
        link.SetWaitLimits(60000, 200);
        link.SetChannel(LinkChannel::WiFi);
        link.SetAddress("127.0.0.1");
        // Fires inside the outer ApplySettings(), so the same link's ApplySettings() is entered a
        // second time before the first call has returned.
        QTimer::singleShot(50, [&] {
            link.SetChannel(LinkChannel::Sound);
            link.ApplySettings();
        });
        link.ApplySettings();
        // Checked after the outer call has finished too: it must not put back the Wi-Fi channel it
        // started with.
        QCOMPARE(link.GetChannel(), LinkChannel::Sound);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(!link.HasSocket());
    }

    // A peer that streams without end: the log keeps its newest text only, and reading
    // keeps up with the stream.
    void streamingPeerKeepsTheLogBounded() {
        TcpRobotPeer robot;
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        // A printable byte takes one character in the log, so the log's size can be compared
        // directly with the limit.
        const QByteArray block(256 * 1024, 'z');
        for (int i = 0; i < 32; ++i) {  // 8 MiB
            robot.sendToAll(block);
        }
        robot.sendToAll("END OF STREAM\r\n");
        // The marker is sent last, so finding it at the end of the log means that the whole stream
        // has been read.
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromStdString(link.CommLog()).endsWith("END OF STREAM\r\n"), 20000);
        QCOMPARE(link.CommLog().size(), COMM_LOG_LIMIT);
        // The log once began with the greeting; finding z at its front shows that the oldest text
        // was dropped and not the newest.
        QCOMPARE(link.CommLog().substr(0, 16), std::string(16, 'z'));
        QCOMPARE(link.SendCommand("GET:x"), 0);  // still answering
    }

    void quitEndsTheWaitAndStillReachesTheMainLoop() {
        TcpRobotPeer robot;
        robot.setGreeting({});
        CAiboLink link(robot.port());
        int result = -1;
        // Connect() is started from a timer so that it runs inside exec(). The quit 100 ms later
        // then hits the link's wait, which must end and also pass the quit on to the outer loop.
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(100, [] { QCoreApplication::quit(); });
            result = link.Connect("127.0.0.1", robot.port());
        });
        QCoreApplication::exec();  // returns only if the quit got through
        // Puts the flag back for the tests that follow, whatever the quit left in it.
        SetApplicationEnding(false);
        QCOMPARE(result, ConnectResult::Failed);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
    }

    // When the program ends (the main window closed), nothing else may run any more, but
    // the watchdog-off command still gets its answer, for a short while.
    void endingWaitsBrieflyForTheWatchdogAnswer_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("answered");
        QTest::newRow("late answer") << 300 << true;
        QTest::newRow("no answer") << -1 << false;
    }
    void endingWaitsBrieflyForTheWatchdogAnswer() {
        QFETCH(int, delayMs);
        QFETCH(bool, answered);
        // While the program is ending, the link waits without running events, so a peer in this
        // thread could never answer.
        RobotOnThread robot(delayMs);
        CAiboLink link;
        // The third limit is the wait for an answer while the program ends. An answer after 300 ms
        // fits into its 1000 ms; with -1 the wait runs out, and Disconnect() returns 0 all the
        // same.
        link.SetWaitLimits(0, 0, 1000);
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        {
            // The flag is set only after connecting, so that just the disconnect runs under the
            // ending rules.
            EndingScope ending;
            QCOMPARE(link.Disconnect(), 0);
        }
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(!link.HasSocket());
        QCOMPARE(link.CommLog().find("late answer") != std::string::npos, answered);
        // This robot does not echo the watchdog-off command, so nothing but the late answer can
        // have ended the wait early.
        QVERIFY(link.CommLog().find(WATCHDOG_OFF.toStdString() + "\r\n") == std::string::npos);
    }

    void robotClosingMidCommand_data() {
        QTest::addColumn<QByteArray>("closeOn");
        QTest::addColumn<int>("connectResult");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("during RUN")
            << QByteArray("RUN") << ConnectResult::RunFailed << QByteArray("RUN\n");
        QTest::newRow("during the watchdog")
            << WATCHDOG_ON << ConnectResult::WatchdogFailed << Connected();
    }
    void robotClosingMidCommand() {
        QFETCH(QByteArray, closeOn);
        QFETCH(int, connectResult);
        QFETCH(QByteArray, received);
        TcpRobotPeer robot;
        // The peer closes when it receives this line. The line still counts as received, which is
        // why each row's expected bytes include it.
        robot.closeOn(closeOn);
        CAiboLink link;
        // The result names the step that failed, RUN or the watchdog, while the failure text is
        // the same for both.
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), connectResult);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QCOMPARE(link.GetFailureText(), std::string("The robot closed the connection."));
        QCOMPARE(robot.received(), received);
        QCOMPARE(link.SendCommand("X"), 3);
    }

    // Every name here is refused by the resolver library itself: nothing leaves the machine.
    void unreachableAddressFails_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        const QString unresolvable = "The name could not be resolved.";
        QTest::newRow("no such host") << "no such robot" << unresolvable;
        QTest::newRow("not an address") << "999.1.2.3:x" << unresolvable;
        // 9 characters and 43 more make 52, one above the 51 that the link keeps of an address.
        QTest::newRow("52 characters") << "bad name " + QString(43, 'x') << unresolvable;
        QTest::newRow("refused") << "127.0.0.1"
                                 << "The connection was refused.";
    }
    void unreachableAddressFails() {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        // The unused port matters to the last row alone, where the address is good and the
        // connection itself has to be refused.
        CAiboLink link(TcpRobotPeer::unusedPort());
        link.SetChannel(LinkChannel::WiFi);
        link.SetAddress(address.toStdString());
        link.ApplySettings();
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QCOMPARE(QString::fromStdString(link.GetStatusText()), "Disconnected. " + reason);
        // The emoticon tries to connect once more, fails in the same way and returns 2.
        QCOMPARE(link.PlayEmoticon(4), 2);
        QVERIFY(!link.HasSocket());
    }

    void receivedBytesAreLoggedAsText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        // The length is given because the array would otherwise end at the zero byte and be empty.
        QTest::newRow("zero and ff") << QByteArray("\x00\xff", 2) << "<0x00><0xff>";
        QTest::newRow("text, CR, LF") << QByteArray("Ok ~\r\n") << "Ok ~\r\n";
        // Of the control bytes in these rows, only CR and LF pass through as they are. The tilde,
        // 0x7e, is still text; 0x7f and above are written in hex.
        QTest::newRow("tab, DEL, ACK, high")
            << QByteArray("\t\x7f\x06\x80") << "<0x09><0x7f><0x06><0x80>";
    }
    void receivedBytesAreLoggedAsText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(RenderReceivedBytes(
                     bytes.constData(), static_cast<std::size_t>(bytes.size()))),
                 logged);
    }

    void everyByteOfALongReplyReachesTheLog() {
        QByteArray all;
        for (int round = 0; round < 8; ++round) {  // 2048 bytes: more than one block
            for (int b = 0; b < 256; ++b) {
                all += static_cast<char>(b);
            }
        }
        TcpRobotPeer robot;
        // Any bytes will do as a greeting: the link does not look for particular text before it
        // sends RUN.
        robot.setGreeting(all);
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        const std::string expected = RenderReceivedBytes(all.constData(), all.size());
        // Only the front of the log is compared, since the robot's echoes follow the greeting.
        QCOMPARE(link.CommLog().substr(0, expected.size()), expected);
    }

    // The first piece of a greeting is the robot's answer; later pieces and echoes, split or
    // merged by the network, take the place of later answers and all reach the log.
    void replyInPiecesCountsOnceAndIsLoggedWhole() {
        TcpRobotPeer robot;
        robot.setGreeting({});
        // The two halves come 100 ms apart, so they reach the link as separate reads. The first
        // one already counts as the greeting and lets RUN go out.
        QTimer::singleShot(100, [&] { robot.sendToAll("<REA"); });
        QTimer::singleShot(200, [&] { robot.sendToAll("DY>\r\n"); });
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        QCOMPARE(robot.received(), Connected());
        const std::string watchdogEcho = WATCHDOG_ON.toStdString() + "\r\n";
        // If the second half is taken as the answer to RUN, each later echo stands in for the next
        // answer, and the watchdog's own echo may arrive after Connect() has returned.
        QTRY_VERIFY(link.CommLog().find(watchdogEcho) != std::string::npos);
        // Searched one by one, because an echo may fall between the halves of the greeting.
        for (const char* piece : {"<REA", "DY>\r\n", "RUN\r\n"}) {
            QVERIFY2(link.CommLog().find(piece) != std::string::npos, piece);
        }
    }

    void commandWhileAnotherWaitsIsSentAndOneReplyEndsBoth() {
        TcpRobotPeer robot;
        // The peer stays silent on the first command, so the echo of the second is the one reply
        // that can end the two waits.
        robot.setResponder(
            [](const QByteArray& line) { return line == "first" ? QByteArray() : line + "\r\n"; });
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        int nested = -1;
        // Runs inside the wait of the outer SendCommand() below, 50 ms after it began.
        QTimer::singleShot(50, [&] { nested = link.SendCommand("second"); });
        QCOMPARE(link.SendCommand("first"), 0);
        QCOMPARE(nested, 0);
        QCOMPARE(link.GetState(), LinkState::Connected);
        QCOMPARE(robot.received(), Connected() + "first\nsecond\n");
        const std::string log = link.CommLog();
        // An equal first and last position means at most one busy line. Both would also be npos if
        // there were none, so the next check rules that out.
        QCOMPARE(log.find(BUSY), log.rfind(BUSY));
        QVERIFY(log.find(BUSY) != std::string::npos);
    }

    // An emoticon that arrives while the link connects goes out after RUN and the watchdog.
    void emoticonDuringConnectFollowsIt_data() {
        QTest::addColumn<bool>("robotAnswers");
        QTest::addColumn<int>("emoticonResult");
        QTest::addColumn<int>("connectResult");
        QTest::newRow("robot greets") << true << 0 << ConnectResult::Connected;
        QTest::newRow("robot leaves") << false << 2 << ConnectResult::Failed;
    }
    void emoticonDuringConnectFollowsIt() {
        QFETCH(bool, robotAnswers);
        QFETCH(int, emoticonResult);
        QFETCH(int, connectResult);
        TcpRobotPeer robot;
        robot.setGreeting({});
        // ConnectWiFi() is refused on this port, which leaves the Wi-Fi channel chosen but
        // unconnected. The later Connect() names the peer's port itself.
        CAiboLink link(TcpRobotPeer::unusedPort());
        ConnectWiFi(link);  // the Wi-Fi channel, left disconnected
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        int nested = -1;
        // At 50 ms the link is connecting and the robot speaks or leaves only at 150 ms, so
        // PlayEmoticon() has to wait for the outcome. It returns 2 if the connection fails.
        QTimer::singleShot(50, [&] { nested = link.PlayEmoticon(3); });
        QTimer::singleShot(150, [&] {
            if (robotAnswers) {
                robot.sendToAll(TcpRobotPeer::defaultGreeting());
            } else {
                robot.closeAll();
            }
        });
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), connectResult);
        QCOMPARE(nested, emoticonResult);
        // The emoticon is held back until connecting is over; a command sent during it would have
        // logged the busy line.
        QVERIFY(link.CommLog().find(BUSY) == std::string::npos);
        if (robotAnswers) {
            QCOMPARE(robot.received(), Connected() + "SET:__cmrcode_emoticonToPlay:03\n");
            QCOMPARE(link.GetState(), LinkState::Connected);
        } else {
            QCOMPARE(robot.received(), QByteArray());
        }
    }

    void sendingWhileDisconnectedWritesNothing() {
        CAiboLink link;
        // An empty command is turned away with 1 before the connection is looked at, and logs
        // nothing.
        QCOMPARE(link.SendCommand(""), 1);
        QCOMPARE(link.SendCommand("RUN"), 3);
        QCOMPARE(link.Halt(), 3);
        // Two lines for three calls: one from RUN and one from Halt(), which gives up at its first
        // failed send.
        QCOMPARE(link.CommLog(), std::string(DISCONNECTED) + DISCONNECTED);
    }

    void settingsTakeEffectOnApply() {
        CAiboLink link;
        QCOMPARE(link.GetChannel(), LinkChannel::Sound);
        const std::string longName(60, 'a');
        link.SetModel(AiboModel::Ers220);
        // 0 is neither Sound nor WiFi and is stored as given; PlayEmoticon() then returns 1.
        link.SetChannel(0);
        link.SetAddress(longName);
        // The getters show the applied values, so the new address is not visible yet.
        QCOMPARE(link.GetAddress(), std::string());
        link.ApplySettings();
        QCOMPARE(link.GetModel(), AiboModel::Ers220);
        QCOMPARE(link.GetChannel(), 0);
        // An address is cut to its first 51 characters: of these 60, the last 9 are lost.
        QCOMPARE(link.GetAddress(), longName.substr(0, 51));
        QCOMPARE(link.PlayEmoticon(1), 1);  // no channel: nothing happens
        QCOMPARE(link.GetState(), LinkState::Disconnected);
    }

    void stateTexts_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Disconnected.";
        QTest::newRow("1") << 1 << "Connecting...";
        QTest::newRow("2") << 2 << "Connected.";
        QTest::newRow("3") << 3 << "Awaiting command acknowledge...";
        QTest::newRow("4") << 4 << "Transfer in progress...";
        // 5 and -1 lie just outside the known states 0 to 4 and share one fallback text.
        QTest::newRow("5") << 5 << "* * * Error - Unknown state * * *";
        QTest::newRow("-1") << -1 << "* * * Error - Unknown state * * *";
    }
    void stateTexts() {
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(CAiboLink::GetStateText(state)), text);
    }
};

// A QCoreApplication is enough for sockets and timers and needs no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AiboLinkTest)
#include "AiboLinkTest.moc"
