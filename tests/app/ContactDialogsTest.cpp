/*
 * Opens the add buddy, subscription request, preferences and about dialogs and checks what they
 * show and what they hand back. A test sets public members as input where the dialog takes any,
 * calls show() so that control stays with the test, works the controls by number, and closes the
 * dialog with a button or key. The result code and the same public members are then the output.
 * Members must be set before show() and compared after the closing press, because an accepted
 * dialog writes its fields back into them and a cancelled one leaves them alone.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "BuildSettings.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/PreferencesDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "roster/Jid.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ScriptedPrompts.h"

namespace {

QString EditText(QWidget* dialog, int id) {
    return Control<QLineEdit>(dialog, id)->text();
}

// Collects label texts as they were set, at whatever depth the labels sit, because findChildren
// searches recursively.
QStringList LabelTexts(QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class ContactDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void addBuddyProposesTheExample() {
        CAddBuddyDlg dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Buddy"));
        // QStringLiteral accepts nothing but a string literal, so the BUDDY_EXAMPLE_CONTACT
        // setting has to be a quoted macro.
        QCOMPARE(EditText(&dialog, 1084), QStringLiteral(BUDDY_EXAMPLE_CONTACT));
        QCOMPARE(EditText(&dialog, 1085), QStringLiteral("nickname"));
        QCOMPARE(EditText(&dialog, 1086), QStringLiteral("Friends"));
        // Joined into one text, so the checks below find a phrase inside a longer label.
        const QString labels = LabelTexts(&dialog).join('\n');
        QVERIFY(labels.contains("JID :") && labels.contains("Nickname :") &&
                labels.contains("Group :"));
        QVERIFY(
            labels.contains("JID examples :  (if a @ appears in the buddy name, replace by a % )"));
        // Every example this build is configured with is shown.
        for (const char* example : {BUDDY_EXAMPLE_CONTACT, BUDDY_EXAMPLE_OTHER_SERVER,
                                    BUDDY_EXAMPLE_AIM, BUDDY_EXAMPLE_YAHOO, BUDDY_EXAMPLE_MSN}) {
            QVERIFY2(labels.contains(QString::fromUtf8(example)), example);
        }

        // Pressing OK on the untouched fields shows that the proposals are real field text and not
        // mere placeholders.
        Press(&dialog, "idOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // This holds only while the configured example is already in the dialog's own spelling,
        // lower case without outer spaces, as the next test shows.
        QCOMPARE(dialog.jid, std::string(BUDDY_EXAMPLE_CONTACT));
        QCOMPARE(dialog.nickname, std::string("nickname"));
        QCOMPARE(dialog.group, std::string("Friends"));
    }

    void addBuddyHandsBackWhatWasTyped() {
        CAddBuddyDlg dialog;
        dialog.show();
        Control<QLineEdit>(&dialog, 1084)->setText(" Dot@Kennelco.Example ");
        Control<QLineEdit>(&dialog, 1085)->clear();
        Control<QLineEdit>(&dialog, 1086)->clear();
        QTest::keyClick(Control<QLineEdit>(&dialog, 1086), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // One spelling of the address, as the server's roster will have it.
        QCOMPARE(dialog.jid, std::string("dot@kennelco.example"));
        // Emptied fields are accepted and come back empty; the proposed "nickname" and "Friends"
        // are not put back.
        QCOMPARE(dialog.nickname, std::string());
        QCOMPARE(dialog.group, std::string());

        CAddBuddyDlg cancelled;
        cancelled.show();
        Control<QLineEdit>(&cancelled, 1084)->setText("typed@kennelco.example");
        Press(&cancelled, "idCancel");
        QCOMPARE(cancelled.result(), int(QDialog::Rejected));
        // The member starts out as the example, and Cancel does not copy the typed address over
        // it.
        QCOMPARE(cancelled.jid, std::string(BUDDY_EXAMPLE_CONTACT));
    }

    // An address no buddy can have is refused with the reason, the dialog staying open with
    // the address selected, until it is one.
    void addBuddyRefusesAnAddressNoBuddyHas() {
        // Declared before the dialog, so it is in place for the first prompt and is destroyed
        // after the dialog.
        ScriptedPrompts prompts;
        CAddBuddyDlg dialog;
        dialog.show();
        auto* jid = Control<QLineEdit>(&dialog, 1084);
        jid->setText("bob@example.org/home");
        Press(&dialog, "idOk");
        QVERIFY(dialog.isVisible());
        // The expected text comes from BuddyJidProblem itself, so its wording may change without
        // touching this test.
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{BuddyJidProblem("bob@example.org/home")});
        QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
        QCOMPARE(jid->selectedText(), jid->text());
        QCOMPARE(dialog.jid, std::string(BUDDY_EXAMPLE_CONTACT));

        jid->setText("bob@example.org");
        Press(&dialog, "idOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.jid, std::string("bob@example.org"));
        // Still the one prompt from the first attempt: the corrected address was taken without
        // another.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
    }

    void subscriptionAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // Compared only in rows that end in Accepted, so the 0 in the two Later rows is a filler.
        QTest::addColumn<int>("accepted");
        QTest::addColumn<bool>("taken");  // group and nickname handed back
        QTest::newRow("Yes") << "idOk" << int(QDialog::Accepted) << 1 << true;
        QTest::newRow("Enter is Yes") << "enter" << int(QDialog::Accepted) << 1 << true;
        // No also closes with Accepted. A caller has to read the accepted member, 1 or 0, to tell
        // Yes from No; Rejected means the question was put off.
        QTest::newRow("No") << "id1028" << int(QDialog::Accepted) << 0 << true;
        QTest::newRow("Later") << "idCancel" << int(QDialog::Rejected) << 0 << false;
        QTest::newRow("Escape is Later") << "escape" << int(QDialog::Rejected) << 0 << false;
    }
    void subscriptionAnswers() {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(int, accepted);
        QFETCH(bool, taken);
        CSubscriptionRequestDlg dialog;
        dialog.jid = "<b>eve</b>@kennelco.example";
        // Neither 0 nor 1, so a match further down proves that the dialog wrote the member.
        dialog.accepted = 7;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("A new buddy wants to see you!"));
        auto* jid = Control<QLabel>(&dialog, 1089);
        QCOMPARE(jid->text(), QStringLiteral("<b>eve</b>@kennelco.example"));
        // text() returns the raw string in whatever format, so this is the check that the tags are
        // displayed as characters and not rendered as bold.
        QCOMPARE(jid->textFormat(), Qt::PlainText);
        // On a QStringList, contains() needs one label equal to the whole sentence, not just
        // including it.
        QVERIFY(LabelTexts(&dialog).contains(
            "would like to see your presence on the Pawpalio network.  Do you accept this "
            "person in your \"buddy list\"?"));
        QCOMPARE(EditText(&dialog, 1086), QStringLiteral("Friends"));
        QCOMPARE(EditText(&dialog, 1085), QString());
        QCOMPARE(dialog.findChild<QPushButton*>("idOk")->text(), QStringLiteral("Yes"));
        QCOMPARE(Control<QPushButton>(&dialog, 1028)->text(), QStringLiteral("No"));
        QCOMPARE(dialog.findChild<QPushButton*>("idCancel")->text(), QStringLiteral("Later"));

        // Both values differ from the initial "Friends" and empty nickname, so the end of the test
        // can tell whether they were taken.
        Control<QLineEdit>(&dialog, 1086)->setText("Dogs");
        Control<QLineEdit>(&dialog, 1085)->setText("Eve");
        if (how == "enter") {
            QTest::keyClick(Control<QLineEdit>(&dialog, 1085), Qt::Key_Return);
        } else if (how == "escape") {
            QTest::keyClick(Control<QLineEdit>(&dialog, 1085), Qt::Key_Escape);
        } else {
            // The remaining values of how are button object names. The temporary byte array lives
            // until the call returns, so the pointer stays valid.
            Press(&dialog, how.toUtf8().constData());
        }
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        if (result == QDialog::Accepted) {
            QCOMPARE(dialog.accepted, accepted);
        }
        QCOMPARE(dialog.group, std::string(taken ? "Dogs" : "Friends"));
        QCOMPARE(dialog.nickname, std::string(taken ? "Eve" : ""));
    }

    void preferencesExchangeTheTwoFlags_data() {
        QTest::addColumn<bool>("startIn");
        QTest::addColumn<bool>("hideIn");
        QTest::newRow("both off") << false << false;
        // The unequal row would expose swapped flags: true and false go in, and after both boxes
        // are toggled false and true must come out.
        QTest::newRow("start minimized") << true << false;
        QTest::newRow("both on") << true << true;
    }
    void preferencesExchangeTheTwoFlags() {
        QFETCH(bool, startIn);
        QFETCH(bool, hideIn);
        CPreferencesDlg dialog;
        dialog.startMinimized = startIn;
        dialog.hideWhenMinimized = hideIn;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Pawpalio Preferences"));
        auto* start = Control<QCheckBox>(&dialog, 1079);
        auto* hide = Control<QCheckBox>(&dialog, 1080);
        QCOMPARE(start->text(), QStringLiteral("Start Minimized"));
        QCOMPARE(hide->text(), QStringLiteral("Hide when Minimized"));
        QCOMPARE(start->isChecked(), startIn);
        QCOMPARE(hide->isChecked(), hideIn);
        start->toggle();
        hide->toggle();
        Press(&dialog, "idOk");
        QCOMPARE(dialog.startMinimized, !startIn);
        QCOMPARE(dialog.hideWhenMinimized, !hideIn);

        CPreferencesDlg cancelled;
        cancelled.startMinimized = startIn;
        cancelled.show();
        Control<QCheckBox>(&cancelled, 1079)->toggle();
        Press(&cancelled, "idCancel");
        // The box was toggled, yet Cancel leaves the member at its starting value.
        QCOMPARE(cancelled.startMinimized, startIn);
    }

    void aboutShowsItsText() {
        CAboutDlg dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kennelco Pawpalio"));
        auto* text = Control<QPlainTextEdit>(&dialog, 1081);
        QVERIFY(text->isReadOnly());
        // Compared as a whole, including the blank line and the newline at the end.
        QCOMPARE(text->toPlainText(),
                 QStringLiteral("Kennelco Pawpalio Version 1.0\nInstant Messenger for Sony AIBO\n\n"
                                "When you chat, AIBO will enact the emoticons sent to you.\n"
                                "Build your own emoticons and share with your friends!\n"));
        Press(&dialog, "idOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(ContactDialogsTest)
#include "ContactDialogsTest.moc"
