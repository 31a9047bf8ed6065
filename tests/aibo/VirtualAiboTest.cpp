/*
 * Checks the virtual robot at three levels: Execute called directly, CAiboLink talking to
 * VirtualAiboServer over a local socket, and the command-line tool run as a process of its own.
 * The direct tests compare exact bytes, since line ends and the ACK byte are part of the protocol.
 * The tests with the tool go by its exit code and error output, and by what the other end saw,
 * which is either the tool's own simulator or a TcpRobotPeer inside this process. Ports are picked
 * at run time, so no fixed port has to be free.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "aibo/AiboLink.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TcpRobotPeer.h"
#include "tools/pawpalio-aibo/VirtualAibo.h"
#include "tools/pawpalio-aibo/VirtualAiboServer.h"

namespace {

// A single char, so adding it to a QByteArray in the rows below appends exactly one byte.
const char ACK = VirtualAibo::ACK;

ProgramRun RunTool(const QStringList& args) {
    return RunProgram(PAWPALIO_AIBO_TOOL, args);
}

// `pawpalio-aibo sim` on a free port, stopped with SIGTERM at the end.
class SimProcess {
  public:
    // Blocks until the simulator has named its port, since port 0 leaves the choice to the system.
    // If it ends early or stays silent for 10 seconds, port() remains empty, which the caller has
    // to check.
    SimProcess() {
        process_.start(PAWPALIO_AIBO_TOOL, {"sim", "--port", "0"});
        const QRegularExpression listening("listening on 127\\.0\\.0\\.1 port (\\d+)");
        while (process_.waitForReadyRead(10000)) {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            const auto match = listening.match(output_);
            if (match.hasMatch()) {
                port_ = match.captured(1);
                return;
            }
        }
    }
    // Finds the process still running when a failed check left the test before stop(), or when
    // stop() gave up waiting.
    ~SimProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QString port() const { return port_; }
    // Everything it printed, once it has stopped (exit code, -2 when it crashed).
    int stop() {
        // On Unix this is SIGTERM. A result of 0 therefore shows that the tool caught the signal
        // and ended by itself; death by the signal would count as a crash and give -2.
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            return -1;
        }
        // The constructor stopped reading at the port line, so everything the simulator printed
        // for its clients is collected here.
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    QString output() const { return output_; }

  private:
    QProcess process_;
    QString output_;
    QString port_;
};

}  // namespace

class VirtualAiboTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row is one line sent to a robot whose program is already running. The answer begins
    // with the line's echo, ended by CR LF, even when an error follows.
    void answers_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("runningAfter");
        QTest::newRow("RUN") << "RUN" << QByteArray("RUN\r\n") << false << true;
        QTest::newRow("CR stripped") << "RUN\r" << QByteArray("RUN\r\n") << false << true;
        // The statements that stop the program but keep the connection add ACK after the echo;
        // HALT stops it too, but closes without ACK.
        QTest::newRow("!") << "!" << QByteArray("!\r\n") + ACK << false << false;
        QTest::newRow("!!!") << "!!!" << QByteArray("!!!\r\n") + ACK << false << false;
        QTest::newRow("EXIT") << "EXIT" << QByteArray("EXIT\r\n") + ACK << false << false;
        QTest::newRow("HALT") << "HALT" << QByteArray("HALT\r\n") << true << false;
        // Closing and stopping are separate results: this one drops the connection and leaves the
        // program running, while HALT and INIT:9 do both.
        QTest::newRow("@DISS") << "@DISS" << QByteArray("@DISS\r\n") << true << true;
        QTest::newRow("empty line") << "" << QByteArray("\r\n") << false << true;
        QTest::newRow("GET undefined")
            << "GET:x" << QByteArray("GET:x\r\nERROR: x is not defined\r\n") << false << true;
        QTest::newRow("SET bad value")
            << "SET:x:y" << QByteArray("SET:x:y\r\nERROR: y is neither a number nor a variable\r\n")
            << false << true;
        QTest::newRow("SET of the robot's own")
            << "SET:Clock:1"
            << QByteArray("SET:Clock:1\r\nERROR: Clock is kept by the robot itself\r\n") << false
            << true;
        QTest::newRow("GET a system variable")
            << "GET:Batt_Rest" << QByteArray("GET:Batt_Rest\r\n80\r\n") << false << true;
        // %d takes the variable's value and %% prints one percent sign, so a Batt_Rest of 80 gives
        // "80 %".
        QTest::newRow("PRINT") << "PRINT:\"%d %%\":Batt_Rest"
                               << QByteArray("PRINT:\"%d %%\":Batt_Rest\r\n80 %\r\n") << false
                               << true;
        QTest::newRow("VDUMP") << "VDUMP:AiboId" << QByteArray("VDUMP:AiboId\r\nAiboId = 1\r\n")
                               << false << true;
        QTest::newRow("unknown statement")
            << "FLY" << QByteArray("FLY\r\nERROR: unknown statement FLY\r\n") << false << true;
        QTest::newRow("a program's statement")
            << "RETURN" << QByteArray("RETURN\r\nERROR: RETURN belongs in a program\r\n") << false
            << true;
        QTest::newRow("1.x") << "MOVE:HEAD:ABS:0:0:0:500"
                             << QByteArray(
                                    "MOVE:HEAD:ABS:0:0:0:500\r\nERROR: MOVE is R-CODE 1.x "
                                    "(ERS-110/111); the ERS-7 does not know it\r\n")
                             << false << true;
        QTest::newRow("SYNC with nothing waiting")
            << "SYNC" << QByteArray("SYNC\r\n") << false << true;
        QTest::newRow("INIT:9") << "INIT:9" << QByteArray("INIT:9\r\n") << true << false;
    }
    void answers() {
        QFETCH(QString, line);
        QFETCH(QByteArray, answer);
        QFETCH(bool, closes);
        QFETCH(bool, runningAfter);
        // A new robot for each row, so a variable set or a program stopped by one row can't change
        // the next.
        VirtualAibo aibo(nullptr);
        VirtualAibo::Console console;
        aibo.Connected(console);
        // Without a running program, the rows that expect it to be stopped afterwards would prove
        // nothing.
        aibo.Execute(console, "RUN");
        const VirtualAibo::Answer got = aibo.Execute(console, line.toStdString());
        QCOMPARE(QByteArray::fromStdString(got.bytes), answer);
        QCOMPARE(got.close, closes);
        QCOMPARE(aibo.IsProgramRunning(), runningAfter);
    }

    void keepsVariablesAndTellsWhatItWouldDo() {
        std::vector<std::string> printed;
        VirtualAibo aibo([&](const std::string& line) { printed.push_back(line); });
        VirtualAibo::Console console;
        const QByteArray banner = QByteArray::fromStdString(aibo.Connected(console));
        QVERIFY(banner.startsWith("\r\n" + QByteArray(44, '=') + "\r\n"));
        QVERIFY(banner.contains("\r\nstatement 24 * 32768 = 786432 (used 0.0%)\r\n"));
        QVERIFY(banner.endsWith(QByteArray("<READY>\r\n") + ACK));
        // Connecting alone starts no program, so the emoticon is only reported as waiting; the
        // same kind of SET after RUN is enacted.
        aibo.Execute(console, "SET:__cmrcode_emoticonToPlay:04");
        QCOMPARE(printed.back(), std::string("emoticon 04 waits: no program is running"));
        aibo.Execute(console, "RUN");
        aibo.Execute(console, "SET:__cmrcode_emoticonToPlay:07");
        QCOMPARE(printed.back(), std::string("enact emoticon 07"));
        // The value is kept as a number: "07" is stored as 7, printed with two digits when
        // enacted, and read back by GET as plain 7.
        QCOMPARE(aibo.Variable("__cmrcode_emoticonToPlay"), std::optional<int>(7));
        // A variable's name as the value copies what it holds now, here 7.
        aibo.Execute(console, "SET:copy:__cmrcode_emoticonToPlay");
        QCOMPARE(aibo.Execute(console, "GET:copy").bytes, std::string("GET:copy\r\n7\r\n"));
        aibo.Execute(console, "SET:__cmrcode_connectionWatchdog:0");
        QCOMPARE(printed.back(),
                 std::string("watchdog off: the PC leaves, back to a resting posture"));
        // The escape sequence would clear a terminal, so the robot must print its first byte as
        // text. The echoed statement is second to last because one more line is printed after it.
        aibo.Execute(console, "X\x1b[2J");
        QCOMPARE(printed[printed.size() - 2], std::string("> X<0x1b>[2J"));  // shown harmless
    }

    void linkEnactsOnTheVirtualAibo() {
        // Declared before the robot, whose callback writes into it, so that it is destroyed after
        // the robot.
        std::vector<std::string> printed;
        VirtualAibo aibo([&](const std::string& line) { printed.push_back(line); });
        VirtualAiboServer server(aibo);
        QVERIFY(server.Listen(QHostAddress::LocalHost, 0));
        {
            // The inner block ends this link's life while the robot lives on. The watchdog goes to
            // 1 on connecting and must be back at 0 once the link is gone.
            CAiboLink link(server.Port());
            link.SetChannel(LinkChannel::WiFi);
            link.SetAddress("127.0.0.1");
            link.ApplySettings();
            QCOMPARE(link.GetState(), LinkState::Connected);
            QCOMPARE(aibo.Variable("__cmrcode_connectionWatchdog"), std::optional<int>(1));
            QCOMPARE(link.PlayEmoticon(7), 0);
            QCOMPARE(aibo.Variable("__cmrcode_emoticonToPlay"), std::optional<int>(7));
            QVERIFY(std::find(printed.begin(), printed.end(), "enact emoticon 07") !=
                    printed.end());
        }
        QCOMPARE(aibo.Variable("__cmrcode_connectionWatchdog"), std::optional<int>(0));

        // A second link on the same server shows that it takes a new client after the first has
        // left.
        CAiboLink link(server.Port());
        QCOMPARE(link.Connect("127.0.0.1", server.Port()), ConnectResult::Connected);
        QCOMPARE(link.Halt(), 0);
        // The close arrives through the event loop, so the state is polled instead of read once.
        QTRY_COMPARE(link.GetState(), LinkState::Disconnected);  // the robot shut down
        QVERIFY(!aibo.IsProgramRunning());
    }

    void toolPlaysAndHaltsOverWiFi() {
        SimProcess sim;
        QVERIFY(!sim.port().isEmpty());
        const ProgramRun play =
            RunTool({"play", "7", "--address", "127.0.0.1", "--port", sim.port(), "--log"});
        QCOMPARE(play.exitCode, 0);
        // The log goes to the error output and shows the ACK byte as <0x06>. RUN must come
        // straight after the robot's greeting.
        QVERIFY2(play.errText().contains("<READY>\r\n<0x06>RUN\r\n"), qPrintable(play.errText()));
        QVERIFY(
            play.errText().contains("SET:__cmrcode_emoticonToPlay:07\r\n"
                                    "SET:__cmrcode_connectionWatchdog:0\r\n"));
        const ProgramRun halt = RunTool({"halt", "--address", "127.0.0.1", "--port", sim.port()});
        QCOMPARE(halt.exitCode, 0);
        // Has to come before output() is read, which is complete only after stopping.
        QCOMPARE(sim.stop(), 0);
        const QString printed = sim.output();
        const QStringList expected = {"> RUN",
                                      "> SET:__cmrcode_connectionWatchdog:1",
                                      "> SET:__cmrcode_emoticonToPlay:07",
                                      "enact emoticon 07",
                                      "> SET:__cmrcode_connectionWatchdog:0",
                                      "> !",
                                      "> HALT",
                                      "HALT: the program stops"};
        // Each search starts where the previous line was found, so the order is checked while
        // other output may lie in between.
        qsizetype at = 0;
        for (const QString& line : expected) {
            at = printed.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + " missing in:\n" + printed));
        }
    }

    void toolResults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Nothing listens on this port, so connecting is refused at once. The same refusal gives 2
        // for play and 3 for halt.
        const QString closed = QString::number(TcpRobotPeer::unusedPort());
        QTest::newRow("play, refused")
            << QStringList{"play", "3", "--address", "127.0.0.1", "--port", closed} << 2;
        QTest::newRow("halt, refused")
            << QStringList{"halt", "--address", "127.0.0.1", "--port", closed} << 3;
        QTest::newRow("no command") << QStringList{} << 64;
        QTest::newRow("play without number") << QStringList{"play", "--sound"} << 64;
        QTest::newRow("play both ways")
            << QStringList{"play", "1", "--sound", "--address", "a"} << 64;
        // The highest TCP port is 65535, so this counts as a wrong argument (64), not as a failed
        // connection.
        QTest::newRow("bad port") << QStringList{"halt", "--address", "a", "--port", "70000"} << 64;
        QTest::newRow("no data dir")
            << QStringList{"play", "1", "--sound", "--data-dir", "/no/such/dir"} << 66;
        QTest::newRow("help") << QStringList{"--help"} << 0;
    }
    void toolResults() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QCOMPARE(RunTool(args).exitCode, exitCode);
    }

    void toolPlaysSounds() {
        const ProgramRun shipped =
            RunTool({"play", "0", "--sound", "--data-dir", PAWPALIO_DATA_DIR});
        QCOMPARE(shipped.exitCode, 0);
        QCOMPARE(shipped.errText(), QString());
        QTemporaryDir empty;
        // The file number is one above the emoticon's: 68 asks for ID69. The folder exists but
        // lacks the file, which is reported and still ends with 0, whereas a missing folder gives
        // 66.
        const ProgramRun missing = RunTool({"play", "68", "--sound", "--data-dir", empty.path()});
        QCOMPARE(missing.exitCode, 0);
        QVERIFY(missing.errText().contains("no sound file sounds/AU_AiboSound_ID69.wav"));
    }

    void toolGivesUpOnCtrlCWhileTheRobotIsSilent() {
        TcpRobotPeer robot;
        // With an empty greeting the robot accepts the connection and says nothing, which keeps
        // the tool waiting until the signal comes.
        robot.setGreeting({});
        QProcess tool;
        tool.start(PAWPALIO_AIBO_TOOL, {"play", "5", "--address", "127.0.0.1", "--port",
                                        QString::number(robot.port())});
        QVERIFY(QTest::qWaitFor([&] { return robot.connections() == 1; }, 10000));
        ::kill(static_cast<pid_t>(tool.processId()), SIGINT);
        QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10000));
        // Shows that the tool handled SIGINT itself; a process killed by the signal would report
        // CrashExit.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 2);
        QCoreApplication::processEvents();  // a connection made before the end is accepted now
        QCOMPARE(robot.connections(), 1);
        // The tool must send nothing before the robot has greeted it.
        QCOMPARE(robot.received(), QByteArray());
    }

    void toolFailsWhenTheRobotClosesBeforeAcknowledging() {
        TcpRobotPeer robot;
        // The robot drops the connection on the emoticon's line, after the greeting went well.
        // Play then ends with 3, not the 2 of a connection that never got that far.
        robot.closeOn("SET:__cmrcode_emoticonToPlay:05");
        QProcess tool;
        tool.start(PAWPALIO_AIBO_TOOL, {"play", "5", "--address", "127.0.0.1", "--port",
                                        QString::number(robot.port())});
        QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(tool.exitCode(), 3);
        QVERIFY(tool.readAllStandardError().contains("The robot closed the connection."));
        // More than one would mean that the tool had connected again after the loss.
        QCOMPARE(robot.connections(), 1);
    }
};

// Runs the slots under a QCoreApplication, which gives the sockets and processes their event loop
// without needing a display.
QTEST_GUILESS_MAIN(VirtualAiboTest)
#include "VirtualAiboTest.moc"
