// The resource of an installation on a real server: chosen at the first login, asked for
// again after a restart, and another installation's copy of the program (the real program,
// with settings of its own) logged in to the same account takes the connection from
// neither.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <csignal>

#include "app/Dispatcher.h"
#include "tests/support/Befriending.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/SessionState.h"

namespace {

// The resource of the address the server bound for the dispatcher's login.
QString BoundResource() {
    const std::string& bound = State().ownFullJid;
    return QString::fromStdString(bound.substr(bound.find('/') + 1));
}

}  // namespace

class InstallationResourceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    XmppTestServer& xmpp = *serverOwner_;
    TempConfigHome home;

    std::string ServerText() const { return xmpp.host() + ":" + std::to_string(xmpp.port()); }

    XmppSession::ConnectResult LogIn(Dispatcher& dispatcher) {
        ServerHistory history;
        return dispatcher.LogIn({ServerText(), "alice", "secret"}, history);
    }

    // The program run with settings of its own (as pawpalio-settings writes them) that log
    // it in to alice's account at its start.
    bool StartOtherCopy(QProcess& program, const QTemporaryDir& dir) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        environment.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        environment.insert("XDG_DATA_HOME", dir.filePath("data"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess settings;
        settings.setProcessEnvironment(environment);
        settings.start(PAWPALIO_SETTINGS_TOOL,
                       {"--server", QString::fromStdString(ServerText()), "--user", "alice",
                        "--pin", QString::fromStdString(xmpp.fingerprint()), "--aibo-address",
                        "127.0.0.1", "--aibo-port", "1"});
        settings.write("secret\n");
        settings.closeWriteChannel();
        if (!settings.waitForFinished(30000) || settings.exitCode() != 0) {
            return false;
        }
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        program.start(PAWPALIO_BINARY, {"--data-dir", PAWPALIO_DATA_DIR});
        return program.waitForStarted(10000);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        QVERIFY(xmpp.addUser("alice", "secret") && xmpp.addUser("bob", "secret"));
        xmpp.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
    }

    void eachInstallationKeepsItsOwn() {
        SlixmppBuddy bob(xmpp, "bob", "secret");
        QVERIFY(bob.login());
        QString resource;
        {
            Dispatcher dispatcher;
            QCOMPARE(LogIn(dispatcher), XmppSession::ConnectResult::Ok);
            resource = BoundResource();
            QVERIFY2(QRegularExpression("^pawpalio-[a-z0-9]{4}$").match(resource).hasMatch(),
                     qPrintable(resource));
            Befriend(Linked(dispatcher.Session()), xmpp.jid("alice"), bob, "Bob", "Friends");
            dispatcher.Logout();
        }
        // A restart: the same installation asks for the same resource.
        Dispatcher dispatcher;
        QCOMPARE(LogIn(dispatcher), XmppSession::ConnectResult::Ok);
        QCOMPARE(BoundResource(), resource);
        const QString alice = QString::fromStdString(xmpp.jid("alice"));
        QVERIFY(bob.waitFor([&](const BuddyStanza& s) {
            return s.kind == "presence" && s.from == alice + "/" + resource && s.type.isEmpty();
        }));

        bob.clearReceived();  // the first login's farewell among them

        // Another installation on the same account comes online beside it.
        QTemporaryDir other;
        QProcess program;
        const std::unique_ptr<QProcess, void (*)(QProcess*)> ending(&program, [](QProcess* p) {
            p->kill();
            p->waitForFinished(10000);
        });
        QVERIFY(StartOtherCopy(program, other));
        std::optional<BuddyStanza> second = bob.waitFor(
            [&](const BuddyStanza& s) {
                return s.kind == "presence" && s.from.startsWith(alice + "/pawpalio-") &&
                       s.from != alice + "/" + resource && s.type.isEmpty();
            },
            30000);
        QVERIFY(second);
        const QString secondResource = second->from.mid(alice.size() + 1);
        // Kept once its login succeeded, which its presence may have told first.
        const auto kept = [&] {
            return QSettings(other.filePath("config/Kennelco/Kennelco Pawpalio.ini"),
                             QSettings::IniFormat)
                .value("Settings/Resource")
                .toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(kept(), secondResource, 10000);

        // Neither takes the connection from the other: a while later both are still there.
        QTest::qWait(3000);
        dispatcher.Tick();
        QVERIFY(dispatcher.Session().IsConnected());
        QCOMPARE(dispatcher.Reconnection().state(), Reconnector::State::Online);
        QCOMPARE(program.state(), QProcess::Running);
        for (const BuddyStanza& s : bob.received()) {
            QVERIFY2(!(s.kind == "presence" && s.from.startsWith(alice) && s.type == "unavailable"),
                     qPrintable(s.xml));
        }
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        dispatcher.Logout();
    }
};

QTEST_GUILESS_MAIN(InstallationResourceTest)
#include "InstallationResourceTest.moc"
