/*
 * Drives the main window through login, account creation, login at startup, lost connections and
 * closing, against a local XMPP test server. A test first sets a handler for each dialog it
 * expects and then issues the menu command, because the command runs the dialog modally and the
 * handler must act from inside it. ScriptedPrompts answers the message boxes and records them, and
 * the checks compare these records with the window title, the session and the stored settings. The
 * server is shared by the whole class, while the configuration is made anew for each test and data
 * row.
 */
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "BuildSettings.h"
#include "app/MessageTexts.h"
#include "app/ui/CreateAccountDlg.h"
#include "app/ui/LoginDlg.h"
#include "platform/WindowPlacement.h"
#include "platform/ui/DialogControls.h"
#include "roster/Jid.h"
#include "settings/SettingsStore.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TcpPeers.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/CertificatePins.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionState.h"

namespace {

QStringList Items(QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->itemText(i);
    }
    return out;
}

// The combo box is tried first, because the server is a list in the login dialog and a plain line
// in the account dialog. The name must belong to one of the two kinds: findChild gives null for
// anything else, and the result is used unchecked.
QString Text(QWidget* dialog, const char* name) {
    if (auto* combo = dialog->findChild<QComboBox*>(name)) {
        return combo->currentText();
    }
    return dialog->findChild<QLineEdit*>(name)->text();
}

// What a login dialog shows: server, user name, password and the two boxes.
QString Shown(QWidget* d) {
    // The parts are joined by single spaces, so an empty password shows as two spaces in a row:
    // "alice" with no password and both boxes off ends in "alice  - -". The expected strings in
    // the tests count on this.
    return Text(d, "serverCombo") + " " + Text(d, "usernameEdit") + " " + Text(d, "passwordEdit") +
           " " + (d->findChild<QCheckBox*>("rememberCheckBox")->isChecked() ? "remember" : "-") +
           " " +
           (d->findChild<QCheckBox*>("connectOnStartupCheckBox")->isChecked() ? "startup" : "-");
}

// Logs in through the menu command and the login dialog, as a user would. The dialog that
// opens again after a failed login is cancelled; `reopened` gets what it showed.
void LogIn(CMainWindowDlg& window, const LoginInput& input, QString* reopened = nullptr) {
    // A QPointer turns null when its timer is destroyed, so the delete at the end is right whether
    // the second handler has run and its timer is gone or it is still waiting.
    QPointer<QTimer> again;
    WhenModal<CLoginDlg>([&](CLoginDlg* d) {
        FillLogin(d, input);
        Press(d, "okButton");
        // Set after OK has been pressed, so this handler waits for the dialog that a failed login
        // brings back and not for the one just answered.
        again = WhenModal<CLoginDlg>([reopened](CLoginDlg* r) {
            if (reopened != nullptr) {
                *reopened = Shown(r);
            }
            Press(r, "cancelButton");
        });
    });
    window.OnCommand(CMainWindowDlg::ID_LOGIN);
    // After a successful login no second dialog comes. A handler left waiting would cancel the
    // next login dialog the test opens, and would write through `reopened` when that may no longer
    // exist.
    delete again;
}

std::string Title(const QWidget& w) {
    return w.windowTitle().toStdString();
}

const char* const kNotConnected = "(not connected) - Pawpalio";

}  // namespace

