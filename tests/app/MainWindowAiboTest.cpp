/*
 * Drives the main window's robot features against TcpRobotPeer, a local TCP peer that keeps what
 * it receives: the emoticon test menu, the pause command, and the choosing, storing and reloading
 * of the link. A test builds a window, puts packages or settings in place, fires a menu entry or
 * OnCommand, then compares the menu, the link state or the bytes the peer got. Handlers for modal
 * dialogs are registered before the command that opens them. A fresh TempConfigHome for each test
 * function keeps stored settings from reaching the next one.
 */
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "aibo/ui/AiboConfigDlg.h"
#include "settings/SettingsStore.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"

namespace {

// The file name doubles as the trigger. The tests pass mcid 0 for a package the robot does not
// have.
EmoticonPackage Installed(const std::string& fileName, std::int32_t mcid) {
    EmoticonPackage p;
    p.fileName = fileName;
    p.trigger = fileName;
    p.mcid = mcid;
    return p;
}

// Emits aboutToShow without popping the menu up. Call it after changing packages, model or channel
// and before TestEntries, so that the window can refill the entries.
void OpenAiboMenu(CMainWindowDlg& window) {
    for (QAction* a : window.findChild<QMenuBar*>()->actions()) {
        if (a->text() == "&Aibo") {
            emit a->menu()->aboutToShow();
        }
    }
}

// Without a submenu the list is empty, so a size check fails instead of a null pointer being
// followed. Fetch the entries again after a refill; the pointers are those of the menu as it
// stood.
QList<QAction*> TestEntries(CMainWindowDlg& window) {
    QMenu* submenu = window.findChild<QAction*>("testEmoticonAction")->menu();
    return submenu != nullptr ? submenu->actions() : QList<QAction*>();
}

// The link on Wi-Fi to the robot, connected.
void ConnectWiFi(CMainWindowDlg& window) {
    window.ApplyAiboSettings(AiboModel::Ers7, LinkChannel::WiFi, "127.0.0.1");
    QCOMPARE(window.dispatcher().AiboLink().GetState(), LinkState::Connected);
}

}  // namespace

class MainWindowAiboTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    void init() { home = std::make_unique<TempConfigHome>(); }
    // The window is a local of the test body and already destroyed here, so what it stores on
    // closing still lands in the temporary home.
    void cleanup() { home.reset(); }

    void testEmoticonListsInstalledPackagesAndEnactsThem() {
        TcpRobotPeer robot;
        CMainWindowDlg window(nullptr, robot.port());
        // wag.zip has mcid 0 and no model ticked, so it is not listed, yet it keeps position 0.
        // IDs and object names count positions in the package list: bark is at 1, giving 32807 + 1
        // = 32808 and testEmoticon1Action, and sleep at 2 gets 32809.
        window.dispatcher().Emoticons().packages = {Installed("wag.zip", 0),
                                                    Installed("bark & sit.zip", 26500),
                                                    Installed("sleep.zip", 26501)};
        OpenAiboMenu(window);
        const QList<QAction*> entries = TestEntries(window);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]->data().toInt(), 32808);
        QCOMPARE(entries[0]->objectName(), QStringLiteral("testEmoticon1Action"));
        // A single & in an action's text marks a shortcut letter, so it is doubled to show the
        // name as written.
        QCOMPARE(entries[0]->text(), QStringLiteral("bark && sit.zip"));
        QCOMPARE(entries[1]->data().toInt(), 32809);
        QCOMPARE(entries[1]->objectName(), QStringLiteral("testEmoticon2Action"));
        QCOMPARE(window.findChild<QAction*>("testEmoticonAction")->text(),
                 QStringLiteral("&Test Emoticon"));

        ConnectWiFi(window);
        // The number sent is not the list position: sleep.zip at position 2 goes out as 01, bark
        // at position 1 as 00. Triggering them in reverse shows that the number belongs to the
        // entry, not to the order of playing.
        entries[1]->trigger();
        entries[0]->trigger();
        QVERIFY(robot.received().endsWith(
            "SET:__cmrcode_emoticonToPlay:01\nSET:__cmrcode_emoticonToPlay:00\n"));

        // A package gone since the menu was built does nothing.
        const QByteArray before = robot.received();
        // The menu is not reopened, so the old action survives. Its ID 32809 stands for position
        // 2, now past the end of a list of one, and must be ignored instead of used as an index.
        window.dispatcher().Emoticons().packages.resize(1);
        entries[1]->trigger();
        QCOMPARE(robot.received(), before);
    }

    // With the Sound channel the emoticons ticked for the model chosen in Select Emoticons
    // can be tried too, stick or no stick; over Wi-Fi only what the robot has.
    void withTheSoundChannelTickedEmoticonsAreOfferedToo() {
        CMainWindowDlg window;
        EmoticonPackage wag = Installed("wag.zip", 0);
        wag.selectedModels = MODEL_ERS7;
        EmoticonPackage bark = Installed("bark.zip", 0);
        bark.selectedModels = MODEL_ERS220;
        window.dispatcher().Emoticons().packages = {wag, bark, Installed("sleep.zip", 26501)};
        const auto offered = [&] {
            OpenAiboMenu(window);
            QStringList texts;
            for (const QAction* entry : TestEntries(window)) {
                texts << entry->text();
            }
            return texts;
        };
        window.ApplyAiboSettings(AiboModel::Ers7, LinkChannel::Sound, "");
        QCOMPARE(offered(), (QStringList{"wag.zip", "sleep.zip"}));
        // The link settings still say ERS-7; the list follows chosenModel instead. sleep.zip stays
        // because of its mcid, without any tick.
        window.dispatcher().Emoticons().chosenModel = MODEL_ERS220;
        QCOMPARE(offered(), (QStringList{"bark.zip", "sleep.zip"}));
        window.ApplyAiboSettings(AiboModel::Ers7, LinkChannel::WiFi, "");
        QCOMPARE(offered(), QStringList{"sleep.zip"});
    }

    // The first window does not wait for the packages: they are read afterwards, from the
    // folder the program started in, with their catalogue values; meanwhile the Test
    // Emoticon menu says so, and once they are there it lists them.
    void packagesAreReadAfterTheWindowIsMade() {
        const PackageFolder folder({{"wag.zip", "*wag*", 26503}});
        QVERIFY(folder.Written());
        const auto made = folder.Make<CMainWindowDlg>();
        CMainWindowDlg& window = *made;
        QVERIFY(window.dispatcher().Emoticons().packages.empty());
        window.dispatcher().Tick();
        OpenAiboMenu(window);
        QList<QAction*> entries = TestEntries(window);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->text(), QStringLiteral("Reading the emoticon packages..."));
        QVERIFY(!entries[0]->isEnabled());

        // Runs the event loop until the packages arrive or the timeout ends; a plain QCOMPARE
        // would look too early.
        QTRY_COMPARE(window.dispatcher().Emoticons().packages.size(), std::size_t(1));
        QCOMPARE(window.dispatcher().Emoticons().packages[0].trigger, std::string("*wag*"));
        QCOMPARE(window.dispatcher().Emoticons().packages[0].mcid, 26503);
        // Fetched without reopening the Aibo menu: the placeholder has to give way by itself. The
        // ID 32807 comes from position 0, not from the mcid 26503.
        entries = TestEntries(window);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->text(), QStringLiteral("wag.zip"));
        QCOMPARE(entries[0]->data().toInt(), 32807);
    }

    void onlyTheFirst101PositionsAppear() {
        CMainWindowDlg window;
        // Each mcid here is non-zero, so the cap alone drops packages: positions 0 to 100 stay,
        // the last as 32807 + 100 = 32907, and p101.zip and p102.zip go.
        for (int i = 0; i < 103; ++i) {
            window.dispatcher().Emoticons().packages.push_back(
                Installed("p" + std::to_string(i) + ".zip", 26500 + i));
        }
        OpenAiboMenu(window);
        const QList<QAction*> entries = TestEntries(window);
        QCOMPARE(entries.size(), 101);
        QCOMPARE(entries.last()->data().toInt(), 32907);
    }

    void pauseWithoutARobotSendsNothing() {
        CMainWindowDlg window;
        window.OnCommand(32803);
        QCOMPARE(window.dispatcher().AiboLink().CommLog(),
                 std::string("* * * Trying to send data while disconnected\r\n"));
    }

    void pauseHaltsAConnectedRobot() {
        TcpRobotPeer robot;
        CMainWindowDlg window(nullptr, robot.port());
        ConnectWiFi(window);
        window.OnCommand(32803);
        // Connecting has already sent other lines, so just the end is compared.
        QVERIFY(robot.received().endsWith("!\nHALT\n\n"));
    }

    void selectAiboLinkStoresAndAppliesOnOk() {
        TcpRobotPeer robot;
        CMainWindowDlg window(nullptr, robot.port());
        QCOMPARE(window.dispatcher().AiboSettings().aiboChannel, LinkChannel::Sound);
        // Registered first, because OnCommand returns after the dialog has closed; the settings
        // can then be compared straight away.
        WhenModal<CAiboConfigDlg>([](CAiboConfigDlg* dialog) {
            dialog->findChild<QComboBox*>("channelCombo")->setCurrentText("Wi-Fi");
            dialog->findChild<QLineEdit*>("addressEdit")->setText("127.0.0.1");
            Press(dialog, "okButton");
        });
        window.OnCommand(32779);
        QCOMPARE(window.dispatcher().AiboSettings().aiboChannel, LinkChannel::WiFi);
        QCOMPARE(window.dispatcher().AiboSettings().aiboAddress, std::string("127.0.0.1"));
        QCOMPARE(window.dispatcher().AiboLink().GetState(), LinkState::Connected);
        QCOMPARE(robot.received(), QByteArray("RUN\nSET:__cmrcode_connectionWatchdog:1\n"));
    }

    // What OK accepted is what the next start uses: the dialog shows it and the link works
    // with it at once, on the port the settings name (a virtual AIBO's, say).
    void theConfirmedLinkIsUsedAtTheNextStart() {
        TcpRobotPeer robot;
        {
            // Nothing listens on this port, so OK has to store the choice without a connection,
            // and the peer hears from the third window first.
            CMainWindowDlg window(nullptr, TcpRobotPeer::unusedPort());
            WhenModal<CAiboConfigDlg>([](CAiboConfigDlg* dialog) {
                dialog->findChild<QComboBox*>("channelCombo")->setCurrentText("Wi-Fi");
                dialog->findChild<QLineEdit*>("addressEdit")->setText("127.0.0.1");
                Press(dialog, "okButton");
            });
            window.OnCommand(32779);
        }
        {
            // "Connect Wi-Fi" and Cancel change the link, not what is remembered.
            CMainWindowDlg window(nullptr, TcpRobotPeer::unusedPort());
            WhenModal<CAiboConfigDlg>([](CAiboConfigDlg* dialog) {
                dialog->findChild<QComboBox*>("channelCombo")->setCurrentText("Sound");
                Press(dialog, "connectWiFiButton");
                Press(dialog, "cancelButton");
            });
            window.OnCommand(32779);
        }
        // Must come before the window is built: without a port argument it takes the port from the
        // settings.
        Registry().WriteInt("AIBO", "Port", robot.port());
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QTRY_COMPARE(window.dispatcher().AiboLink().GetState(), LinkState::Connected);
            QCOMPARE(window.dispatcher().AiboLink().GetChannel(), LinkChannel::WiFi);
            QCOMPARE(window.dispatcher().AiboLink().GetAddress(), std::string("127.0.0.1"));
            std::string shown;
            WhenModal<CAiboConfigDlg>([&shown](CAiboConfigDlg* dialog) {
                shown = dialog->findChild<QComboBox*>("channelCombo")->currentText().toStdString() +
                        " " + dialog->findChild<QLineEdit*>("addressEdit")->text().toStdString();
                Press(dialog, "cancelButton");
            });
            window.OnCommand(32779);
            // Had the second window's Sound selection been stored, it would show here.
            QCOMPARE(shown, std::string("Wi-Fi 127.0.0.1"));
        });
        QVERIFY(robot.received().startsWith("RUN\nSET:__cmrcode_connectionWatchdog:1\n"));
    }

    // A hand-edited port that no TCP port can be falls back to the robot's own.
    void aDamagedPortFallsBack() {
        // With nothing stored the argument comes back. TCP ports run from 1 to 65535, so 0, -5 and
        // 70000 give the fallback too, while 21010 is used as stored.
        QCOMPARE(SettingsStore::LoadAiboPort(AIBO_PORT), AIBO_PORT);
        for (const int port : {0, -5, 70000}) {
            Registry().WriteInt("AIBO", "Port", port);
            QCOMPARE(SettingsStore::LoadAiboPort(AIBO_PORT), AIBO_PORT);
        }
        Registry().WriteInt("AIBO", "Port", 21010);
        QCOMPARE(SettingsStore::LoadAiboPort(AIBO_PORT), 21010);
    }
};

QTEST_MAIN(MainWindowAiboTest)
#include "MainWindowAiboTest.moc"
