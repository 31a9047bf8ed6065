// The names and ids of every window's controls: each control and command entry is named,
// once in its window, and the controls with a fixed id carry it.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include "chat/ui/ChatWindowDlg.h"
#include "platform/ui/DialogControls.h"
#include "tests/app/EveryDialog.h"

namespace {

// A window to look at: every dialog, a chat window, and the menu of the notification-area
// icon (a window of its own, which lives with the main window).
struct Window {
    // Owns the whole widget tree, so it has to live as long as root is used.
    std::unique_ptr<QWidget> owner;
    // Not owned here. It is the owner itself, or for the tray menu a widget taken from the main
    // window that owner holds.
    QWidget* root = nullptr;
};
// Builds the window that a test row names. The two names that are not dialogs are handled here,
// and any other name goes to MakeDialog, so a new kind of window needs its own branch and an entry
// in Windows().
Window MakeWindow(const QString& name, CAiboLink& link) {
    Window made;
    if (name == "chat window") {
        made.owner = std::make_unique<CChatWindowDlg>(nullptr);
    } else if (name == "tray menu") {
        auto main = std::make_unique<CMainWindowDlg>();
        // The menu has to be fetched before the move below, which leaves main null.
        made.root = main->TrayMenu();
        made.owner = std::move(main);
        return made;
    } else {
        made.owner = MakeDialog(name, link);
    }
    made.root = made.owner.get();
    return made;
}

QStringList Windows() {
    return kDialogs + QStringList{"chat window", "tray menu"};
}

// Inside these the controls are the parts Qt makes of one control (a list's line edit and
// popup, a tree's header and editors).
bool InsideOneControl(const QWidget* widget, const QWidget* window) {
    // The walk starts at the parent, so a combo box is not counted as inside itself, and it ends
    // at the window. For the line edit of an editable combo box the first step already meets the
    // combo box and gives true.
    for (const QWidget* w = widget->parentWidget(); w != nullptr && w != window;
         w = w->parentWidget()) {
        // Item views and text edits derive from QAbstractScrollArea, so one cast covers lists,
        // trees and editors. It also matches a plain scroll area, so whatever is placed in one is
        // left out of the name check.
        if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w)) {
            return true;
        }
    }
    return false;
}

// QAbstractButton takes in push buttons, check boxes and radio buttons. Labels are not controls
// here and may stay unnamed.
bool IsControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

}  // namespace

class ControlNamesTest : public QObject {
    Q_OBJECT

    CAiboLink link;

  private slots:
    // One row per window, so a failure tells which window it is in and the others are still looked
    // at.
    void everyControlHasANameOfItsOwn_data() {
        QTest::addColumn<QString>("window");
        for (const QString& name : Windows()) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void everyControlHasANameOfItsOwn() {
        QFETCH(QString, window);
        const Window shown = MakeWindow(window, link);
        QStringList names;
        QStringList unnamed;
        for (const QWidget* w : shown.root->findChildren<QWidget*>()) {
            // Names beginning with "qt_" are those Qt gives to its own inner widgets, which the
            // program does not choose.
            if (IsControl(w) && !InsideOneControl(w, shown.root) &&
                !w->objectName().startsWith("qt_")) {
                if (w->objectName().isEmpty()) {
                    unnamed << w->metaObject()->className();
                } else {
                    names << w->objectName();
                }
            }
        }
        // Commands carry their id; the entries of submenus and the separators do not.
        for (const QAction* action : shown.root->findChildren<QAction*>()) {
            // An action that was never given data returns an invalid QVariant, and that is what
            // tells the entries to skip.
            if (action->data().isValid()) {
                if (action->objectName().isEmpty()) {
                    unnamed << action->text();
                } else {
                    // Commands go into the same list as the widgets, so a command and a button of
                    // one window may not share a name either.
                    names << action->objectName();
                }
            }
        }
        // Comparing with an empty list, instead of testing for emptiness, makes a failure print a
        // class name or menu text to search for.
        QCOMPARE(unnamed, QStringList());
        // Without this a window in which nothing was found would pass.
        QVERIFY(!names.isEmpty());
        names.sort();
        // Sorting has put equal names side by side, so comparing neighbours is enough: with "a",
        // "b", "b" the check fails at i = 2.
        for (int i = 1; i < names.size(); ++i) {
            QVERIFY2(names[i] != names[i - 1], qPrintable(names[i] + " twice"));
        }
    }

    // "name=id" for each control that has an id.
    void controlsCarryTheirIds_data() {
        // Ids are looked at within one window only. The same number may serve in several, as 1028
        // does in the login, the subscription request and the main window. A window without a row
        // here is not checked for ids.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("login") << "login"
                               << QStringList{
                                      "createAccountButton=1029", "serverCombo=1076",
                                      "resetServersButton=1028",  "forgetServerButton=1075",
                                      "usernameEdit=1077",        "passwordEdit=1078",
                                      "rememberCheckBox=1074",    "connectOnStartupCheckBox=1073"};
        QTest::newRow("create account")
            << "create account"
            << QStringList{"serverEdit=1076", "usernameEdit=1077", "passwordEdit=1078"};
        QTest::newRow("add buddy")
            << "add buddy" << QStringList{"jidEdit=1084", "nicknameEdit=1085", "groupEdit=1086"};
        QTest::newRow("subscription request")
            << "subscription request"
            << QStringList{"jidLabel=1089", "nicknameEdit=1085", "groupEdit=1086", "noButton=1028"};
        QTest::newRow("preferences")
            << "preferences"
            << QStringList{"startMinimizedCheckBox=1079",      "hideWhenMinimizedCheckBox=1080",
                           "showNotificationsCheckBox=1081",   "reconnectCheckBox=1082",
                           "showOperatingSystemCheckBox=1083", "keepHistoryCheckBox=1084"};
        QTest::newRow("about") << "about" << QStringList{"aboutTextEdit=1081"};
        QTest::newRow("main window")
            << "main window"
            << QStringList{"addBuddyButton=1028", "chatButton=1029", "buddyTree=1030"};
        QTest::newRow("chat window")
            << "chat window" << QStringList{"messageEdit=1032", "transcriptEdit=1033"};
    }
    void controlsCarryTheirIds() {
        QFETCH(QString, window);
        QFETCH(QStringList, controls);
        const Window shown = MakeWindow(window, link);
        QStringList found;
        for (const QWidget* w : shown.root->findChildren<QWidget*>()) {
            // No IsControl filter here, since a label may carry an id too, as jidLabel does. For a
            // widget without the property the QVariant is invalid.
            const QVariant id = w->property(kControlIdProperty);
            if (id.isValid()) {
                found << QStringLiteral("%1=%2").arg(w->objectName()).arg(id.toInt());
            }
        }
        // With both lists sorted the tables may be written in any order. The whole lists are
        // compared, so an id that the table does not mention fails just as a missing one does.
        found.sort();
        controls.sort();
        QCOMPARE(found, controls);
    }
};

QTEST_MAIN(ControlNamesTest)
#include "ControlNamesTest.moc"
