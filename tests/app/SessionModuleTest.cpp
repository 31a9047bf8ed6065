// The program as built: its session comes from a module opened at the first login, which
// brings the network libraries; a start without a login loads none of them, and a program
// whose module is missing stays up, offline, and says why.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/ProsodyServer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/module/SessionModule.h"

namespace {

// What the process has mapped of the libraries that only a session needs.
QStringList NetworkLibraries(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly)) {
        return {"(maps unreadable)"};
    }
    const QString text = QString::fromLatin1(maps.readAll());
    for (const char* name : {"pawpalio-session.so", "libloudmouth-1", "libgnutls", "libcrypto"}) {
        if (text.contains(QLatin1String(name))) {
            found << name;
        }
    }
    return found;
}

bool SawPresenceFrom(const XmppTestServer& server) {
    for (const QString& stanza : server.receivedStanzas()) {
        if (stanza.startsWith(QLatin1String("<presence"))) {
            return true;
        }
    }
    return false;
}

}  // namespace

class SessionModuleTest : public QObject {
    Q_OBJECT

    ProsodyServer prosody;
    QTemporaryDir data;
    std::unique_ptr<TempConfigHome> home;
    QProcess program;

    // The settings of a login at start-up to the test server, as scripts/run --demo writes.
    void RememberLogin() {
        QProcess tool;
        tool.start(PAWPALIO_SETTINGS_TOOL,
                   {"--server", QStringLiteral("localhost:%1").arg(prosody.port()), "--user", "rex",
                    "--pin", QString::fromStdString(prosody.fingerprint()), "--aibo-address",
                    "127.0.0.1", "--aibo-port", "9"});
        tool.write("woof\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
    }

    void Start(const QString& binary) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(binary, {"--data-dir", data.path()});
        QVERIFY(program.waitForStarted());
    }

  private slots:
    void initTestCase() {
        QVERIFY2(prosody.start(), qPrintable(prosody.error()));
        QVERIFY(prosody.addUser("rex", "woof"));
    }

    void init() { home = std::make_unique<TempConfigHome>(); }

    void cleanup() {
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished();
        }
        home.reset();
    }

    void startWithoutLoginLoadsNoNetworkLibrary() {
        Start(PAWPALIO_BINARY);
        // The window is up and the first ticks (the package scan) have run.
        QTest::qWait(1500);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(NetworkLibraries(program.processId()), QStringList());
    }

    void loginAtStartOpensTheModule() {
        RememberLogin();
        Start(PAWPALIO_BINARY);
        QTRY_VERIFY_WITH_TIMEOUT(SawPresenceFrom(prosody), 20000);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(NetworkLibraries(program.processId()),
                 QStringList({"pawpalio-session.so", "libloudmouth-1", "libgnutls", "libcrypto"}));
    }

    // The program alone, without the module beside it: it stays up and says what is missing.
    void withoutItsModuleTheProgramStaysOffline() {
        QTemporaryDir bin;
        const QString copy = bin.filePath("pawpalio");
        QVERIFY(QFile::copy(PAWPALIO_BINARY, copy));
        RememberLogin();
        const int before = prosody.acceptedConnections();
        Start(copy);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += program.readAllStandardError()).contains("cannot go online"), 10000);
        QVERIFY2(said.contains("pawpalio-session.so"), said.constData());
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(prosody.acceptedConnections(), before);
    }

    // A module file that cannot be opened, or that is no session module: a session that
    // cannot go online and names the file.
    void unloadableModuleGivesASessionThatSaysWhy_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/pawpalio-session.so");
        QTest::newRow("not a library") << QStringLiteral(PAWPALIO_SOURCE_FILE);
        QTest::newRow("another library") << QStringLiteral("libm.so.6");
    }

    void unloadableModuleGivesASessionThatSaysWhy() {
        QFETCH(QString, path);
        const std::unique_ptr<XmppSession> session = NewSessionFrom(path.toStdString());
        QCOMPARE(session->Connect("localhost", prosody.port(), "rex", "woof"),
                 int(XmppSession::ConnectNoSession));
        QVERIFY(!session->IsConnected());
        const QString reason = QString::fromStdString(session->FailureReason());
        QVERIFY2(reason.contains(path.section('/', -1)), qPrintable(reason));
        std::string errorText;
        QCOMPARE(session->RegisterAccount("localhost", prosody.port(), "dog", "woof", errorText),
                 int(XmppSession::RegisterOpenFailed));
    }
};

QTEST_GUILESS_MAIN(SessionModuleTest)
#include "SessionModuleTest.moc"
