// What the keyboard does in every dialog of the program: Enter and the space bar press
// the button that has the focus, Enter elsewhere the default button, and Tab visits the
// fields in reading order.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/QtPrompts.h"
#include "tests/app/EveryDialog.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"

namespace {

// The fields a user fills, in the order Tab visits them from the first one.
QList<QWidget*> TabChain(QDialog& dialog) {
    // A field has to be reachable by Tab at this moment: shown, enabled and accepting Tab focus.
    // The last condition drops the line edit inside a combo box, because the combo box already
    // stands for that field.
    const auto isField = [&](QWidget* w) {
        return w->isVisibleTo(&dialog) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
               (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QCheckBox*>(w)) &&
               !(qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()));
    };
    QList<QWidget*> chain;
    QWidget* w = &dialog;
    // Qt's focus chain is a ring through all widgets of the window, so the walk starts at the
    // dialog and ends when it comes round to it again.
    do {
        w = w->nextInFocusChain();
        if (isField(w) && !chain.contains(w)) {
            chain << w;
        }
    } while (w != &dialog);
    return chain;
}

// Rows from top to bottom, left to right within a row.
bool ReadingOrder(QDialog& dialog, const QList<QWidget*>& chain) {
    // A chain of none or one field has no pair to compare and counts as ordered, so the caller has
    // to check the length itself.
    for (int i = 1; i < chain.size(); ++i) {
        // Fields may sit in different parent widgets, so both are mapped to the dialog's
        // coordinates before they are compared.
        const QRect a(chain[i - 1]->mapTo(&dialog, QPoint()), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(&dialog, QPoint()), chain[i]->size());
        // Two fields share a row when their vertical spans overlap, so slightly different heights
        // do not matter. With a from 10 to 29 and b from 12 to 35, 12 < 29 and 10 < 35 hold, and
        // the left edges decide. With b from 40 on, the tops decide.
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        if (sameRow ? b.left() < a.left() : b.top() < a.top()) {
            qWarning("Tab goes from %s to %s", qPrintable(chain[i - 1]->objectName()),
                     qPrintable(chain[i]->objectName()));
            return false;
        }
    }
    return true;
}

// Every push button of each dialog, by object name, and where the focus goes for Enter
// on no button with the button that answers then (none: the window's own OK).
struct DialogButtons {
    QStringList buttons;
    QString field;
    QString answers;
};

// The expected behaviour of each dialog, read by three of the tests. A name without a branch gets
// the last return, so a new dialog in kDialogs needs a branch unless it has just OK and Cancel and
// starts at usernameEdit.
DialogButtons ButtonsOf(const QString& dialog) {
    if (dialog == "login") {
        return {{"createAccountButton", "resetServersButton", "forgetServerButton", "okButton",
                 "cancelButton"},
                "usernameEdit",
                "okButton"};
    }
    if (dialog == "subscription request") {
        return {{"yesButton", "noButton", "laterButton"}, "nicknameEdit", "yesButton"};
    }
    if (dialog == "preferences") {
        return {{"okButton", "cancelButton"}, "startMinimizedCheckBox", "okButton"};
    }
    if (dialog == "about") {
        return {{"okButton"}, "aboutTextEdit", "okButton"};
    }
    if (dialog == "AIBO configuration") {
        return {{"connectWiFiButton", "okButton", "cancelButton"}, "addressEdit", "okButton"};
    }
    if (dialog == "select emoticons") {
        // The empty answer here, as for the main window, means that Enter in the list presses no
        // button at all.
        return {{"newButton", "deleteButton", "resetButton", "refreshButton", "installButton",
                 "cancelButton"},
                "emoticonList",
                ""};
    }
    if (dialog == "search history") {
        return {{"searchButton", "openButton", "closeButton"}, "searchEdit", "searchButton"};
    }
    if (dialog == "main window") {
        return {{"addBuddyButton", "chatButton"}, "buddyTree", ""};
    }
    return {{"okButton", "cancelButton"},
            dialog == "add buddy" ? "jidEdit" : "usernameEdit",
            "okButton"};
}

