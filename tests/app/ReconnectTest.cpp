#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "app/ui/LoginDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

const char* const kNotConnected = "(not connected) - Pawpalio";

// Waits on the window's own dispatcher (the modal run's timer), as in the program.
constexpr int kFirstTryMs = 2500;

QString Tip(const CMainWindowDlg& window) {
    return window.ConnectionStatus()->toolTip();
}

}  // namespace

// Logging in again by itself, against a Prosody that is killed and started again.
class ReconnectTest : public QObject {
    Q_OBJECT

    ProsodyServer prosody;
    std::unique_ptr<TempConfigHome> home;
    QString server;

    bool LogIn(CMainWindowDlg& window, const std::string& user, const QString& password) {
        WhenModal<CLoginDlg>([&](CLoginDlg* dialog) {
            FillLogin(dialog, {server, QString::fromStdString(user), password, {}});
            Press(dialog, "okButton");
        });
        window.OnCommand(CMainWindowDlg::ID_LOGIN);
        return window.dispatcher().Session().IsConnected();
    }

    // The connection is lost: the title says so at once, the status line when the next try
    // comes.
    bool LosesTheServer(CMainWindowDlg& window) {
        prosody.kill();
        return QTest::qWaitFor(
            [&] {
                return window.windowTitle() == kNotConnected &&
                       window.ConnectionStatus()->isVisible() &&
                       Tip(window).contains("Next try at");
            },
            5000);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(prosody.start(), qPrintable(prosody.error()));
        QVERIFY(prosody.addUser("alice", "secret"));
        QVERIFY(prosody.addUser("bob", "secret"));
        QVERIFY(prosody.addUser("dora", "secret"));
        server = QStringLiteral("localhost:%1").arg(prosody.port());
        CJabberSession::SetWaitLimit(10000);
    }

    void init() {
        home = std::make_unique<TempConfigHome>();
        prosody.pinCertificate();
        if (!prosody.isRunning()) {
            QVERIFY(prosody.restart());
        }
    }

