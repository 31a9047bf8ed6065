// The remembered password on a desktop without a secret store and with one: the login
// dialog says where it is kept, the settings file holds it only where no store runs, and
// "Connect on Startup" logs in with it either way.

#include <QCheckBox>
#include <QTest>

#include "app/ui/LoginDlg.h"
#include "settings/SettingsStore.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SecretServiceBus.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"

class RememberedPasswordTest : public QObject {
    Q_OBJECT

    SecretServiceBus bus;  // before anything reaches for the session bus
    TempConfigHome home;
    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    XmppTestServer& xmpp = *serverOwner_;
    QString server;

    struct Seen {
        QString password;
        QString tip;
    };

    // Logs in by hand; what the dialog offered first.
    Seen LogIn(CMainWindowDlg& window, bool remember, bool connectOnStartup) {
        Seen seen;
        WhenModal<CLoginDlg>([&](CLoginDlg* d) {
            seen.password = d->findChild<QLineEdit*>("passwordEdit")->text();
            seen.tip = d->findChild<QCheckBox*>("rememberCheckBox")->toolTip();
            FillLogin(d, {server, "alice", "secret", remember});
            d->findChild<QCheckBox*>("connectOnStartupCheckBox")->setChecked(connectOnStartup);
            Press(d, "okButton");
        });
        window.OnCommand(CMainWindowDlg::ID_LOGIN);
        return seen;
    }

  private slots:
    void initTestCase() {
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        QVERIFY(xmpp.addUser("alice", "secret"));
        xmpp.pinCertificate();
        server = QStringLiteral("localhost:%1").arg(xmpp.port());
    }

    void withoutASecretStoreTheRecordStays() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        Seen seen;
        RunMainWindow(window, [&] {
            seen = LogIn(window, true, false);
            QVERIFY(window.dispatcher().Session().IsConnected());
        });
        QVERIFY(seen.tip.startsWith("No secret store (keyring) runs on this desktop"));
        QVERIFY(seen.tip.contains(home.settingsFile()));
        QTRY_COMPARE(SettingsStore::ReadPassword()->size(), std::size_t(256));
        QVERIFY(!SecretServiceBus::Stored());
    }

    // A store that does not answer (a keyring asking to be unlocked) holds up nothing: the
    // login is complete and the title right while it is asked, and the settings hold no
    // record. Once it refuses (here: goes away), the record is the one kept.
    void aSilentStoreHoldsUpNothing() {
        QVERIFY2(bus.startSilentStore(), qPrintable(bus.error()));
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogIn(window, true, false);
            QVERIFY(window.dispatcher().Session().IsConnected());
            QCOMPARE(window.windowTitle(), QStringLiteral("alice@localhost - Pawpalio"));
            QCOMPARE(SettingsStore::ReadPassword(), std::optional<Bytes>(Bytes{0}));
            bus.releaseSilentStore();
            QTRY_COMPARE(SettingsStore::ReadPassword()->size(), std::size_t(256));
        });
    }

    // The store starts, as a desktop's would: the record of before is read once more and
    // the password moves to the store.
    void withASecretStoreTheSettingsKeepOneZeroByte() {
        QVERIFY2(bus.startKeyring(), qPrintable(bus.error()));
        ScriptedPrompts prompts;
        {
            CMainWindowDlg window;
            Seen seen;
            RunMainWindow(window, [&] {
                seen = LogIn(window, true, true);
                QVERIFY(window.dispatcher().Session().IsConnected());
            });
            QCOMPARE(seen.password, QStringLiteral("secret"));
            QCOMPARE(seen.tip, QStringLiteral("Pawpalio keeps the password in your desktop's "
                                              "secret store (keyring)."));
        }
        QCOMPARE(SettingsStore::ReadPassword(), std::optional<Bytes>(Bytes{0}));
        QTRY_VERIFY(SecretServiceBus::Stored().has_value());
        const std::optional<SecretServiceBus::Item> item = SecretServiceBus::Stored();
        QCOMPARE(item->password, std::string("secret"));
        QCOMPARE(item->label, std::string("Kennelco Pawpalio password for alice@localhost"));

        // The next start logs in with it; a login without the box forgets it.
        CMainWindowDlg window;
        Seen seen;
        RunMainWindow(window, [&] {
            QTRY_VERIFY(window.dispatcher().Session().IsConnected());
            seen = LogIn(window, false, false);
            QVERIFY(window.dispatcher().Session().IsConnected());
        });
        QCOMPARE(seen.password, QStringLiteral("secret"));
        QTRY_VERIFY(!SecretServiceBus::Stored());
        QCOMPARE(SettingsStore::ReadPassword(), std::optional<Bytes>(Bytes{0}));
        QVERIFY(prompts.texts().size() == 1);  // the relogin question
    }
};

QTEST_MAIN(RememberedPasswordTest)
#include "RememberedPasswordTest.moc"
