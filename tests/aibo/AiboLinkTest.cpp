#include <QTest>
#include <QTimer>

#include "aibo/AiboLink.h"
#include "platform/NestedWait.h"
#include "tests/support/TcpRobotPeer.h"

namespace {

const QByteArray WATCHDOG_ON = "SET:__cmrcode_connectionWatchdog:1";
const QByteArray WATCHDOG_OFF = "SET:__cmrcode_connectionWatchdog:0";
const char* const BUSY = "* * * Trying to send data while busy\r\n";
const char* const DISCONNECTED = "* * * Trying to send data while disconnected\r\n";

// Wi-Fi to the peer, connected through ApplySettings.
void ConnectWiFi(CAiboLink& link) {
    link.SetChannel(LinkChannel::WiFi);
    link.SetAddress("127.0.0.1");
    link.ApplySettings();
}

QByteArray Connected() {
    return "RUN\n" + WATCHDOG_ON + "\n";
}

}  // namespace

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
        QVERIFY(lines[1].receivedMs - lines[0].answeredMs >= 500);
        QVERIFY(QString::fromStdString(link.CommLog()).contains("<READY>\r\n"));
    }

    void emoticonCommands_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("two digits") << 7 << QByteArray("SET:__cmrcode_emoticonToPlay:07");
        QTest::newRow("zero") << 0 << QByteArray("SET:__cmrcode_emoticonToPlay:00");
        QTest::newRow("three digits") << 123 << QByteArray("SET:__cmrcode_emoticonToPlay:123");
    }
    void emoticonCommands() {
        QFETCH(int, number);
        QFETCH(QByteArray, command);
        TcpRobotPeer robot;
        CAiboLink link(robot.port());
        ConnectWiFi(link);
        QCOMPARE(link.PlayEmoticon(number), 0);
        QCOMPARE(robot.received(), Connected() + command + "\n");
        QCOMPARE(link.GetState(), LinkState::Connected);
    }

    void emoticonReconnectsAfterTheRobotLeft() {
        TcpRobotPeer robot;
        CAiboLink link(robot.port());
        ConnectWiFi(link);
        robot.closeAll();
        QTRY_COMPARE(link.GetState(), LinkState::Disconnected);
        QCOMPARE(link.PlayEmoticon(1), 0);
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
        QCOMPARE(robot.received(), Connected() + "!\nHALT\n\n");
    }

    void leavingSendsTheWatchdogOffFirst_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("connections");
        QTest::newRow("destroyed") << "destroy" << 1;
        QTest::newRow("Sound applied") << "sound" << 1;
        QTest::newRow("Wi-Fi applied again") << "wifi" << 2;
    }
    void leavingSendsTheWatchdogOffFirst() {
        QFETCH(QString, how);
        QFETCH(int, connections);
        TcpRobotPeer robot;
        auto link = std::make_unique<CAiboLink>(robot.port());
        ConnectWiFi(*link);
        QByteArray expected = Connected() + WATCHDOG_OFF + "\n";
        if (how == "destroy") {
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
        QCOMPARE(link.Connect("127.0.0.1", TcpRobotPeer::unusedPort()), ConnectResult::Failed);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(!link.HasSocket());
        QCOMPARE(link.CommLog(), std::string());  // nothing was sent
    }

    void silentRobotStaysConnectingWhileEventsRun() {
        TcpRobotPeer robot;
        robot.setGreeting({});
        CAiboLink link;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        std::string stateWhileWaiting;
        QTimer::singleShot(300, [&] {
            stateWhileWaiting = CAiboLink::GetStateText(link.GetState());
            robot.closeAll();
        });
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Failed);
        QCOMPARE(stateWhileWaiting, std::string("Connecting..."));
        QVERIFY(ticks >= 5);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(!link.HasSocket());
    }

    void quitEndsTheWaitAndStillReachesTheMainLoop() {
        TcpRobotPeer robot;
        robot.setGreeting({});
        CAiboLink link(robot.port());
        int result = -1;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(100, [] { QCoreApplication::quit(); });
            result = link.Connect("127.0.0.1", robot.port());
        });
        QCoreApplication::exec();  // returns only if the quit got through
        SetApplicationEnding(false);
        QCOMPARE(result, ConnectResult::Failed);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
    }

    void robotClosingMidCommand_data() {
        QTest::addColumn<QByteArray>("closeOn");
        QTest::addColumn<int>("connectResult");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("during RUN")
            << QByteArray("RUN") << ConnectResult::Failed << QByteArray("RUN\n");
        QTest::newRow("during the watchdog")
            << WATCHDOG_ON << ConnectResult::Connected << Connected();
    }
    void robotClosingMidCommand() {
        QFETCH(QByteArray, closeOn);
        QFETCH(int, connectResult);
        QFETCH(QByteArray, received);
        TcpRobotPeer robot;
        robot.closeOn(closeOn);
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), connectResult);
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QCOMPARE(robot.received(), received);
        QCOMPARE(link.SendCommand("X"), 3);
    }

    void unreachableAddressFails_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("no such host") << "no-such-robot.invalid";
        QTest::newRow("not an address") << "999.1.2.3:x";
        QTest::newRow("52 characters") << QString(52, 'x');
    }
    void unreachableAddressFails() {
        QFETCH(QString, address);
        CAiboLink link(TcpRobotPeer::unusedPort());
        link.SetChannel(LinkChannel::WiFi);
        link.SetAddress(address.toStdString());
        link.ApplySettings();
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        QCOMPARE(link.PlayEmoticon(4), 2);
        QVERIFY(!link.HasSocket());
    }

    void receivedBytesAreLoggedAsText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::newRow("zero and ff") << QByteArray("\x00\xff", 2) << "<0x00><0xff>";
        QTest::newRow("text, CR, LF") << QByteArray("Ok ~\r\n") << "Ok ~\r\n";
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
        robot.setGreeting(all);
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        const std::string expected = RenderReceivedBytes(all.constData(), all.size());
        QCOMPARE(link.CommLog().substr(0, expected.size()), expected);
    }

    // The first piece of a greeting is the robot's answer; later pieces and echoes, split or
    // merged by the network, take the place of later answers and all reach the log.
    void replyInPiecesCountsOnceAndIsLoggedWhole() {
        TcpRobotPeer robot;
        robot.setGreeting({});
        QTimer::singleShot(100, [&] { robot.sendToAll("<REA"); });
        QTimer::singleShot(200, [&] { robot.sendToAll("DY>\r\n"); });
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        QCOMPARE(robot.received(), Connected());
        const std::string watchdogEcho = WATCHDOG_ON.toStdString() + "\r\n";
        QTRY_VERIFY(link.CommLog().find(watchdogEcho) != std::string::npos);
        for (const char* piece : {"<REA", "DY>\r\n", "RUN\r\n"}) {
            QVERIFY2(link.CommLog().find(piece) != std::string::npos, piece);
        }
    }

    void commandWhileAnotherWaitsIsSentAndOneReplyEndsBoth() {
        TcpRobotPeer robot;
        robot.setResponder(
            [](const QByteArray& line) { return line == "first" ? QByteArray() : line + "\r\n"; });
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", robot.port()), ConnectResult::Connected);
        int nested = -1;
        QTimer::singleShot(50, [&] { nested = link.SendCommand("second"); });
        QCOMPARE(link.SendCommand("first"), 0);
        QCOMPARE(nested, 0);
        QCOMPARE(link.GetState(), LinkState::Connected);
        QCOMPARE(robot.received(), Connected() + "first\nsecond\n");
        const std::string log = link.CommLog();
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
        CAiboLink link(TcpRobotPeer::unusedPort());
        ConnectWiFi(link);  // the Wi-Fi channel, left disconnected
        QCOMPARE(link.GetState(), LinkState::Disconnected);
        int nested = -1;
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
        QCOMPARE(link.SendCommand(""), 1);
        QCOMPARE(link.SendCommand("RUN"), 3);
        QCOMPARE(link.Halt(), 3);
        QCOMPARE(link.CommLog(), std::string(DISCONNECTED) + DISCONNECTED);
    }

    void settingsTakeEffectOnApply() {
        CAiboLink link;
        QCOMPARE(link.GetChannel(), LinkChannel::Sound);
        const std::string longName(60, 'a');
        link.SetModel(AiboModel::Ers220);
        link.SetChannel(0);
        link.SetAddress(longName);
        QCOMPARE(link.GetAddress(), std::string());
        link.ApplySettings();
        QCOMPARE(link.GetModel(), AiboModel::Ers220);
        QCOMPARE(link.GetChannel(), 0);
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
        QTest::newRow("5") << 5 << "* * * Error - Unknown state * * *";
        QTest::newRow("-1") << -1 << "* * * Error - Unknown state * * *";
    }
    void stateTexts() {
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(CAiboLink::GetStateText(state)), text);
    }
};

QTEST_GUILESS_MAIN(AiboLinkTest)
#include "AiboLinkTest.moc"
