/*
 * Runs the main window where no tray icon can exist and checks what the user can still do there:
 * the tray menu's entries, the emoticon switch, exit, minimizing and snapping to screen edges. A
 * test builds its own window on the fresh settings home made by init, and cleanup drops that home
 * again. Work that needs a live window goes into a lambda given to RunMainWindow, which returns
 * the dialog's result once the run is over.
 */
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "chat/ui/ChatWindowDlg.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"

namespace {

// "entry=id name" for every entry, submenus as "menu/entry=id name".
QStringList Entries(const QMenu* menu, const QString& path = QString()) {
    // The path grows by one menu title per level: "&Online Status/" and "A&way" give "&Online
    // Status/A&way=32795 awayAction". An action without data reads as id 0, so a stray separator
    // shows up in the list too.
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->menu() != nullptr) {
            out << Entries(a->menu(), path + a->text() + "/");
        } else {
            out << QStringLiteral("%1%2=%3 %4")
                       .arg(path, a->text())
                       .arg(a->data().toInt())
                       .arg(a->objectName());
        }
    }
    return out;
}

}  // namespace

// The desktop side of the main window on Qt's offscreen platform, which has no
// notification area (see TrayDesktopTest for one with a tray host).
class MainWindowDeskTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() {
        // Objects waiting on deleteLater are destroyed now, while the settings home still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home.reset();
    }

    void trayMenuHoldsItsEntriesInOrder() {
        CMainWindowDlg window;
        QMenu* menu = window.TrayMenu();
        QCOMPARE(Entries(menu), (QStringList{
                                    "&Show / Hide=32790 showHideAction",
                                    "&Online Status/&Available=32794 availableAction",
                                    "&Online Status/A&way=32795 awayAction",
                                    "&Online Status/E&xtended Away=32796 extendedAwayAction",
                                    "&Online Status/&Free for Chat=32801 freeForChatAction",
                                    "Do &Not Enact Emoticons=32800 doNotEnactEmoticonsAction",
                                    "E&xit=32791 exitAction",
                                }));
        // The whole list was compared, so a missing, extra or moved entry has failed by now.
        QCOMPARE(menu->defaultAction(), menu->findChild<QAction*>("showHideAction"));
        QCOMPARE(window.TrayIcon(), nullptr);  // until the window's run begins
    }

    // One switch, shown by both menus: choosing either entry turns it over.
    void doNotEnactIsTheInverseOfEnact() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QAction* enact = window.findChild<QAction*>("enactEmoticonsAction");
            QAction* notEnact = window.TrayMenu()->findChild<QAction*>("doNotEnactEmoticonsAction");
            QVERIFY(notEnact->isCheckable());
            // Emitting aboutToShow lets the window refresh its ticks without opening the menu. The
            // pair is (enact, do not enact).
            const auto shown = [&] {
                emit window.TrayMenu()->aboutToShow();
                return std::make_pair(enact->isChecked(), notEnact->isChecked());
            };
            QCOMPARE(shown(), std::make_pair(true, false));
            notEnact->trigger();
            QVERIFY(!window.dispatcher().EnactEmoticons());
            QCOMPARE(shown(), std::make_pair(false, true));
            enact->trigger();
            QVERIFY(window.dispatcher().EnactEmoticons());
            QCOMPARE(shown(), std::make_pair(true, false));
            // 32800 is the tray entry's id, so this takes the command route without touching
            // either action.
            window.OnCommand(32800);
            QVERIFY(!window.dispatcher().EnactEmoticons());
            // No aboutToShow is emitted this time, so the tick has to follow the command by
            // itself.
            QVERIFY(!enact->isChecked());
        });
    }

    void trayExitTakesTheCancelPath() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        const int result = RunMainWindow(window, [&] {
            QCOMPARE(window.TrayIcon(), nullptr);  // no notification area here
            // The menu bar has an exitAction of its own with another id, so the search starts at
            // the tray menu.
            window.TrayMenu()->findChild<QAction*>("exitAction")->trigger();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(prompts.shown.empty());
    }

    // Without a notification area Show / Hide only minimizes: a hidden window could not
    // come back.
    void showHideWithoutANotificationArea() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            // The same command goes both ways: the first call minimizes, the second restores.
            // Window state changes may arrive late, hence the waiting checks.
            window.OnCommand(32790);
            QTRY_VERIFY(window.isMinimized());
            QVERIFY(window.isVisible());
            window.OnCommand(32790);
            QTRY_VERIFY(!window.isMinimized());
            QVERIFY(window.isVisible());
        });
    }

    void windowsSnapToTheWorkArea() {
        CMainWindowDlg window;
        AddBuddies(window);
        RunMainWindow(window, [&] {
            window.dispatcher().OpenChatForJid("ann@kennelco.example");
            CChatWindowDlg* chat = window.ChatWindows().at(0);
            for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(chat)}) {
                QTRY_VERIFY(w->isVisible());
                const QRect area = w->screen()->availableGeometry();
                // An edge 9 pixels away pulls the window in, while 12 pixels, tried next, leaves
                // it where it was put.
                w->move(area.left() + 9, area.top() + 200);
                QTRY_COMPARE(w->frameGeometry().topLeft(), QPoint(area.left(), area.top() + 200));
                w->move(area.left() + 12, area.top() + 200);
                // Gives a wrong snap time to happen; comparing at once could pass too early.
                QTest::qWait(20);
                QCOMPARE(w->frameGeometry().topLeft(), QPoint(area.left() + 12, area.top() + 200));
                // Uses left plus width because QRect::right() is one less. With a left of 0, a
                // width of 800 and a frame of 210, this is 590.
                const int right = area.left() + area.width() - w->frameGeometry().width();
                // Both axes snap in one move: 3 pixels from the right and 4 from the top end in
                // the corner.
                w->move(right - 3, area.top() + 4);
                QTRY_COMPARE(w->frameGeometry().topLeft(), QPoint(right, area.top()));
            }
        });
    }

  private:
    // Call this before opening a chat with Ann. Tick is called by hand so that the roster change
    // need not wait for the timer.
    static void AddBuddies(CMainWindowDlg& window) {
        RosterList list;
        RosterItem ann;
        ann.jid = "ann@kennelco.example";
        ann.name = "Ann";
        ann.subscription = 3;
        list.AddOrUpdateItem(ann);
        window.dispatcher().OnRosterChanged(&list);
        window.dispatcher().Tick();
    }
};

QTEST_MAIN(MainWindowDeskTest)
#include "MainWindowDeskTest.moc"
