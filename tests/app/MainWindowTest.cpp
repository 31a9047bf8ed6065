/*
 * Drives the main window through its menus, commands, ways of closing, stored placement, minimized
 * starts, failed saves and roster updates. Settings a case depends on are written before its
 * window is built, and the window then runs inside RunMainWindow while a lambda acts on it.
 * Results come back through locals the lambda fills, the dialog's result, the stored settings, or
 * ScriptedPrompts, which records messages and web addresses. Functions ending in _data supply the
 * rows for the test of the same name.
 */
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include "BuildSettings.h"
#include "app/MessageTexts.h"
#include "platform/WindowPlacement.h"
#include "roster/ui/RosterTreeCtrl.h"
#include "settings/SettingsStore.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/StampCipher.h"

namespace {

// "menu/entry=id name" for every entry, "menu/-" for separators, submenus as nested paths.
void ListMenu(const QString& path, const QList<QAction*>& actions, QStringList& out) {
    // Entries land in one shared list, depth first and in display order. A submenu adds no line of
    // its own, only its contents under a longer path, as in "&Pawpalio/&Online Status/A&way=32795
    // awayAction".
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out << path + "/-";
        } else if (a->menu() != nullptr) {
            ListMenu(path + "/" + a->text(), a->menu()->actions(), out);
        } else {
            out << QStringLiteral("%1/%2=%3 %4")
                       .arg(path, a->text())
                       .arg(a->data().toInt())
                       .arg(a->objectName());
        }
    }
}

