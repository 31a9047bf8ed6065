#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include "settings/SettingsStore.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/XvfbDesktop.h"

namespace {

XvfbDesktop* g_desktop = nullptr;

// Clicks with the real pointer, through the X server, as a user would. (No "--sync": it
// waits for a motion that never comes when the pointer is there already.)
void Click(const QPoint& at, int button, int times = 1) {
    const int run = QProcess::execute(
        "xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                    "--repeat", QString::number(times), "--delay", "80", QString::number(button)});
    QCOMPARE(run, 0);
}

QPoint IconCentre(const CMainWindowDlg& window) {
    return window.TrayIcon()->geometry().center();
}

// The icon, docked in the notification area along the top right edge.
bool Docked(const CMainWindowDlg& window) {
    const QSystemTrayIcon* icon = window.TrayIcon();
    return icon != nullptr && icon->isVisible() && icon->geometry().isValid() &&
           icon->geometry().top() < 24 && icon->geometry().left() >= 1024 - 120;
}

}  // namespace

// The notification-area icon on an X11 desktop (Xvfb) with trayer as its notification area.
class TrayDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    void initTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() { home.reset(); }

    void doubleClickHidesAndBringsBackTheWindow() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QTRY_VERIFY(Docked(window));
            QCOMPARE(window.TrayIcon()->toolTip(), QStringLiteral("Pawpalio"));
            QTRY_VERIFY(window.isVisible());
            Click(IconCentre(window), 1, 2);
            QTRY_VERIFY(window.isHidden());
            QVERIFY(window.isMinimized());
            Click(IconCentre(window), 1, 2);
            QTRY_VERIFY(window.isVisible());
            QVERIFY(!window.isMinimized());
        });
    }

    void rightClickMenuEndsTheProgramWithExit() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        QStringList entries;
        QString boldEntry;
        const int result = RunMainWindow(window, [&] {
            QTRY_VERIFY(Docked(window));
            QMenu* menu = window.TrayMenu();
            Click(IconCentre(window), 3);
            QTRY_VERIFY(menu->isVisible());
            for (QAction* a : menu->actions()) {
                entries << a->text();
            }
            boldEntry = menu->defaultAction()->text();
            QAction* exit = menu->findChild<QAction*>("exitAction");
            Click(menu->mapToGlobal(menu->actionGeometry(exit).center()), 1);
            QTRY_VERIFY(!window.isVisible());
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(entries, (QStringList{"&Show / Hide", "&Online Status", "Do &Not Enact Emoticons",
                                       "E&xit"}));
        QCOMPARE(boldEntry, QStringLiteral("&Show / Hide"));
        QVERIFY(!window.TrayIcon()->isVisible());  // removed on the way out
        QVERIFY(prompts.shown.empty());
    }

    // Hidden when minimized while the icon shows; when the notification area goes away,
    // the window comes back rather than stay out of reach.
    void hiddenWindowComesBackWhenTheTrayGoes() {
        SettingsStore::SaveSettings(false, true);
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            QTRY_VERIFY(Docked(window));
            window.showMinimized();
            QTRY_VERIFY(window.isHidden());
            g_desktop->stopTray();
            QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 10000);
            QVERIFY(window.isMinimized());
        });
        QVERIFY(g_desktop->startTray());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }
};

int main(int argc, char** argv) {
    XvfbDesktop desktop;
    if (!desktop.start() || !desktop.startTray()) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    g_desktop = &desktop;
    QApplication app(argc, argv);
    TrayDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayDesktopTest.moc"
