// The login and account dialogs on their own: a user name that no address can hold is
// refused before anything connects, and passwords show as "*" whatever the style.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "app/ui/CreateAccountDlg.h"
#include "app/ui/LoginDlg.h"
#include "roster/Jid.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"

namespace {

// The caller owns the dialog. Every name but "login" gives the account dialog, so the data rows
// must spell "login" exactly: a mistyped name would quietly test the other dialog.
std::unique_ptr<QDialog> MakeDialog(const QString& name) {
    if (name == "login") {
        return std::make_unique<CLoginDlg>(nullptr);
    }
    return std::make_unique<CCreateAccountDlg>();
}

// What the dialog took as the user name once OK was pressed.
std::string TakenName(QDialog& dialog) {
    // The cast yields null when the dialog is not a CLoginDlg. The unchecked cast after it holds
    // because MakeDialog builds no third type; a new dialog there needs a branch here too.
    if (auto* login = qobject_cast<CLoginDlg*>(&dialog)) {
        return login->username;
    }
    return static_cast<CCreateAccountDlg&>(dialog).username;
}

}  // namespace

class LoginDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void userNameThatNoAddressCanHold_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        const struct {
            const char* tag;
            const char* name;
            bool refused;
        } names[] = {
            {"with the server", "dave@localhost", true},
            {"slash", "da/ve", true},
            {"space", "da ve", true},
            {"tab", "da\tve", true},
            {"quote", "o'hara", true},
            {"control character", "da\x01ve", true},
            {"plain", "dave", false},
            {"letters beyond ASCII", "\xc3\xa9lise", false},
        };
        // Each of the eight names is tried in both dialogs, which gives sixteen rows with tags
        // such as "login, slash".
        for (const char* dialog : {"login", "create account"}) {
            for (const auto& row : names) {
                QTest::addRow("%s, %s", dialog, row.tag)
                    << dialog << QString::fromUtf8(row.name) << row.refused;
            }
        }
    }
    void userNameThatNoAddressCanHold() {
        QFETCH(QString, dialog);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        ScriptedPrompts prompts;
        std::unique_ptr<QDialog> shown = MakeDialog(dialog);
        shown->show();
        // The focus checks at the end need an active window: QApplication::focusWidget() is null
        // while no window of the application is active.
        QVERIFY(QTest::qWaitForWindowActive(shown.get()));
        auto* user = shown.get()->findChild<QLineEdit*>("usernameEdit");
        user->setText(name);
        shown.get()->findChild<QLineEdit*>("passwordEdit")->setText("secret");
        Press(shown.get(), "okButton");
        if (!refused) {
            QCOMPARE(shown->result(), int(QDialog::Accepted));
            // Both sides are UTF-8, so the accented name must come through the dialog byte for
            // byte.
            QCOMPARE(TakenName(*shown), name.toStdString());
            QVERIFY(prompts.shown.empty());
            return;
        }
        // A refused name leaves the dialog open with exactly one message, the very text
        // LocalPartProblem gives for that name.
        QVERIFY(shown->isVisible());
        QCOMPARE(prompts.texts(), std::vector<std::string>{LocalPartProblem(name.toStdString())});
        // The login's boxes carry the main caption, the account's the application title.
        QCOMPARE(prompts.shown[0].caption, std::string(dialog == "login" ? "Pawpalio" : ""));
        QCOMPARE(QApplication::focusWidget(), user);
        // The whole name is selected as well as focused, so the next key typed replaces it.
        QCOMPARE(user->selectedText(), name);
    }

    // Tab goes through the controls as they stand, from the top down, and comes round; Shift+Tab
    // goes back the same way.
    void tabFollowsTheDialogsOrder_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("login") << "login"
                               << QStringList{"createAccountButton",
                                              "serverCombo",
                                              "resetServersButton",
                                              "forgetServerButton",
                                              "usernameEdit",
                                              "passwordEdit",
                                              "rememberCheckBox",
                                              "connectOnStartupCheckBox",
                                              "okButton",
                                              "cancelButton"};
        QTest::newRow("create account") << "create account"
                                        << QStringList{"serverEdit", "usernameEdit", "passwordEdit",
                                                       "okButton", "cancelButton"};
    }
    void tabFollowsTheDialogsOrder() {
        QFETCH(QString, dialog);
        QFETCH(QStringList, order);
        std::unique_ptr<QDialog> shown = MakeDialog(dialog);
        shown->show();
        QVERIFY(QTest::qWaitForWindowActive(shown.get()));
        // The control that has the focus, an editable list for its line.
        const auto focused = [] {
            // In an editable list the focus sits on the inner line edit, whose parent is the combo
            // box. Without the step up, the name found would not be "serverCombo" and the order
            // would not match.
            QWidget* w = QApplication::focusWidget();
            if (w != nullptr && qobject_cast<QComboBox*>(w->parentWidget())) {
                w = w->parentWidget();
            }
            return w != nullptr ? w->objectName() : QStringLiteral("none");
        };
        // Sends one Tab for each control, to whatever has the focus at that moment, and notes
        // where the focus lands. As many steps as controls make a full round, so the last entry is
        // the control it started from.
        const auto visit = [&](Qt::KeyboardModifiers modifiers) {
            QStringList seen;
            for (int i = 0; i < order.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
                seen << focused();
            }
            return seen;
        };
        // The dialog itself picks the first focus, so the expected list is the order rotated to
        // begin after it. With "usernameEdit" focused in the account dialog (index 1), that is
        // passwordEdit, okButton, cancelButton, serverEdit, usernameEdit.
        const qsizetype start = order.indexOf(focused());
        QVERIFY2(start >= 0, qPrintable(focused()));
        const QStringList forward = visit(Qt::NoModifier);
        QStringList expected = order.mid(start + 1) + order.mid(0, start + 1);
        QCOMPARE(forward, expected);
        // The forward round ended where it began, so this one starts from order[start] too. For
        // "usernameEdit" the reversed list has it at index 3, and the round is serverEdit,
        // cancelButton, okButton, passwordEdit, usernameEdit.
        const QStringList backward = visit(Qt::ShiftModifier);
        QStringList reversed(order.rbegin(), order.rend());
        const qsizetype back = reversed.indexOf(order[start]);
        QCOMPARE(backward, reversed.mid(back + 1) + reversed.mid(0, back + 1));
    }

    void passwordShowsStars_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("style");
        // The rows depend on the styles this Qt offers on the machine, so their number differs
        // between platforms.
        for (const QString& style : QStyleFactory::keys()) {
            for (const char* dialog : {"login", "create account"}) {
                QTest::addRow("%s, %s", dialog, qPrintable(style)) << dialog << style;
            }
        }
    }
    void passwordShowsStars() {
        QFETCH(QString, dialog);
        QFETCH(QString, style);
        // The style belongs to the whole application, so its name is kept in order to put it back
        // for the rows that follow.
        const QString previous = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(style));
        std::unique_ptr<QDialog> shown = MakeDialog(dialog);
        shown->show();
        auto* password = shown.get()->findChild<QLineEdit*>("passwordEdit");
        password->setText(QStringLiteral("s\u00e9cret"));
        // displayText() gives what the field draws, with the mask character in place of each
        // letter. It is read while the tested style is still set, because the style has a say in
        // that character.
        const QString displayed = password->displayText();
        // The old style comes back before the comparison: a failing QCOMPARE returns at once and
        // would leave the tested style in place.
        QApplication::setStyle(QStyleFactory::create(previous));
        // Six stars for six characters: the accented letter is two bytes in UTF-8 but one
        // character in the field.
        QCOMPARE(displayed, QStringLiteral("******"));
    }
};

QTEST_MAIN(LoginDialogsTest)
#include "LoginDialogsTest.moc"