// The title has to match with its ampersand, as in "&Aibo". The result is null when no top-level
// entry has that text.
QMenu* TopMenu(CMainWindowDlg& window, const QString& text) {
    for (QAction* a : window.findChild<QMenuBar*>()->actions()) {
        if (a->text() == text) {
            return a->menu();
        }
    }
    return nullptr;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    // Qt Test calls init before, and cleanup after, each test and each data row, so one row's
    // settings home is not handed on to the next.
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() { home.reset(); }

    // Stamps and the remembered password use the key: one warning a run, when the session
    // is first needed (a start without a login says nothing).
    void stampKeyWarningComesOnce() {
        // Has to be in place before the session is first asked for, since that is when the key
        // matters.
        Registry().WriteText("Settings", "StampKey", "not a key");
        // Declared ahead of the window and therefore destroyed after it, so prompts raised while
        // the window closes are still recorded.
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        std::size_t atStart = 0;
        RunMainWindow(window, [&] {
            // Noted here and compared after the run, because a failing QCOMPARE returns only from
            // the function it stands in, which would be the lambda.
            atStart = prompts.shown.size();
            // Asking twice and then logging out gives the warning three chances to repeat; the
            // count below allows one.
            window.dispatcher().Session();
            window.dispatcher().Session();
            window.OnCommand(CMainWindowDlg::ID_LOGOUT);
        });
        QCOMPARE(atStart, std::size_t(0));
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        // A cipher made here meets the same bad key, so its warning is the text the user must have
        // seen.
        QCOMPARE(prompts.shown[0].text, CStampCipher().KeyWarning());
        QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
    }

    void menuBarHoldsEveryCommand() {
        CMainWindowDlg window;
        QStringList entries;
        // Each top-level entry must own a menu, as its menu is used here without a check.
        for (QAction* top : window.findChild<QMenuBar*>()->actions()) {
            ListMenu(top->text(), top->menu()->actions(), entries);
        }
        // Text, order, id and object name are all pinned. Other tests reach entries by these ids
        // and names, so a change here usually has to be carried over to them.
        const QStringList expected = {
            "&Pawpalio/&Login to Pawpalio server...=32771 loginAction",
            "&Pawpalio/Reconnect &now=32910 reconnectNowAction",
            "&Pawpalio/&Register IM account...=32793 registerImAccountAction",
            "&Pawpalio/&Add Friend...=32773 addFriendAction",
            "&Pawpalio/Search &History...=32920 searchHistoryAction",
            "&Pawpalio/&Delete History...=32921 deleteHistoryAction",
            "&Pawpalio/&Online Status/&Available=32794 availableAction",
            "&Pawpalio/&Online Status/A&way=32795 awayAction",
            "&Pawpalio/&Online Status/E&xtended Away=32796 extendedAwayAction",
            "&Pawpalio/&Online Status/&Free for Chat=32801 freeForChatAction",
            "&Pawpalio/&Preferences...=32776 preferencesAction",
            "&Pawpalio/-",
            "&Pawpalio/Logou&t=32772 logoutAction",
            "&Pawpalio/E&xit=32778 exitAction",
            "&Aibo/&Select Emoticons...=32792 selectEmoticonsAction",
            "&Aibo/Select AIBO &Link...=32779 selectAiboLinkAction",
            "&Aibo/&Test Emoticon=32806 testEmoticonAction",
            "&Aibo/-",
            "&Aibo/Pause AIB&O (Wi-Fi only)=32803 pauseAiboAction",
            "&Aibo/-",
            "&Aibo/&Enact Emoticons=32805 enactEmoticonsAction",
            "&Help/&About...=32783 aboutAction",
            "&Help/Online &User Guide...=32784 userGuideAction",
            "&Help/-",
            "&Help/Refer a &Friend...=32797 referFriendAction",
        };
        QCOMPARE(entries, expected);
    }

    void controlsAndSizing() {
        CMainWindowDlg window;
        QCOMPARE(window.windowTitle(), QStringLiteral("(not connected) - Pawpalio"));
        auto* add = window.findChild<QPushButton*>("addBuddyButton");
        auto* chat = window.findChild<QPushButton*>("chatButton");
        auto* tree = window.findChild<QTreeWidget*>("buddyTree");
        // Stops the test before a control that was not found is used through a null pointer.
        QVERIFY(add && chat && tree);
        QCOMPARE(add->text(), QStringLiteral("+"));
        QCOMPARE(add->accessibleName(), QStringLiteral("Add Buddy"));
        // The button shows only a face, so the accessible name is what tells a screen reader its
        // purpose.
        QCOMPARE(chat->text(), QStringLiteral("^_^"));
        QCOMPARE(chat->accessibleName(), QStringLiteral("Chat"));
        QStringList labels;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            labels << label->text();
        }
        QVERIFY(labels.contains("Add Buddy") && labels.contains("Chat"));
        QCOMPARE(window.minimumSize(), QSize(210, 150));
        // Its first size shows the title whole.
        QVERIFY(window.width() >= window.TitleWidth(window.windowTitle()));

        RunMainWindow(window, [&] {
            const QPoint treeAt = tree->pos();
            // The sizes shrink to the minimum and then grow, so the tree must follow in both
            // directions.
            for (const QSize size : {QSize(300, 500), QSize(210, 150), QSize(640, 480)}) {
                window.resize(size);
                // Lets the resize reach the child widgets before they are measured.
                QCoreApplication::processEvents();
                const QWidget* client = tree->parentWidget();
                QCOMPARE(client->width(), window.width());
                // The margins stay fixed while the tree takes the rest: a client 300 wide gives a
                // tree 279 wide, and the minimum of 210 gives 189. Height works alike with 54,
                // measured on the client area and not on the window.
                QCOMPARE(tree->size(), QSize(client->width() - 21, client->height() - 54));
                QCOMPARE(tree->pos(), treeAt);
            }
        });
    }

    // An empty message means that no prompt may appear, and an empty url that no page may be
    // opened.
    void commands_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("noBrowser");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("url");
        QTest::newRow("register IM account")
            << 32793 << false << QString::fromStdString(GatewayNotice()) << QString();
        QTest::newRow("user guide")
            << 32784 << false << QString() << QStringLiteral(USER_GUIDE_URL);
        QTest::newRow("refer a friend")
            << 32797 << false << QString() << QStringLiteral(REFER_FRIEND_URL);
        // The one row that expects both: the page is still asked for, and the message then gives
        // its address. USER_GUIDE_URL must be a string literal, since it is joined to its
        // neighbours at compile time.
        QTest::newRow("user guide without a browser")
            << 32784 << true
            << QStringLiteral("No web browser could open the page\n" USER_GUIDE_URL
                              "\nPlease open it in a web browser yourself.")
            << QStringLiteral(USER_GUIDE_URL);
        QTest::newRow("chat without a selection")
            << 1029 << false << QStringLiteral("You must select a buddy before chatting")
            << QString();
        // Both commands have nothing to act on while logged out and must stay silent.
        QTest::newRow("logout while logged out") << 32772 << false << QString() << QString();
        QTest::newRow("status while logged out") << 32795 << false << QString() << QString();
    }

    void commands() {
        QFETCH(int, id);
        QFETCH(bool, noBrowser);
        QFETCH(QString, message);
        QFETCH(QString, url);
        ScriptedPrompts prompts;
        // Set before the command runs, as the attempt to open a page happens inside it.
        prompts.noBrowser = noBrowser;
        CMainWindowDlg window;
        RunMainWindow(window, [&] { window.OnCommand(id); });
        if (message.isEmpty()) {
            QCOMPARE(prompts.shown.size(), std::size_t(0));
        } else {
            // The count is checked first, so reading element 0 below is valid.
            QCOMPARE(prompts.shown.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(prompts.shown[0].text), message);
            QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
        }
        // Fails both when a page was opened unasked and when an expected one was not.
        QCOMPARE(prompts.urls.empty(), url.isEmpty());
        if (!url.isEmpty()) {
            QCOMPARE(QString::fromStdString(prompts.urls[0]), url);
        }
    }

    void gatewayNoticeBeginsWithTheShortNotice() {
        // Only the beginning is fixed, up to the number of the first step; the wording of the
        // steps may change freely. The line ends are CR LF and count in the comparison.
        QVERIFY(GatewayNotice().starts_with(
            "We're terribly sorry!\r\n\r\nThis feature is not implemented in Kennelco "
            "Messenger v.1.0.\r\n\r\nPlease use the following workaround:\r\n1. "));
    }

    void enactEmoticonsShowsItsState() {
        CMainWindowDlg window;
        QMenu* aibo = TopMenu(window, "&Aibo");
        QAction* enact = window.findChild<QAction*>("enactEmoticonsAction");
        QVERIFY(window.dispatcher().EnactEmoticons());
        // Goes by command id, so the dispatcher's state changes without the entry being clicked.
        window.OnCommand(32805);
        QVERIFY(!window.dispatcher().EnactEmoticons());
        // The tick is now deliberately wrong. setChecked does not emit triggered, so the
        // dispatcher stays off and only the aboutToShow handler can put the tick right.
        enact->setChecked(true);  // whatever the entry showed last
        emit aibo->aboutToShow();
        QVERIFY(!enact->isChecked());
        // From the corrected state one trigger turns both the tick and the dispatcher on. Had the
        // tick stayed wrong, the two would part here.
        enact->trigger();
        QVERIFY(window.dispatcher().EnactEmoticons());
        QVERIFY(enact->isChecked());
    }

    // A result of -1 marks the row where the window must stay open. It cannot be mistaken for a
    // real result, as Rejected is 0 and Accepted is 1.
    void closingPaths_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("close box") << "close" << int(QDialog::Rejected);
        QTest::newRow("Exit") << "exit" << int(QDialog::Rejected);
        QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
        QTest::newRow("Enter on the Chat button presses it") << "enter on chat" << -1;
    }

    void closingPaths() {
        QFETCH(QString, how);
        QFETCH(int, result);
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        bool stillOpen = false;
        const int ended = RunMainWindow(window, [&] {
            if (how == "escape") {
                QTest::keyClick(&window, Qt::Key_Escape);
            } else if (how == "close") {
                window.close();
            } else if (how == "exit") {
                window.OnCommand(32778);
            } else if (how == "enter") {
                // With the focus on the tree, Return is not taken by the Chat button and accepts
                // the dialog.
                window.findChild<QTreeWidget*>("buddyTree")->setFocus();
                QTest::keyClick(&window, Qt::Key_Return);
            } else {
                window.findChild<QPushButton*>("chatButton")->setFocus();
                QTest::keyClick(window.findChild<QPushButton*>("chatButton"), Qt::Key_Return);
                // Must be read inside the lambda, because the window has ended by the time
                // RunMainWindow returns.
                stillOpen = window.isVisible();
            }
        });
        if (result < 0) {
            QVERIFY(stillOpen);
            // No buddy is selected, so this message shows that the button was really pressed. The
            // dialog's result is not compared for this row.
            QCOMPARE(prompts.texts(), std::vector<std::string>{kSelectBuddyFirst});
        } else {
            QCOMPARE(ended, result);
        }
        QVERIFY(IsApplicationEnding() == false);  // reset by the driver
    }

    void placementIsStoredAndRestored() {
        const QRect where(130, 90, 260, 380);
        {
            // The inner block destroys the first window before the record is read, so the value
            // can only come from the settings.
            CMainWindowDlg window;
            RunMainWindow(window, [&] {
                window.setGeometry(where);
                QCoreApplication::processEvents();
            });
        }
        const std::optional<WindowPlacement> stored = LoadPlacement("Main");
        QVERIFY(stored.has_value());
        // The record keeps edges, not sizes, and right and bottom lie just outside: 390 - 130
        // gives the width 260, and 470 - 90 the height 380.
        QCOMPARE(QRect(stored->left, stored->top, stored->right - stored->left,
                       stored->bottom - stored->top),
                 where);
        // A second window on the same settings home has to come up in the stored place.
        CMainWindowDlg window;
        QRect restored;
        RunMainWindow(window, [&] { restored = window.geometry(); });
        QCOMPARE(restored, where);
    }

    void damagedPlacementIsIgnored_data() {
        QTest::addColumn<QByteArray>("record");
        // The last four numbers are left, top, right and bottom. A full record is 44 bytes, so 43
        // cuts off just the last one.
        Bytes good = EncodePlacement({0, 1, -1, -1, -1, -1, 130, 90, 390, 470});
        QTest::newRow("truncated") << QByteArray(reinterpret_cast<const char*>(good.data()), 43);
        // Left and right are both 130, which leaves a width of 0.
        const Bytes empty = EncodePlacement({0, 1, -1, -1, -1, -1, 130, 90, 130, 470});
        QTest::newRow("empty rectangle")
            << QByteArray(reinterpret_cast<const char*>(empty.data()), 44);
        // Well formed and not empty, 5 wide and 9 high, but far outside any screen. The edges sit
        // at the top of the 32-bit range, so sums on them can overflow.
        const Bytes huge = EncodePlacement({0, 1, -1, -1, -1, -1, INT32_MAX - 5, 0, INT32_MAX, 9});
        QTest::newRow("beyond any desktop")
            << QByteArray(reinterpret_cast<const char*>(huge.data()), 44);
    }

    void damagedPlacementIsIgnored() {
        QFETCH(QByteArray, record);
        // Written as raw bytes because a truncated record cannot be made by the encoder.
        Registry().WriteBinary("Window Position", "Main", Bytes(record.begin(), record.end()));
        CMainWindowDlg window;
        // The size before the run is the reference: a damaged record must leave it as it is.
        const QSize templateSize = window.size();
        QSize shown;
        RunMainWindow(window, [&] { shown = window.size(); });
        QCOMPARE(shown, templateSize);
    }

    // A record from a larger desktop, or a hand-edited one, fits the screen it is shown on,
    // the window's frame included.
    void placementLargerThanTheScreenIsClamped() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // From (40, 30) to (32767, 32767) the rectangle is valid, so it must be cut down to the
        // screen and not dropped like the damaged ones.
        Registry().WriteBinary("Window Position", "Main",
                               EncodePlacement({0, 1, -1, -1, -1, -1, 40, 30, 32767, 32767}));
        CMainWindowDlg window;
        QRect shown;
        RunMainWindow(window, [&] {
            // The frame's size may settle only after the window is shown, so this waits for it.
            QTRY_COMPARE(window.frameGeometry().size(), area.size());
            shown = window.frameGeometry();
        });
        // Compares the position as well: the window has to leave (40, 30) for the work area's
        // corner, or it would reach past the far edges.
        QCOMPARE(shown, area);
    }

    // A settings folder that cannot be made (a file stands in its way, which stops root as
    // well): the user is told once, with the file's name, and the window goes on.
    void aFailedSaveIsToldOnce() {
        // The file takes the name the settings folder needs, so creating that folder fails even
        // for a user with full rights.
        QFile blocker(home->path() + "/Kennelco");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            // The two saves differ in their first value, so the second is a change of its own and
            // not a repeat. A tick after each gives the failure a chance to be told.
            SettingsStore::SaveSettings(true, false);
            window.dispatcher().Tick();
            SettingsStore::SaveSettings(false, false);
            window.dispatcher().Tick();
        });
        QCOMPARE(prompts.texts(), std::vector<std::string>{
                                      SettingsNotSavedText(home->settingsFile().toStdString())});
        // Looks for the path itself, so the test does not rely on SettingsNotSavedText alone to
        // include it.
        QVERIFY(prompts.shown[0].text.find(home->settingsFile().toStdString()) !=
                std::string::npos);
        QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
    }

    // The first three columns are the input, the last two the expected state. The window stays
    // visible in every row, since there is no icon to hide in.
    void minimizedStart_data() {
        QTest::addColumn<bool>("startMinimized");
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<bool>("hideWhenMinimized");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("visible");
        QTest::newRow("normal") << false << false << false << false << true;
        QTest::newRow("hide only when minimized") << false << false << true << false << true;
        QTest::newRow("StartMinimized") << true << false << false << true << true;
        // Without a notification-area icon nothing would bring a hidden window back.
        QTest::newRow("StartMinimized, no icon to hide in")
            << true << false << true << true << true;
        QTest::newRow("launcher asks") << false << true << false << true << true;
    }

    void minimizedStart() {
        QFETCH(bool, startMinimized);
        QFETCH(bool, launcher);
        QFETCH(bool, hideWhenMinimized);
        QFETCH(bool, minimized);
        QFETCH(bool, visible);
        // Saved before the window is built, so that it starts with these values.
        SettingsStore::SaveSettings(startMinimized, hideWhenMinimized);
        CMainWindowDlg window;
        // The launcher's wish is a separate input and has to be given before the run, when the
        // first showing is decided.
        window.SetLaunchMinimized(launcher);
        bool wasMinimized = false;
        bool wasVisible = false;
        RunMainWindow(window, [&] {
            // Gives a minimize, or a hide that should not come, time to take effect before the
            // state is read.
            QTest::qWait(50);
            wasMinimized = window.isMinimized();
            wasVisible = window.isVisible();
        });
        // The launcher's wish must not leak into the settings: in the "launcher asks" row
        // StartMinimized stays false although the window starts minimized.
        QCOMPARE(window.dispatcher().Settings().StartMinimized, startMinimized);
        QCOMPARE(window.dispatcher().Settings().HideWhenMinimized, hideWhenMinimized);
        QCOMPARE(wasMinimized, minimized);
        QCOMPARE(wasVisible, visible);
    }

    // Until a notification-area icon can bring it back, minimizing never hides the window.
    void minimizingKeepsTheWindowWithoutAnIcon() {
        // The second value turns on hiding when minimized, the very setting that must have no
        // effect here.
        SettingsStore::SaveSettings(false, true);
        CMainWindowDlg window;
        bool minimized = false;
        bool visible = false;
        RunMainWindow(window, [&] {
            window.showMinimized();
            QTRY_VERIFY(window.isMinimized());
            QCoreApplication::processEvents();  // where a hide would come
            minimized = window.isMinimized();
            visible = window.isVisible();
        });
        QVERIFY(minimized);
        QVERIFY(visible);
    }

    // A change reaches the copy at once and the tree on the next tick of the dispatcher's
    // timer, and only then.
    void rosterChangesReachTheCopy() {
        // The window is not run in this test, so the ticks are called by hand and the state
        // between them can be checked.
        CMainWindowDlg window;
        RosterList list;
        RosterItem item;
        item.jid = "bob@localhost";
        list.AddOrUpdateItem(item);
        QCOMPARE(window.dispatcher().OnRosterChanged(&list), 0);
        QCOMPARE(window.dispatcher().RosterCopy().count(), std::size_t(1));
        QCOMPARE(window.dispatcher().RosterCopy()[0].jid, std::string("bob@localhost"));
        CRosterTreeCtrl* tree = window.RosterTree();
        // The copy already holds Bob while the tree is still empty; the tree is filled by the tick
        // that follows.
        QCOMPARE(tree->BuddyCount(), std::size_t(0));
        window.dispatcher().Tick();
        QVERIFY(tree->BuddyEntry("bob@localhost") != nullptr);
        // Nothing changed since: the next tick leaves the tree alone.
        tree->DeleteBuddyNodes("bob@localhost");
        // The node was removed from the tree but not from the roster. A tick that rebuilt the tree
        // without need would bring it back, and the check below would fail.
        window.dispatcher().Tick();
        QCOMPARE(tree->BuddyEntry("bob@localhost"), nullptr);
    }
};

// Supplies main with a GUI application. The moc output is included after it because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
