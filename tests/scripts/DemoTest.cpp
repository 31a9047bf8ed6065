// scripts/run --demo on a desktop of its own (Xvfb), driven as a user drives it: with the
// real pointer and keyboard through the X server (xdotool), reading what the script prints.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/prctl.h>
#include <csignal>

#include "tests/support/MarkedProcesses.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Xdotool.h"
#include "tests/support/XvfbDesktop.h"

namespace {

// Generous: the machine may be busy with other builds and tests.
const int kStartMs = 120000;
const int kStepMs = 60000;

}  // namespace

class DemoTest : public QObject {
    Q_OBJECT

    const QString markerValue = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray marker = "PAWPALIO_DEMO_TEST=" + markerValue.toLatin1();
    QTemporaryDir tmp;
    QTemporaryDir runtime;
    QProcess demo;
    QString output;

  private slots:
    void cleanup() {
        // After a failure nothing may stay behind for the next test.
        demo.terminate();
        demo.waitForFinished(10000);
        for (const QString& process : MarkedProcesses(marker)) {
            ::kill(process.section(' ', 0, 0).toInt(), SIGKILL);
        }
    }

    void lineTypedToTheBuddyIsAnsweredAndPlayedThenEverythingStops() {
        QVERIFY(tmp.isValid() && runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", tmp.path());
        environment.insert("XDG_RUNTIME_DIR", runtime.path());  // as a desktop session has
        environment.insert("PAWPALIO_BUILD_DIR", BUILD_DIR);
        environment.insert("PAWPALIO_DEMO_TEST", markerValue);
        demo.setProcessEnvironment(environment);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        // Should this test die, the script still gets to stop what it started.
        demo.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        connect(&demo, &QProcess::readyRead, this,
                [this] { output += QString::fromUtf8(demo.readAll()); });
        demo.start(SCRIPTS_RUN, {"--demo"});

        QTRY_VERIFY2_WITH_TIMEOUT(
            output.contains("type a line") || demo.state() == QProcess::NotRunning,
            qPrintable(output), kStartMs);
        QVERIFY2(demo.state() == QProcess::Running, qPrintable(output));
        const QRegularExpressionMatch dance =
            QRegularExpression(R"(package "dance.zip" mcid (\d+) emoticon (\d+))").match(output);
        QVERIFY2(dance.hasMatch(), qPrintable(output));

        // The buddy's greeting opens his chat window; the line goes into its input.
        QString chat;
        QTRY_VERIFY2_WITH_TIMEOUT(!(chat = WindowNamed("rex@localhost")).isEmpty(),
                                  qPrintable(output), kStepMs);
        QCOMPARE(Xdotool({"windowfocus", "--sync", chat}).exitCode, 0);
        QCOMPARE(Xdotool({"type", "--delay", "40", "Shall we dance?"}).exitCode, 0);
        QCOMPARE(Xdotool({"key", "Return"}).exitCode, 0);

        // The answer holds the trigger of "dance": the virtual AIBO plays its motion, LED
        // and sound, each found on the stick.
        const QRegularExpression played(
            QStringLiteral(R"(PLAY:MWCID:%1 \(emoticon %2\), (\d+) records:\n((?:  .*\n)+))")
                .arg(dance.captured(1),
                     QString("%1").arg(dance.captured(2).toInt(), 2, 10, QChar('0'))));
        QTRY_VERIFY2_WITH_TIMEOUT(played.match(output).hasMatch(), qPrintable(output), kStepMs);
        const QString records = played.match(output).captured(2);
        for (const char* kind : {"  MOTION ", "  LED ", "  AUDIO "}) {
            QVERIFY2(records.contains(kind), qPrintable(records));
        }
        QVERIFY2(!records.contains("MISSING"), qPrintable(records));
        // What the checks at the end look for is there while the demo runs.
        QVERIFY(!MarkedProcesses(marker).isEmpty());
        QVERIFY2(output.contains(tmp.path() + "/pawpalio-demo-"), qPrintable(output));

        // Pawpalio > Exit, from the keyboard, once the menu (a window of its own) is open.
        const QString main = WindowNamed("demo@localhost - Pawpalio");
        QVERIFY2(!main.isEmpty(), qPrintable(output));
        QCOMPARE(Xdotool({"windowfocus", "--sync", main}).exitCode, 0);
        QCOMPARE(Xdotool({"key", "alt+p"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Windows("--classname", "pawpalio").size() > 2, kStepMs);
        QCOMPARE(Xdotool({"key", "x"}).exitCode, 0);

        QTRY_VERIFY2_WITH_TIMEOUT(demo.state() == QProcess::NotRunning, qPrintable(output),
                                  kStepMs);
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QVERIFY2(demo.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains("watchdog off"), qPrintable(output));  // left the robot properly
        QCOMPARE(MarkedProcesses(marker), QStringList());
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

int main(int argc, char** argv) {
    return RunOnOwnDesktop<DemoTest>(argc, argv);
}

#include "DemoTest.moc"
