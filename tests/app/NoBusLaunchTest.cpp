// Started without a session bus on a desktop (Xvfb), the program starts none: neither the
// secret store's library nor Qt asks dbus-launch for one, and nothing the program started
// is left running once it ends.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/prctl.h>
#include <csignal>

#include "tests/support/MarkedProcesses.h"
#include "tests/support/Xdotool.h"
#include "tests/support/XvfbDesktop.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class NoBusLaunchTest : public QObject {
    Q_OBJECT

    const QString markerValue = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray marker = "PAWPALIO_BUS_TEST=" + markerValue.toLatin1();

  private slots:
    void noBusIsStartedWithoutOne() {
        QTemporaryDir tmp;
        const QString bin = tmp.filePath("bin");
        const QString launched = tmp.filePath("launched");
        const QString runtime = tmp.filePath("runtime");
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(tmp.filePath("config/Kennelco")) &&
                QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // What both libraries run to start a bus; this one only notes that it was asked.
        QVERIFY(WriteFile(bin + "/dbus-launch",
                          "#!/bin/sh\necho \"$*\" >> '" + launched.toUtf8() + "'\nexit 1\n"));
        QVERIFY(QFile::setPermissions(bin + "/dbus-launch",
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // A remembered password to look up at the start (there is none, so the login dialog
        // opens and says where a password would be kept).
        QVERIFY(WriteFile(tmp.filePath("config/Kennelco/Kennelco Pawpalio.ini"),
                          "[Settings]\nRememberPassword=1\nConnectOnStartup=1\nUsername=alice\n"
                          "[Jabber%20servers]\nserver1=127.0.0.1:1\n"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        environment.insert("PATH", bin + ":" + environment.value("PATH"));
        environment.insert("PAWPALIO_BUS_TEST", markerValue);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        program.start(PAWPALIO_BINARY, {"--data-dir", PAWPALIO_DATA_DIR});
        QTRY_VERIFY_WITH_TIMEOUT(
            !WindowNamed("Pawpalio Login").isEmpty() || program.state() == QProcess::NotRunning,
            60000);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));

        QFile asked(launched);
        QVERIFY2(!asked.exists(),
                 qPrintable("dbus-launch was run: " +
                            (asked.open(QIODevice::ReadOnly) ? asked.readAll() : QByteArray())));
        QCOMPARE(MarkedProcesses(marker), QStringList());
    }
};

int main(int argc, char** argv) {
    return RunOnOwnDesktop<NoBusLaunchTest>(argc, argv);
}

#include "NoBusLaunchTest.moc"