    void cleanup() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home.reset();
    }

    void comesBackAfterTheServerRestarts() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QVERIFY(LogIn(window, "alice", "secret"));
            RosterItem bob;
            bob.jid = prosody.jid("bob");
            window.dispatcher().OpenChat(bob);
            QVERIFY(LosesTheServer(window));
            QVERIFY(window.ConnectionStatus()->text().startsWith("Not connected. Next try in"));
            // The line stands below the buddy tree, which gives up the room for it.
            const QRect tree = window.RosterTree()->geometry();
            QVERIFY(tree.bottom() < window.ConnectionStatus()->geometry().top());
            QVERIFY(window.ConnectionStatus()->geometry().bottom() <
                    window.ConnectionStatus()->parentWidget()->height());
            QVERIFY(prosody.restart());
            QTRY_VERIFY_WITH_TIMEOUT(window.dispatcher().Session().IsConnected(),
                                     kFirstTryMs + 5000);
            QTRY_COMPARE(window.windowTitle(), QStringLiteral("alice@localhost - Pawpalio"));
            QVERIFY(window.ConnectionStatus()->isHidden());

            // The chat window carries on: a line typed now reaches the buddy.
            SlixmppBuddy buddy(prosody, "bob", "secret");
            QVERIFY(buddy.login());
            CChatWindowDlg* chat = window.ChatWindows().at(0);
            chat->inputLine->setPlainText("after the restart");
            QTest::keyClick(chat->inputLine, Qt::Key_Return);
            QVERIFY(buddy.waitFor([](const BuddyStanza& s) {
                return s.kind == "message" && s.body == "after the restart";
            }));
        });
        QVERIFY(prompts.shown.empty());  // nothing asked, nothing said in boxes
    }

    // "Reconnect now", below the tree and in the menu while a try waits, makes it at once.
    void reconnectNowDoesNotWait() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        QAction* entry = window.findChild<QAction*>("reconnectNowAction");
        QVERIFY(entry != nullptr);
        // As the menu opens.
        const auto offered = [&] {
            emit qobject_cast<QMenu*>(entry->parent())->aboutToShow();
            return entry->isEnabled();
        };
        RunMainWindow(window, [&] {
            QVERIFY(LogIn(window, "alice", "secret"));
            QVERIFY(window.ReconnectButton()->isHidden());
            QVERIFY(!offered());
            QVERIFY(LosesTheServer(window));
            // Once a try failed (the server is still away), the next one waits longer.
            QTRY_VERIFY_WITH_TIMEOUT(
                window.dispatcher().Reconnection().Tries() >= 2 &&
                    window.dispatcher().Reconnection().state() == Reconnector::State::Waiting,
                kFirstTryMs + 5000);
            QVERIFY(window.ReconnectButton()->isVisible());
            QVERIFY(offered());
            const QRect status = window.ConnectionStatus()->geometry();
            QVERIFY(window.ReconnectButton()->geometry().top() > status.bottom());
            QVERIFY(prosody.restart());
            QTest::mouseClick(window.ReconnectButton(), Qt::LeftButton);
            QVERIFY(window.dispatcher().Session().IsConnected());
            QTRY_VERIFY(window.ReconnectButton()->isHidden());
            QVERIFY(!offered());
        });
        QVERIFY(prompts.shown.empty());
    }

    // The password changed while the server was away: the try fails for good and says so.
    void aChangedPasswordEndsTheTries() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QVERIFY(LogIn(window, "dora", "secret"));
            QVERIFY(LosesTheServer(window));
            QVERIFY(prosody.changePassword("dora", "changed"));
            QVERIFY(prosody.restart());
            QTRY_COMPARE_WITH_TIMEOUT(window.dispatcher().Reconnection().state(),
                                      Reconnector::State::Stopped, kFirstTryMs + 5000);
            QCOMPARE(window.windowTitle(), QString::fromLatin1(kNotConnected));
            QCOMPARE(window.ConnectionStatus()->text(),
                     QStringLiteral("Not connected. No more tries: log in again."));
            QVERIFY(Tip(window).contains("Incorrect login or password"));
            QVERIFY(!window.dispatcher().Session().IsConnected());
            // A manual logout clears it.
            window.OnCommand(CMainWindowDlg::ID_LOGOUT);
            QVERIFY(window.ConnectionStatus()->isHidden());
        });
        QVERIFY(prompts.shown.empty());
    }

    // A second copy of the same installation (its settings, so its resource) logs in to
    // the account and takes the connection over: this one stops, instead of taking it back
    // for ever.
    void anotherLoginTakesTheConnectionOver() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QVERIFY(LogIn(window, "alice", "secret"));
            SlixmppBuddy other(prosody, "alice", "secret",
                               window.dispatcher().InstallationResource());
            QVERIFY(other.login());
            QTRY_COMPARE_WITH_TIMEOUT(window.dispatcher().Reconnection().state(),
                                      Reconnector::State::Stopped, 5000);
            QCOMPARE(window.windowTitle(), QString::fromLatin1(kNotConnected));
            QVERIFY(Tip(window).contains("somewhere else"));
            QVERIFY(Tip(window).contains("conflict"));
        });
        QVERIFY(prompts.shown.empty());
    }

    // A logout while a try waits for a server that never answers ends that wait at once.
    void aLogoutEndsAWaitingTry() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QVERIFY(LogIn(window, "alice", "secret"));
            prosody.kill();
            // Where the server was, now something that takes connections and says nothing.
            QTcpServer silent;
            QVERIFY(silent.listen(QHostAddress::LocalHost, quint16(prosody.port())));
            // The user's click comes while the try waits, as an event that wait lets through.
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (window.dispatcher().Reconnection().state() == Reconnector::State::Attempting) {
                    user.stop();
                    window.OnCommand(CMainWindowDlg::ID_LOGOUT);
                }
            });
            user.start(10);
            QTRY_VERIFY_WITH_TIMEOUT(!user.isActive(), kFirstTryMs + 5000);
            QTRY_COMPARE(window.dispatcher().Reconnection().state(), Reconnector::State::Off);
            QCOMPARE(window.dispatcher().Session().FailureReason(),
                     std::string("Cancelled before the server answered."));
            QVERIFY(window.ConnectionStatus()->isHidden());
            QVERIFY(!window.dispatcher().Session().IsConnected());
        });
        QVERIFY(prompts.shown.empty());
    }

    // Switched off in the preferences: a lost connection stays lost.
    void switchedOffStaysLoggedOut() {
        Registry().WriteInt("Settings", "ReconnectAutomatically", 0);
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QVERIFY(LogIn(window, "alice", "secret"));
            prosody.kill();
            QTRY_COMPARE(window.windowTitle(), QString::fromLatin1(kNotConnected));
            QCOMPARE(window.dispatcher().Reconnection().state(), Reconnector::State::Off);
            QVERIFY(window.ConnectionStatus()->isHidden());
        });
    }
};

QTEST_MAIN(ReconnectTest)
#include "ReconnectTest.moc"
