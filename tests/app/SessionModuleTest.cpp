// The program as built: the launcher opens the program's library, and the program opens the
// session's module, with the network libraries, at the first login; a start without a
// login loads none of them. A library that is missing is said in a message box: the
// program's own at start (by the launcher), the network's at the login (by the program,
// which stays up, offline).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/ProgramRun.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/XvfbDesktop.h"
#include "xmpp/module/SessionModule.h"

namespace {

// What the process has mapped of the libraries that only a session needs.
QStringList NetworkLibraries(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {"(maps unreadable)"};
    }
    const QString text = QString::fromLatin1(maps.readAll());
    QStringList found;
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

// A top-level window of that very title on the desktop.
bool WindowShown(const QString& title) {
    const ProgramRun run = RunProgram("xwininfo", {"-root", "-tree"});
    return run.outText().contains('"' + title + "\": ");
}

}  // namespace

class SessionModuleTest : public QObject {
    Q_OBJECT

    ProsodyServer prosody;
    XvfbDesktop desktop;
    QTemporaryDir data;
    QTemporaryDir broken;  // what LD_LIBRARY_PATH finds first: libraries that cannot load
    std::unique_ptr<TempConfigHome> home;
    QProcess program;
    QByteArray said;  // the program's standard error so far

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

    // On the test's desktop, or offscreen; with a library that cannot load in the way.
    void Start(bool onDesktop, const QString& brokenLibrary = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", onDesktop ? "xcb" : "offscreen");
        if (!brokenLibrary.isEmpty()) {
            QFile empty(broken.filePath(brokenLibrary));
            QVERIFY(empty.open(QIODevice::WriteOnly));
            env.insert("LD_LIBRARY_PATH", broken.path());
        }
        program.setProcessEnvironment(env);
        program.start(PAWPALIO_BINARY, {"--data-dir", data.path()});
        QVERIFY(program.waitForStarted());
    }

    bool Said(const char* text) {
        said += program.readAllStandardError();
        return said.contains(text);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(desktop.start(), desktop.error().c_str());
        QVERIFY2(prosody.start(), qPrintable(prosody.error()));
        QVERIFY(prosody.addUser("rex", "woof"));
    }

    void init() {
        home = std::make_unique<TempConfigHome>();
        said.clear();
    }

    void cleanup() {
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished();
        }
        QDir(broken.path()).removeRecursively();
        QDir().mkpath(broken.path());
        home.reset();
    }

    void startWithoutLoginLoadsNoNetworkLibrary() {
        Start(false);
        // The window is up and the first ticks (the package scan) have run.
        QTest::qWait(1500);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(NetworkLibraries(program.processId()), QStringList());
    }

    void loginAtStartOpensTheModule() {
        RememberLogin();
        Start(false);
        QTRY_VERIFY_WITH_TIMEOUT(SawPresenceFrom(prosody), 20000);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(NetworkLibraries(program.processId()),
                 QStringList({"pawpalio-session.so", "libloudmouth-1", "libgnutls", "libcrypto"}));
    }

    // Loudmouth cannot be loaded: the login says so in its message box, the program stays.
    void missingNetworkLibraryLeavesTheProgramOffline() {
        RememberLogin();
        const int before = prosody.acceptedConnections();
        Start(true, "libloudmouth-1.so.0");
        QTRY_VERIFY_WITH_TIMEOUT(Said("cannot go online"), 10000);
        QVERIFY2(said.contains("libloudmouth-1.so.0"), said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(WindowShown("Pawpalio"), 10000);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(prosody.acceptedConnections(), before);
    }

    // libarchive cannot be loaded: the program cannot start, and the launcher says why.
    void missingProgramLibraryIsToldInAMessageBox() {
        Start(true, "libarchive.so.13");
        QTRY_VERIFY_WITH_TIMEOUT(Said("cannot start"), 10000);
        QVERIFY2(said.contains("libarchive.so.13"), said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(WindowShown("Pawpalio"), 10000);
        QVERIFY(!WindowShown("(not connected) - Pawpalio"));
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
    }

    // Without a display the launcher only writes it, and ends.
    void missingProgramLibraryWithoutDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        QFile empty(broken.filePath("libidn2.so.0"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        env.insert("LD_LIBRARY_PATH", broken.path());
        const ProgramRun run = RunProgram(PAWPALIO_BINARY, {"--help"}, env, 10000);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText().contains("libidn2.so.0"), run.err.constData());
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
                 XmppSession::ConnectResult::NoSession);
        QVERIFY(!session->IsConnected());
        const QString reason = QString::fromStdString(session->FailureReason());
        QVERIFY2(reason.contains(path.section('/', -1)), qPrintable(reason));
        std::string errorText;
        QCOMPARE(session->RegisterAccount("localhost", prosody.port(), "dog", "woof", errorText),
                 XmppSession::RegisterResult::OpenFailed);
    }
};

QTEST_GUILESS_MAIN(SessionModuleTest)
#include "SessionModuleTest.moc"