// Rejects any dialog that a pressed button opens on top of the one under test.
class SecondDialogCloser : public QObject {
  public:
    // The timer also runs inside the event loop of a modal dialog. A button that opens one would
    // otherwise hold up the key press, and with it the test, until somebody closed the dialog.
    explicit SecondDialogCloser(QWidget* first) : first_(first) { startTimer(10); }

  protected:
    void timerEvent(QTimerEvent*) override {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The dialog under test may itself be the active modal widget and has to stay open.
        if (modal != nullptr && modal != first_) {
            modal->reject();
        }
    }

  private:
    QWidget* first_;
};

// The buttons that were pressed, once each time.
class PressedButtons {
  public:
    // The connections capture this, so the object has to stay in place and live while buttons can
    // still be clicked. Only buttons that exist at construction are heard.
    explicit PressedButtons(QDialog& dialog) {
        for (QAbstractButton* button : dialog.findChildren<QPushButton*>()) {
            QObject::connect(button, &QAbstractButton::clicked, &dialog,
                             [this, button] { pressed_ << button->objectName(); });
        }
    }
    const QStringList& pressed() const { return pressed_; }

  private:
    QStringList pressed_;
};

void SendKey(QWidget* target, Qt::Key key) {
    // Qt reports the Enter key of the keypad with KeypadModifier, so the simulated press carries
    // it as well.
    QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

}  // namespace

class DialogKeyboardTest : public QObject {
    Q_OBJECT

    CAiboLink link;

    // Shows the dialog, puts the focus on `focus` and presses `key` there.
    QStringList PressIn(const QString& dialogName, const QString& focus, Qt::Key key) {
        ScriptedPrompts prompts;
        // The order of these three matters: pressed and closer refer to the dialog, and being
        // declared after it they are destroyed before it.
        std::unique_ptr<QDialog> dialog = MakeDialog(dialogName, link);
        PressedButtons pressed(*dialog);
        SecondDialogCloser closer(dialog.get());
        dialog->show();
        dialog->activateWindow();
        // Keyboard focus is only given within the active window, so setting it earlier would leave
        // focusWidget() without the target.
        if (!QTest::qWaitForWindowActive(dialog.get())) {
            return {"not shown"};
        }
        QWidget* target = dialog->findChild<QWidget*>(focus);
        if (target == nullptr) {
            return {"no " + focus};
        }
        target->setFocus(Qt::TabFocusReason);
        // The key goes to the widget that really has the focus, as it would for a user. That may
        // be a child of the target, but anything else means the focus did not arrive.
        QWidget* receiver = QApplication::focusWidget();
        if (receiver == nullptr || (receiver != target && !target->isAncestorOf(receiver))) {
            return {"no focus on " + focus};
        }
        SendKey(receiver, key);
        return pressed.pressed();
    }