// The server and its accounts outlive the single tests; the configuration, and with it pins,
// history and stored login, does not. A test may therefore rely on "alice" and "bob", but must set
// up its own pin and settings.
class LoginTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    // Bound to the object serverOwner_ holds, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    XmppTestServer& xmpp = *serverOwner_;
    std::unique_ptr<TempConfigHome> home;
    QString server;  // "localhost:PORT"

    // Makes the server's certificate a known one, so that a login asks nothing about it. The pin
    // goes with the configuration home, so each test that wants a quiet login calls this itself,
    // and tests about the certificate question leave it out.
    void Pin() { xmpp.pinCertificate(); }

  private slots:
    void initTestCase() {
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        // Registered once for the whole class. The tests that run after a restart of the server
        // log in with the same two accounts.
        QVERIFY(xmpp.addUser("alice", "secret"));
        QVERIFY(xmpp.addUser("bob", "secret"));
        // Put together only after the start, when the port of this run is known.
        server = QStringLiteral("localhost:%1").arg(xmpp.port());
    }

    void init() {
        home = std::make_unique<TempConfigHome>();
        // The limit is static and some tests change it for a silent server, so it is set back
        // before each test. The value is in milliseconds.
        CJabberSession::SetWaitLimit(10000);
        // One test kills the server on purpose. Should it still be down, it is started here, so
        // that one failure does not spread to the tests that follow.
        if (!xmpp.isRunning()) {
            QVERIFY(xmpp.restart());
        }
    }

    // Without this the assignment in init() would build the new home while the old one still
    // existed, and destroy the old one last.
    void cleanup() { home.reset(); }

    void createAccountThenLogIn() {
        ScriptedPrompts prompts;
        // The check on the text is folded into the answer: a question that lacks the fingerprint
        // or the bare host name in quotes gets No, the account is not created, and the checks
        // below fail.
        prompts.onNextShow([&](const Prompts::Message& m) {
            // The certificate is self-signed: the user is asked, with the fingerprint.
            const bool shown =
                m.text.find(ShowFingerprint(xmpp.fingerprint())) != std::string::npos &&
                m.text.find("'localhost'") != std::string::npos;
            return shown ? Prompts::Answer::Yes : Prompts::Answer::No;
        });
        CMainWindowDlg window;
        QStringList offered;
        QString accountServer;
        bool serverEditable = false;
        QString afterCreation;
        RunMainWindow(window, [&] {
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                offered << Text(d, "serverCombo") << Items(d->findChild<QComboBox*>("serverCombo"));
                // The server as typed in the login dialog, put right in the account's.
                d->findChild<QComboBox*>("serverCombo")->setEditText("localhost");
                // The inner handler must be in place before the button is pressed, since the press
                // runs the account dialog and comes back only when that has closed.
                WhenModal<CCreateAccountDlg>([&](CCreateAccountDlg* a) {
                    accountServer = Text(a, "serverEdit");
                    serverEditable = a->findChild<QLineEdit*>("serverEdit")->isEnabled();
                    a->findChild<QLineEdit*>("serverEdit")->setText(server);
                    a->findChild<QLineEdit*>("usernameEdit")->setText("carol");
                    a->findChild<QLineEdit*>("passwordEdit")->setText("pw-carol");
                    Press(a, "okButton");
                });
                Press(d, "createAccountButton");
                // Read after the account dialog has closed: the login dialog now holds the
                // corrected server and the new account, and OK logs in with them without further
                // typing.
                afterCreation = Text(d, "serverCombo") + " " + Text(d, "usernameEdit") + "/" +
                                Text(d, "passwordEdit");
                Press(d, "okButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
            // A failing check inside a lambda leaves only the lambda, not the test. That is why
            // the handlers mostly note values in variables and the comparisons follow after
            // RunMainWindow.
            QCOMPARE(Title(window), std::string("carol@localhost - Pawpalio"));
            QVERIFY(window.dispatcher().Session().IsConnected());
        });
        QCOMPARE(offered, QStringList{DEFAULT_SERVER});  // first login: the default, no list
        QCOMPARE(accountServer, QStringLiteral("localhost"));
        QVERIFY(serverEditable);
        QCOMPARE(afterCreation, server + " carol/pw-carol");
        // The certificate question comes first, then the success message. The login that follows
        // adds none, so the certificate accepted for the new account is not asked about again.
        QCOMPARE(prompts.shown.size(), std::size_t(2));
        QCOMPARE(prompts.shown[1].text, std::string("Account created successfully."));
        QVERIFY(prompts.shown[1].caption.empty());
        QCOMPARE(window.dispatcher().OwnJid(), std::string("carol@localhost"));
        // The history keeps the port, the account does not.
        QCOMPARE(SettingsStore::ReadServerHistory()[0], server.toStdString());
        QCOMPARE(SettingsStore::LoadSettings().Username, std::string("carol"));
        // A depth of zero means that each wait cursor set was also taken back; the count above
        // zero shows that there was one at all.
        QCOMPARE(prompts.waitCursorDepth, 0);
        QVERIFY(prompts.waitCursorShown > 0);
    }

    void failedCreationAsksAgainWithTheLoginValues() {
        Pin();
        ScriptedPrompts prompts;
        // A stored name unlike the typed one: if the account dialog took its values from the
        // settings instead of the login dialog, "typed-before" would show up in `seen`.
        SettingsStore::StoreLogin(false, false, "typed-before");
        CMainWindowDlg window;
        QStringList seen;
        RunMainWindow(window, [&] {
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                FillLogin(d, {server, "frank", "pw-frank", {}});
                const auto record = [&](QWidget* a) {
                    seen << Text(a, "serverEdit") + " " + Text(a, "usernameEdit") + " " +
                                Text(a, "passwordEdit");
                };
                WhenModal<CCreateAccountDlg>([&](CCreateAccountDlg* a) {
                    record(a);
                    // "alice" exists already: the server refuses.
                    a->findChild<QLineEdit*>("usernameEdit")->setText("alice");
                    a->findChild<QLineEdit*>("passwordEdit")->setText("typed");
                    // A refused creation opens the account dialog again, so its handler is set
                    // before OK. It must close that dialog, or the modal loop would go on waiting.
                    WhenModal<CCreateAccountDlg>([&](CCreateAccountDlg* again) {
                        record(again);
                        Press(again, "cancelButton");
                    });
                    Press(a, "okButton");
                });
                Press(d, "createAccountButton");
                Press(d, "cancelButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
        });
        const QString login = server + " frank pw-frank";
        // Both entries are the login dialog's values. The second dialog starts from them again,
        // not from the refused "alice" and "typed".
        QCOMPARE(seen, (QStringList{login, login}));
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        // Only the beginning is fixed; what follows is not compared.
        QVERIFY(prompts.shown[0].text.starts_with("Server error: "));
        QVERIFY(prompts.shown[0].caption.empty());
    }

    void unreachableServerForAnAccount() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                // Nothing is expected to listen on port 1 of the loopback address, so the system
                // refuses at once and the test needs no time limit. No certificate is pinned
                // either, as the connection never gets that far.
                d->findChild<QComboBox*>("serverCombo")->setEditText("127.0.0.1:1");
                WhenModal<CCreateAccountDlg>([&](CCreateAccountDlg* a) {
                    a->findChild<QLineEdit*>("usernameEdit")->setText("gina");
                    WhenModal<CCreateAccountDlg>(
                        [](CCreateAccountDlg* again) { Press(again, "cancelButton"); });
                    Press(a, "okButton");
                });
                Press(d, "createAccountButton");
                Press(d, "cancelButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
        });
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Cannot connect to server '127.0.0.1:1'\n"
                                          "The connection failed: Connection refused."});
    }

    // "dave@localhost" as the name of a new account on localhost: refused in the account
    // dialog, before any connection, instead of a stream to "localhost@localhost".
    void accountNameWithTheServerNeverReachesIt() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        // The server's own count of connections, taken before and compared after: an equal number
        // shows that the name was refused without even opening a connection.
        const qsizetype connections = xmpp.acceptedConnections();
        bool stayedOpen = false;
        RunMainWindow(window, [&] {
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                d->findChild<QComboBox*>("serverCombo")->setEditText(server);
                WhenModal<CCreateAccountDlg>([&](CCreateAccountDlg* a) {
                    a->findChild<QLineEdit*>("usernameEdit")->setText("dave@localhost");
                    a->findChild<QLineEdit*>("passwordEdit")->setText("pw");
                    Press(a, "okButton");
                    // Noted right after the press and before Cancel, which closes the dialog in
                    // any case.
                    stayedOpen = a->isVisible();
                    Press(a, "cancelButton");
                });
                Press(d, "createAccountButton");
                Press(d, "cancelButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
        });
        QVERIFY(stayedOpen);
        QCOMPARE(prompts.texts(), std::vector<std::string>{LocalPartProblem("dave@localhost")});
        QCOMPARE(xmpp.acceptedConnections(), connections);
    }

    void badLogins_data() {
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Qt Test calls the data functions after initTestCase(), so the server is running and its
        // port is known.
        const QString port = QString::number(xmpp.port());
        QTest::newRow("wrong password") << "localhost:" + port << "alice"
                                        << "wrong"
                                        << "Unable to log in - Incorrect login or password";
        // An empty name fails with another number than the connection troubles below, and with no
        // second line to explain it.
        QTest::newRow("empty user name") << "localhost:" + port << ""
                                         << "secret"
                                         << "Unable to log in - error 1";
        // A name the resolver library refuses by itself (an empty label): nothing is asked of
        // any name server.
        QTest::newRow("server that does not exist")
            << "no-such..host"
            << "alice"
            << "secret"
            << "Unable to log in - error 2\nThe server name 'no-such..host' could not be resolved.";
        QTest::newRow("refused port") << "127.0.0.1:1"
                                      << "alice"
                                      << "secret"
                                      << "Unable to log in - error 2\nThe connection failed: "
                                         "Connection refused.";
        // The host cannot be resolved, so this row and the next give the same result whatever port
        // is made of "abc" or of 70000, which is beyond the highest port, 65535. They show that
        // the message names the host without the port text.
        QTest::newRow("port not a number")
            << "no-such..host:abc"
            << "alice"
            << "secret"
            << "Unable to log in - error 2\nThe server name 'no-such..host' could not be resolved.";
        QTest::newRow("port beyond the range")
            << "no-such..host:70000"
            << "alice"
            << "secret"
            << "Unable to log in - error 2\nThe server name 'no-such..host' could not be resolved.";
    }

    void badLogins() {
        QFETCH(QString, serverText);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Pin();
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            // The remember box is on, so a login that worked would store the password as well.
            // That gives weight to the check below that nothing was stored.
            LogIn(window, {serverText, user, password, true});
            QCOMPARE(Title(window), std::string(kNotConnected));
        });
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(prompts.shown[0].text), message);
        QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
        // Nothing of a failed login is stored.
        QVERIFY(Registry().ValueNames("Settings").empty());
        // The pin set at the start lies under "Trusted certificates", so it does not disturb the
        // checks that the settings and the history are still empty.
        QCOMPARE(SettingsStore::ReadServerHistory(), ServerSlots{});
    }

    void declinedCertificateStopsQuietly() {
        ScriptedPrompts prompts;
        // No certificate is pinned here, so the question does come, and this answer turns it down.
        prompts.answer(Prompts::Answer::No);
        CMainWindowDlg window;
        RunMainWindow(window, [&] { LogIn(window, {server, "alice", "secret", {}}); });
        // Just the question itself: no message about a failed login follows the user's own No.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QVERIFY(prompts.shown[0].text.find(ShowFingerprint(xmpp.fingerprint())) !=
                std::string::npos);
        QVERIFY(!window.dispatcher().Session().IsConnected());
        QVERIFY(Registry().ValueNames("Trusted certificates").empty());
    }

    void reloginAsksFirst_data() {
        QTest::addColumn<bool>("agree");
        QTest::newRow("Cancel keeps the connection") << false;
        QTest::newRow("OK logs in again") << true;
    }

    void reloginAsksFirst() {
        QFETCH(bool, agree);
        Pin();
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        bool dialogShown = false;
        RunMainWindow(window, [&] {
            LogIn(window, {server, "alice", "secret", {}});
            QCOMPARE(Title(window), std::string("alice@localhost - Pawpalio"));
            // Set only now, for the question the second login command raises. The first login used
            // up no answer, as the certificate was pinned.
            prompts.answer(agree ? Prompts::Answer::Ok : Prompts::Answer::Cancel);
            // When the question is cancelled no dialog opens, and the handler is still waiting
            // when the command returns. The delete below removes it then, and does nothing if its
            // timer is already gone.
            QPointer<QTimer> watcher = WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                dialogShown = true;
                FillLogin(d, {server, "bob", "secret", {}});
                Press(d, "okButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
            delete watcher;
            // True in both rows: either alice's connection was left alone or bob's has taken its
            // place. The address compared below tells which.
            QVERIFY(window.dispatcher().Session().IsConnected());
        });
        // The question names the server with its port, as it was typed, while the window title
        // shows the account without one.
        QCOMPARE(prompts.shown[0].text,
                 "You are already logged in to server 'localhost:" + std::to_string(xmpp.port()) +
                     "'.  Logout and connect to another server?");
        QCOMPARE(prompts.shown[0].buttons, Prompts::Buttons::OkCancel);
        QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
        QCOMPARE(dialogShown, agree);
        QCOMPARE(window.dispatcher().OwnJid(),
                 std::string(agree ? "bob@localhost" : "alice@localhost"));
    }

    void rememberedPassword() {
        Pin();
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        QString offered;
        RunMainWindow(window, [&] {
            LogIn(window, {server, "alice", "secret", true});
            // Once no secret store has taken it (the store answers later).
            QTRY_COMPARE(SettingsStore::ReadPassword()->size(), std::size_t(256));
            // Opens the dialog while still connected, so the question about logging in again comes
            // first. The dialog offers the remembered password; the handler then logs in once more
            // with the box off.
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                offered =
                    Text(d, "usernameEdit") + "/" + Text(d, "passwordEdit") + "/" +
                    (d->findChild<QCheckBox*>("rememberCheckBox")->isChecked() ? "on" : "off");
                FillLogin(d, {{}, "alice", "secret", false});
                Press(d, "okButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
            QVERIFY(window.dispatcher().Session().IsConnected());
        });
        QCOMPARE(offered, QStringLiteral("alice/secret/on"));
        // Logging in with the box off overwrites the 256-byte record with a single zero byte. The
        // test after this one has a row showing that such a record offers no password.
        QCOMPARE(SettingsStore::ReadPassword(), std::optional<Bytes>(Bytes{0}));
        QVERIFY(!SettingsStore::LoadSettings().RememberPassword);
        QCOMPARE(prompts.shown.size(), std::size_t(1));  // the relogin question only
    }

    // The dialog fills in the password only if the box was on and the record is whole and made
    // with the key in use. In every other row it opens with an empty field, and no message is
    // expected.
    void storedPasswordThatDoesNotDecrypt_data() {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("offered");
        const auto bytes = [](const std::optional<Bytes>& b) {
            return QByteArray(reinterpret_cast<const char*>(b->data()), qsizetype(b->size()));
        };
        QTest::newRow("this key") << true << bytes(CStampCipher().EncryptPassword("pw")) << "pw";
        QTest::newRow("another key")
            << true << bytes(CStampCipher("00112233445566778899aabbccddeeff").EncryptPassword("pw"))
            << "";
        // Built from a count and a character, because a literal "\0" would be read as an empty C
        // string and give no byte at all.
        QTest::newRow("one zero byte") << true << QByteArray(1, '\0') << "";
        // One byte short of the 256 a full record has.
        QTest::newRow("cut record")
            << true << bytes(CStampCipher().EncryptPassword("pw")).left(255) << "";
        QTest::newRow("box off") << false << bytes(CStampCipher().EncryptPassword("pw")) << "";
    }

    void storedPasswordThatDoesNotDecrypt() {
        QFETCH(bool, remember);
        QFETCH(QByteArray, record);
        QFETCH(QString, offered);
        // The second argument is the startup box. It is off, so the window does not log in by
        // itself and the dialog opens through the menu command.
        SettingsStore::StoreLogin(remember, false, "alice");
        SettingsStore::StorePassword(Bytes(record.begin(), record.end()));
        CMainWindowDlg window;
        QString shown;
        RunMainWindow(window, [&] {
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                shown = Text(d, "passwordEdit");
                Press(d, "cancelButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
        });
        QCOMPARE(shown, offered);
    }

    void historyInTheDialog() {
        Pin();
        // Five names fill the history. The login below adds a sixth at the front, so "e.example"
        // has to drop off the end.
        SettingsStore::WriteServerHistory(
            {"a.example", "b.example", "c.example", "d.example", "e.example"});
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        QStringList afterLogin;
        QStringList afterReset;
        RunMainWindow(window, [&] {
            LogIn(window, {server, "alice", "secret", {}});
            // Disconnected directly, so that the menu command opens the dialog without first
            // asking about the present login.
            window.dispatcher().Session().Disconnect();
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                auto* list = d->findChild<QComboBox*>("serverCombo");
                // The current text comes first and then the entries, so a server that is both
                // selected and on top of the list stands twice in the expected value.
                afterLogin = QStringList{list->currentText()} + Items(list);
                Press(d, "resetServersButton");
                afterReset = QStringList{list->currentText()} + Items(list);
                Press(d, "cancelButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
        });
        QCOMPARE(afterLogin,
                 (QStringList{server, server, "a.example", "b.example", "c.example", "d.example"}));
        QCOMPARE(afterReset, (QStringList{DEFAULT_SERVER, DEFAULT_SERVER}));
        // The dialog was cancelled after the reset, yet the stored history holds just the default:
        // the button writes at once and does not wait for OK.
        QCOMPARE(SettingsStore::ReadServerHistory(), (ServerSlots{DEFAULT_SERVER}));
    }

    void killedServerIsSeenOnTheNextTick() {
        Pin();
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogIn(window, {server, "alice", "secret", {}});
            QCOMPARE(Title(window), std::string("alice@localhost - Pawpalio"));
            xmpp.kill();
            // The connection's thread notices the closed socket; the next tick shows it.
            QVERIFY(QTest::qWaitFor([] { return State().connectionLost; }, 5000));
            // The flag alone changes nothing the user sees. After this call the title, the roster
            // copy and the tree must all show the loss.
            window.dispatcher().Tick();
            QCOMPARE(Title(window), std::string(kNotConnected));
            QCOMPARE(window.dispatcher().RosterCopy().count(), std::size_t(0));
            QCOMPARE(window.findChild<QTreeWidget*>("buddyTree")->topLevelItemCount(), 0);
        });
        // Brings the server back for the tests that follow. It stands outside the lambda, so it is
        // reached even when a check in there fails.
        QVERIFY(xmpp.restart());
    }

    void closingPathsAndTheBuddy_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("Cancel logs out") << true;
        QTest::newRow("Enter stays logged in") << false;
    }

    void closingPathsAndTheBuddy() {
        QFETCH(bool, cancel);
        Pin();
        ScriptedPrompts prompts;
        // A second, independent client. What Bob receives shows whether Alice really went offline,
        // whatever her own window believes.
        SlixmppBuddy bob(xmpp, "bob", "secret");
        QVERIFY(bob.login());
        CMainWindowDlg window;
        bool online = false;
        const int ended = RunMainWindow(window, [&] {
            LogIn(window, {server, "alice", "secret", {}});
            // Bob asks to see Alice; she agrees, so her presence reaches him from now on.
            bob.sendRaw("<presence to='" + xmpp.jid("alice") + "' type='subscribe'/>");
            // The request has to reach Alice's roster before she can agree to it; the macro keeps
            // events running while it waits.
            QTRY_VERIFY(window.dispatcher().RosterCopy().FindItem(bob.jid()).has_value());
            window.dispatcher().Session().SendSubscribed(bob.jid());
            // Sent after the approval, because a server passes presence on only to contacts who
            // are subscribed. An earlier one would not be sure to reach Bob.
            window.dispatcher().Session().SendPresence(PresenceAvailable, "");
            // The sender is compared by its beginning, as a full address carries a resource after
            // the account.
            online = bob.waitFor([&](const BuddyStanza& s) {
                            return s.kind == "presence" &&
                                   s.from.startsWith(QString::fromStdString(xmpp.jid("alice"))) &&
                                   s.type != "unavailable";
                        })
                         .has_value();
            // Empties the record, so that the "unavailable" looked for after the window has closed
            // cannot be an earlier one.
            bob.clearReceived();
            if (cancel) {
                QTest::keyClick(&window, Qt::Key_Escape);
            } else {
                window.findChild<QTreeWidget*>("buddyTree")->setFocus();
                // The Enter of the number pad is Key_Enter with the keypad modifier; the main key
                // would be Key_Return. The focus is put on the tree first, so no button takes the
                // key as a press.
                QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
            }
        });
        QVERIFY(online);
        QCOMPARE(ended, cancel ? int(QDialog::Rejected) : int(QDialog::Accepted));
        // Cancel must bring the stanza, and up to five seconds are allowed for it. In the other
        // row nothing should come and the wait runs its full length, so one second has to do.
        const auto gone = bob.waitFor(
            [](const BuddyStanza& s) { return s.kind == "presence" && s.type == "unavailable"; },
            cancel ? 5000 : 1000);
        QCOMPARE(gone.has_value(), cancel);
        QCOMPARE(window.dispatcher().Session().IsConnected(), !cancel);
    }

    // The account name in the title is not cut: the window at its first size grows for it;
    // a size the user chose (stored from before) stays.
    void theTitleFitsTheAccount() {
        Pin();
        QVERIFY(xmpp.addUser("alexandra.the.aibo.trainer", "secret"));
        ScriptedPrompts prompts;
        // The pass without a stored size must come first: both share one configuration home, and
        // the placement written for the second would still be there.
        for (const bool stored : {false, true}) {
            if (stored) {
                Registry().WriteBinary("Window Position", "Main",
                                       EncodePlacement({0, 1, -1, -1, -1, -1, 10, 10, 280, 400}));
            }
            CMainWindowDlg window;
            int before = 0;
            RunMainWindow(window, [&] {
                // Measured while the window is running and before the login, so any growth comes
                // from the longer title.
                before = window.width();
                // The keyboard is on the buddies, not on "+", before and after the login.
                QCOMPARE(window.focusWidget(), window.RosterTree());
                // Moves the focus away on purpose. Otherwise the check after the login would pass
                // even if the login did nothing about the focus.
                window.findChild<QWidget*>("addBuddyButton")->setFocus();
                LogIn(window, {server, "alexandra.the.aibo.trainer", "secret", {}});
                QCOMPARE(window.focusWidget(), window.RosterTree());
                QCOMPARE(Title(window),
                         std::string("alexandra.the.aibo.trainer@localhost - Pawpalio"));
                if (stored) {
                    // The stored size counts as the user's choice, so the width stays the same
                    // even for the long account name.
                    QCOMPARE(window.width(), before);
                } else {
                    QVERIFY(window.width() > before);
                    QVERIFY(window.width() >= window.TitleWidth(window.windowTitle()));
                }
            });
        }
    }

    // The status menu marks the status last sent, while logged in.
    void statusMenuMarksTheCurrentStatus() {
        Pin();
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        QStringList marked;
        const auto look = [&] {
            for (QMenu* menu : window.findChildren<QMenu*>()) {
                if (menu->title() == "&Online Status") {
                    // The marks are brought up to date when the menu is about to open. The test
                    // does not open it, so it sends the signal itself.
                    emit menu->aboutToShow();
                }
            }
            QString checked;
            for (const int id : {32794, 32795, 32796, 32801}) {
                if (FindCommand(&window, id)->isChecked()) {
                    // The ids of all marked entries are run together, so two marks at once would
                    // give a longer string and fail the comparison, just as a missing mark would.
                    checked += QString::number(id);
                }
            }
            marked << checked;
        };
        RunMainWindow(window, [&] {
            look();
            LogIn(window, {server, "alice", "secret", {}});
            look();
            window.OnCommand(CMainWindowDlg::ID_STATUS_AWAY);
            look();
            window.OnCommand(CMainWindowDlg::ID_STATUS_FREE_FOR_CHAT);
            look();
            window.OnCommand(CMainWindowDlg::ID_LOGOUT);
            look();
        });
        // One entry for each look: nothing before the login, then 32794 after it, 32795 for away,
        // 32801 for free for chat, and nothing again after the logout, although the last status
        // stays stored.
        QCOMPARE(marked, (QStringList{"", "32794", "32795", "32801", ""}));
        // Kept for the next start.
        QCOMPARE(SettingsStore::LoadStatus(), std::optional<int>(PresenceChat));
    }

    // After a failed login the dialog comes back with what was typed, and so it does when
    // opened again later in the run; after a success it shows what that login stored.
    void aFailedLoginKeepsWhatWasTyped() {
        Pin();
        ScriptedPrompts prompts;
        // A name that must not appear later: it would show that the dialog fell back on the
        // settings instead of what was typed.
        SettingsStore::StoreLogin(false, false, "stored-user");
        CMainWindowDlg window;
        QString reopened, later, afterSuccess;
        RunMainWindow(window, [&] {
            LogIn(window, {server, "alice", "wrong", true}, &reopened);
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                later = Shown(d);
                FillLogin(d, {{}, "alice", "secret", false});
                Press(d, "okButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
            QVERIFY(window.dispatcher().Session().IsConnected());
            // Without this the next login command would raise the question about the present
            // connection, and the list of messages at the end would have one more.
            window.dispatcher().Session().Disconnect();
            WhenModal<CLoginDlg>([&](CLoginDlg* d) {
                afterSuccess = Shown(d);
                Press(d, "cancelButton");
            });
            window.OnCommand(CMainWindowDlg::ID_LOGIN);
        });
        const QString typed = server + " alice wrong remember -";
        QCOMPARE(reopened, typed);
        QCOMPARE(later, typed);
        // The server and the name come from the successful login. The password is empty, hence the
        // two spaces, because that login had the remember box off.
        QCOMPARE(afterSuccess, server + " alice  - -");
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Unable to log in - Incorrect login or password"});
    }

    // Another server of the same name, with a certificate of its own: the second login
    // meets a changed certificate. No, the default, keeps the old pin; yes replaces it.
    void aChangedCertificateIsAWarningOfItsOwn() {
        const std::unique_ptr<XmppTestServer> other = MakeTestServer();
        QVERIFY2(other->start(), qPrintable(other->error()));
        QVERIFY(other->addUser("alice", "secret"));
        const QString otherServer = QStringLiteral("localhost:%1").arg(other->port());
        ScriptedPrompts prompts;
        // Nothing is pinned at the start, so this answers the ordinary question of the first login
        // and thereby stores the first server's certificate.
        prompts.answer(Prompts::Answer::Yes);
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogIn(window, {server, "alice", "secret", {}});
            QVERIFY(window.dispatcher().Session().IsConnected());
            window.dispatcher().Session().Disconnect();
            // No answer is scripted for this login, so the default applies. It is No for this
            // warning, and the connection is not made.
            LogIn(window, {otherServer, "alice", "secret", {}});
            QVERIFY(!window.dispatcher().Session().IsConnected());
            // Pins are kept by host name without the port. That is why the second server, on
            // another port of localhost, meets the pin of the first.
            QCOMPARE(CertificatePins::Pinned("localhost"),
                     NormalisedFingerprint(xmpp.fingerprint()));
            prompts.answer(Prompts::Answer::Yes);
            LogIn(window, {otherServer, "alice", "secret", {}});
            QVERIFY(window.dispatcher().Session().IsConnected());
        });
        // One ordinary question and two warnings. Disconnecting after the first login kept the
        // question about the present connection out of this count.
        QCOMPARE(prompts.shown.size(), std::size_t(3));
        QVERIFY(prompts.shown[0].text.find("has changed") == std::string::npos);
        for (const std::size_t i : {1, 2}) {
            const Prompts::Message& changed = prompts.shown[i];
            QVERIFY(changed.text.find("The certificate of the server 'localhost' has changed "
                                      "since you last trusted it.") == 0);
            // Both fingerprints must be in the text, the trusted one before the new one, so that
            // the user can compare them in that order.
            const std::size_t before = changed.text.find(ShowFingerprint(xmpp.fingerprint()));
            const std::size_t now = changed.text.find(ShowFingerprint(other->fingerprint()));
            QVERIFY(before != std::string::npos && now != std::string::npos && before < now);
            QCOMPARE(changed.buttons, Prompts::Buttons::YesNo);
            QCOMPARE(Prompts::DefaultAnswer(changed), Prompts::Answer::No);
        }
        QCOMPARE(CertificatePins::Pinned("localhost"), NormalisedFingerprint(other->fingerprint()));
    }

    // "Connect on Startup" logs in with the last account when its password is remembered,
    // through the same messages as a login by hand, in the status the user was last in;
    // otherwise the dialog opens at start.
    void connectOnStartup_data() {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("lastStatus");  // 0: none kept
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("status");
        // An empty dialog text means that no login dialog may open. In the other rows "%1" stands
        // for the server, whose port differs from run to run.
        QTest::newRow("remembered password")
            << true << "secret" << 0 << true << "" << QStringList() << int(PresenceAvailable);
        QTest::newRow("last away") << true << "secret" << int(PresenceAway) << true << ""
                                   << QStringList() << int(PresenceAway);
        // The stored status is not one the menu offers, so the login goes out as available
        // instead.
        QTest::newRow("a status the menu does not offer")
            << true << "secret" << int(PresenceRequesting) << true << "" << QStringList()
            << int(PresenceAvailable);
        // The password is stored here too, but with the box off it is neither used nor shown: the
        // two spaces in the expected text are the empty field.
        QTest::newRow("no remembered password")
            << false << "secret" << 0 << false << "%1 alice  - startup" << QStringList() << 0;
        // The refusal is reported once, as after a login by hand, and then the dialog opens with
        // the remembered password still filled in.
        QTest::newRow("a password the server refuses")
            << true << "wrong" << 0 << false << "%1 alice wrong remember startup"
            << QStringList{"Unable to log in - Incorrect login or password"} << 0;
    }

    void connectOnStartup() {
        QFETCH(bool, remember);
        QFETCH(QString, password);
        QFETCH(int, lastStatus);
        QFETCH(bool, connected);
        QFETCH(QString, dialog);
        QFETCH(QStringList, messages);
        QFETCH(int, status);
        Pin();
        // Zero stands for no stored status, so the call is left out altogether instead of storing
        // a zero.
        if (lastStatus != 0) {
            SettingsStore::StoreStatus(lastStatus);
        }
        // The login, the history and the password are all in place before the window is made,
        // because the login at startup works from them without any menu command.
        SettingsStore::StoreLogin(remember, true, "alice");
        SettingsStore::WriteServerHistory({server.toStdString()});
        SettingsStore::StorePassword(CStampCipher().EncryptPassword(password.toStdString()));
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        QString shown;
        // Set before the window runs, as the dialog may open during the start, when the test has
        // no command of its own to wait for.
        QPointer<QTimer> watcher = WhenModal<CLoginDlg>([&](CLoginDlg* d) {
            shown = Shown(d);
            Press(d, "cancelButton");
        });
        RunMainWindow(window, [&] {
            // Waits for whichever outcome comes first, a connection or a dialog, so that a wrong
            // outcome shows up in the comparisons below and not as a timeout.
            QTRY_VERIFY(window.dispatcher().Session().IsConnected() || !shown.isEmpty());
            QCOMPARE(Title(window), connected ? std::string("alice@localhost - Pawpalio")
                                              : std::string(kNotConnected));
            if (connected) {
                QCOMPARE(window.dispatcher().Status(), status);
            }
        });
        // In the rows that connect no dialog came, and the handler, which refers to local
        // variables, is still waiting.
        delete watcher;
        // arg() is left out for an empty text, since Qt prints a warning when there is no place
        // marker to fill.
        QCOMPARE(shown, dialog.isEmpty() ? dialog : dialog.arg(server));
        QStringList said;
        for (const std::string& text : prompts.texts()) {
            said << QString::fromStdString(text);
        }
        QCOMPARE(said, messages);
    }

    void silentServerFailsWithinTheWait() {
        ScriptedPrompts prompts;
        // It takes the connection but never answers, so the login can end only through the time
        // limit or a cancel.
        SilentListener silent;
        // 1200 milliseconds are reported as "2 seconds" below: the message rounds up to whole
        // seconds.
        CJabberSession::SetWaitLimit(1200);
        CMainWindowDlg window;
        int paints = 0;
        struct PaintCounter : QObject {
            int* n;
            explicit PaintCounter(int* count) : n(count) {}
            // Counts the paint events and returns false, so the window still gets every event and
            // really paints.
            bool eventFilter(QObject*, QEvent* e) override {
                *n += e->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } counter(&paints);
        RunMainWindow(window, [&] {
            window.installEventFilter(&counter);
            QTimer repaint;
            QObject::connect(&repaint, &QTimer::timeout, &window, [&] { window.update(); });
            // Asks for a repaint every 50 milliseconds, about 24 times within the limit. The five
            // paints required below leave room for slow machines, while a window frozen by the
            // wait would get none of them.
            repaint.start(50);
            LogIn(window,
                  {QStringLiteral("127.0.0.1:%1").arg(silent.port()), "alice", "secret", {}});
            window.removeEventFilter(&counter);
        });
        QVERIFY(silent.connections() > 0);
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Unable to log in - error 2\n"
                                          "The server did not answer within 2 seconds."});
        QCOMPARE(prompts.progressShown.size(), std::size_t(1));
        // The label names the host without the port, although the port was typed.
        QCOMPARE(prompts.progressShown[0].label, std::string("Connecting to '127.0.0.1'..."));
        QVERIFY(!prompts.progressSteps.empty());
        QVERIFY2(paints >= 5, qPrintable(QString::number(paints)));
        // The wait cursor must be taken back on the failing path too.
        QCOMPARE(prompts.waitCursorDepth, 0);
    }

    void aWaitingLoginCanBeCancelled() {
        ScriptedPrompts prompts;
        prompts.cancelProgressAt = 0;  // Cancel at once
        SilentListener silent;
        // A minute, far longer than the test should take, so that the cancel and not the limit
        // ends the wait. The message below confirms which of the two it was.
        CJabberSession::SetWaitLimit(60000);
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogIn(window,
                  {QStringLiteral("127.0.0.1:%1").arg(silent.port()), "alice", "secret", {}});
            QCOMPARE(Title(window), std::string(kNotConnected));
        });
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Unable to log in - error 2\n"
                                          "Cancelled before the server answered."});
        // The cancelled attempt must not leave a session that counts as connected.
        QVERIFY(!window.dispatcher().Session().IsConnected());
    }
};

QTEST_MAIN(LoginTest)
#include "LoginTest.moc"