  private slots:
    // The tables below reach every push button that shows with its window (the main
    // window's "Reconnect now" shows only while a try waits: see ReconnectTest).
    void everyButtonIsListed() {
        for (const QString& name : kDialogs) {
            std::unique_ptr<QDialog> dialog = MakeDialog(name, link);
            QStringList found;
            for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
                // The dialog is not shown here, so isVisible() would be false for every button.
                // isHidden() is true only for those hidden explicitly.
                if (!button->isHidden()) {
                    found << button->objectName();
                }
            }
            QStringList listed = ButtonsOf(name).buttons;
            // Sorted on both sides, so the order in ButtonsOf is free.
            found.sort();
            listed.sort();
            QCOMPARE(found, listed);
        }
    }

    void focusedButtonAnswers_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        for (const QString& dialog : kDialogs) {
            for (const QString& button : ButtonsOf(dialog).buttons) {
                // Return and the keypad's Enter are different key codes in Qt, so each has a row
                // of its own beside the space bar.
                for (const auto& [key, name] :
                     {std::pair{Qt::Key_Return, "Enter"}, std::pair{Qt::Key_Enter, "keypad Enter"},
                      std::pair{Qt::Key_Space, "space"}}) {
                    QTest::addRow("%s, %s, %s", qPrintable(dialog), qPrintable(button), name)
                        << dialog << button << int(key);
                }
            }
        }
    }
    void focusedButtonAnswers() {
        QFETCH(QString, dialog);
        QFETCH(QString, button);
        QFETCH(int, key);
        // The list must hold exactly this one name: a second click, or the default button
        // answering as well, fails too.
        QCOMPARE(PressIn(dialog, button, Qt::Key(key)), QStringList{button});
    }

    void enterOutsideTheButtonsAnswersTheDefault_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("pressed");
        for (const QString& dialog : kDialogs) {
            const DialogButtons buttons = ButtonsOf(dialog);
            // An empty answer becomes an empty list, not a list with one empty name, since PressIn
            // returns an empty list when no button was pressed.
            QTest::newRow(qPrintable(dialog))
                << dialog << buttons.field
                << (buttons.answers.isEmpty() ? QStringList() : QStringList{buttons.answers});
        }
        QTest::newRow("login, server list") << "login"
                                            << "serverCombo" << QStringList{"okButton"};
    }
    void enterOutsideTheButtonsAnswersTheDefault() {
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        QFETCH(QStringList, pressed);
        QCOMPARE(PressIn(dialog, field, Qt::Key_Return), pressed);
    }

    // The message boxes of the prompts answer with the button that has the focus.
    void messageBoxAnswersTheFocusedButton_data() {
        // The enums travel through the table as int and are cast back in the test.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        using B = Prompts::Buttons;
        using A = Prompts::Answer;
        QTest::newRow("Yes/No, Enter on No")
            << int(B::YesNo) << "No" << int(Qt::Key_Return) << int(A::No);
        QTest::newRow("Yes/No, space on No")
            << int(B::YesNo) << "No" << int(Qt::Key_Space) << int(A::No);
        QTest::newRow("Yes/No, Enter on Yes")
            << int(B::YesNo) << "Yes" << int(Qt::Key_Return) << int(A::Yes);
        QTest::newRow("OK/Cancel, Enter on Cancel")
            << int(B::OkCancel) << "Cancel" << int(Qt::Key_Return) << int(A::Cancel);
        QTest::newRow("Yes/No/Cancel, Enter on Cancel")
            << int(B::YesNoCancel) << "Cancel" << int(Qt::Key_Return) << int(A::Cancel);
    }
    void messageBoxAnswersTheFocusedButton() {
        QFETCH(int, buttons);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, answer);
        QtPrompts prompts;
        Prompts::Message message;
        message.text = "Trust it?";
        message.buttons = Prompts::Buttons(buttons);
        bool focused = false;
        // Show() returns only once the box is answered, so the key press has to be queued before
        // the call. It then runs in the event loop of the box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !QTest::qWaitForWindowActive(box)) {
                return;
            }
            QAbstractButton* target = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                // Button texts may hold a mnemonic mark, so "&No" is compared as "No".
                target = b->text().remove('&') == focus ? b : target;
            }
            if (target == nullptr) {
                // Closes the box so that Show() can return. The test then fails, since focused is
                // still false.
                box->reject();
                return;
            }
            target->setFocus(Qt::TabFocusReason);
            // Noted before the key is sent, because the key closes the box and the focus goes with
            // it.
            focused = QApplication::focusWidget() == target;
            SendKey(target, Qt::Key(key));
        });
        QCOMPARE(int(prompts.Show(message)), answer);
        // The right answer alone proves little, as the default button could have given it. This
        // makes sure the named button had the focus.
        QVERIFY(focused);
    }

    void fieldsAreVisitedInReadingOrder_data() {
        QTest::addColumn<QString>("dialog");
        // Only dialogs with at least two fields belong here, as the test asks for a chain of two
        // or more.
        for (const char* dialog : {"login", "create account", "add buddy", "subscription request",
                                   "preferences", "AIBO configuration"}) {
            QTest::newRow(qPrintable(dialog)) << dialog;
        }
    }
    void fieldsAreVisitedInReadingOrder() {
        QFETCH(QString, dialog);
        std::unique_ptr<QDialog> shown = MakeDialog(dialog, link);
        shown->show();
        // The positions are those of the layout, which is applied when the window is shown. No key
        // is sent, so being exposed is enough and the window need not be active.
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        const QList<QWidget*> chain = TabChain(*shown);
        QVERIFY(chain.size() >= 2);
        QVERIFY(ReadingOrder(*shown, chain));
    }
};

QTEST_MAIN(DialogKeyboardTest)
#include "DialogKeyboardTest.moc"
