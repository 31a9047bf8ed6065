/*
 * Drives the contact, preferences and about dialogs through their real widgets and checks both
 * what they show and what they hand back. A test builds a dialog on the stack, fills its public
 * fields if it takes input, shows it, then finds child widgets by object name to type, toggle or
 * press. The outcome is read from result() and the same public fields. The exchange is the point
 * throughout: accepting copies the widgets into the fields, while cancelling leaves the fields as
 * they were.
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

// Reads what the edit shows, not the dialog's field. The findChild result is used unchecked, so
// the object name has to exist in the dialog; renaming a widget there means renaming it here.
QString EditText(QWidget* dialog, const char* name) {
    return dialog->findChild<QLineEdit*>(name)->text();
}

// findChildren searches recursively, so labels inside nested containers are included too.
QStringList LabelTexts(QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. The class has no fields, so no dialog carries
// over between tests.
class ContactDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void addBuddyProposesTheExample() {
        CAddBuddyDlg dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Buddy"));
        QCOMPARE(EditText(&dialog, "jidEdit"), QStringLiteral(BUDDY_EXAMPLE_CONTACT));
        QCOMPARE(EditText(&dialog, "nicknameEdit"), QStringLiteral("nickname"));
        QCOMPARE(EditText(&dialog, "groupEdit"), QStringLiteral("Friends"));
        // Joined into one string so the checks below match substrings. A phrase split over two
        // labels would not match, because a newline comes between them.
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

        Press(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Nothing was edited, so accepting has to hand back the proposed texts themselves.
        QCOMPARE(dialog.jid, std::string(BUDDY_EXAMPLE_CONTACT));
        QCOMPARE(dialog.nickname, std::string("nickname"));
        QCOMPARE(dialog.group, std::string("Friends"));
    }

    void addBuddyHandsBackWhatWasTyped() {
        CAddBuddyDlg dialog;
        dialog.show();
        // The spaces and capitals are deliberate: the handed back address is expected trimmed and
        // in lower case.
        dialog.findChild<QLineEdit*>("jidEdit")->setText(" Dot@Kennelco.Example ");
        dialog.findChild<QLineEdit*>("nicknameEdit")->clear();
        dialog.findChild<QLineEdit*>("groupEdit")->clear();
        // Return in an edit has to accept the dialog just as the OK button does.
        QTest::keyClick(dialog.findChild<QLineEdit*>("groupEdit"), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // One spelling of the address, as the server's roster will have it.
        QCOMPARE(dialog.jid, std::string("dot@kennelco.example"));
        // Cleared optional edits come back empty; the proposals "nickname" and "Friends" must not
        // return in their place.
        QCOMPARE(dialog.nickname, std::string());
        QCOMPARE(dialog.group, std::string());

        CAddBuddyDlg cancelled;
        cancelled.show();
        cancelled.findChild<QLineEdit*>("jidEdit")->setText("typed@kennelco.example");
        Press(&cancelled, "cancelButton");
        QCOMPARE(cancelled.result(), int(QDialog::Rejected));
        // The typed address stays in the edit only, so the field still holds the proposal it
        // started with.
        QCOMPARE(cancelled.jid, std::string(BUDDY_EXAMPLE_CONTACT));
    }

    // An address no buddy can have is refused with the reason, the dialog staying open with
    // the address selected, until it is one.
    void addBuddyRefusesAnAddressNoBuddyHas() {
        ScriptedPrompts prompts;
        CAddBuddyDlg dialog;
        dialog.show();
        auto* jid = dialog.findChild<QLineEdit*>("jidEdit");
        jid->setText("bob@example.org/home");
        Press(&dialog, "okButton");
        QVERIFY(dialog.isVisible());
        // The expected text comes from BuddyJidProblem, so rewording the reason needs no change
        // here. Comparing the whole vector also proves that exactly one prompt appeared.
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{BuddyJidProblem("bob@example.org/home")});
        QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
        QCOMPARE(jid->selectedText(), jid->text());
        // A refused address must not reach the field, even though OK was pressed.
        QCOMPARE(dialog.jid, std::string(BUDDY_EXAMPLE_CONTACT));

        jid->setText("bob@example.org");
        Press(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.jid, std::string("bob@example.org"));
        // Still the one prompt from the first attempt: the corrected address raised no other.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
    }

    // "how" is either the word "enter" or "escape", or the object name of the button to press. No
    // also ends as Accepted, so only "accepted" tells it from Yes.
    void subscriptionAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<bool>("taken");  // group and nickname handed back
        QTest::newRow("Yes") << "yesButton" << int(QDialog::Accepted) << 1 << true;
        QTest::newRow("Enter is Yes") << "enter" << int(QDialog::Accepted) << 1 << true;
        QTest::newRow("No") << "noButton" << int(QDialog::Accepted) << 0 << true;
        QTest::newRow("Later") << "laterButton" << int(QDialog::Rejected) << 0 << false;
        QTest::newRow("Escape is Later") << "escape" << int(QDialog::Rejected) << 0 << false;
    }
    void subscriptionAnswers() {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(int, accepted);
        QFETCH(bool, taken);
        CSubscriptionRequestDlg dialog;
        // Markup in the address must appear literally. With QLabel's default automatic format the
        // tags could be rendered as bold text, hence the PlainText check below.
        dialog.jid = "<b>eve</b>@kennelco.example";
        // Neither 0 nor 1, so a dialog that closes on Yes or No without writing its answer fails
        // the comparison.
        dialog.accepted = 7;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("A new buddy wants to see you!"));
        auto* jid = dialog.findChild<QLabel*>("jidLabel");
        QCOMPARE(jid->text(), QStringLiteral("<b>eve</b>@kennelco.example"));
        QCOMPARE(jid->textFormat(), Qt::PlainText);
        // QStringList::contains matches a whole element, so a single label must hold exactly this
        // text.
        QVERIFY(LabelTexts(&dialog).contains(
            "would like to see your presence on the Pawpalio network.  Do you accept this "
            "person in your \"buddy list\"?"));
        QCOMPARE(EditText(&dialog, "groupEdit"), QStringLiteral("Friends"));
        QCOMPARE(EditText(&dialog, "nicknameEdit"), QString());
        QCOMPARE(dialog.findChild<QPushButton*>("yesButton")->text(), QStringLiteral("Yes"));
        QCOMPARE(dialog.findChild<QPushButton*>("noButton")->text(), QStringLiteral("No"));
        QCOMPARE(dialog.findChild<QPushButton*>("laterButton")->text(), QStringLiteral("Later"));

        dialog.findChild<QLineEdit*>("groupEdit")->setText("Dogs");
        dialog.findChild<QLineEdit*>("nicknameEdit")->setText("Eve");
        if (how == "enter") {
            QTest::keyClick(dialog.findChild<QLineEdit*>("nicknameEdit"), Qt::Key_Return);
        } else if (how == "escape") {
            QTest::keyClick(dialog.findChild<QLineEdit*>("nicknameEdit"), Qt::Key_Escape);
        } else {
            Press(&dialog, how.toUtf8().constData());
        }
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        // After Later there is no answer to compare, so the "accepted" column is ignored for those
        // rows.
        if (result == QDialog::Accepted) {
            QCOMPARE(dialog.accepted, accepted);
        }
        // Both edits were changed in every row. With Later, "Dogs" and "Eve" are dropped and the
        // fields keep "Friends" and an empty nickname.
        QCOMPARE(dialog.group, std::string(taken ? "Dogs" : "Friends"));
        QCOMPARE(dialog.nickname, std::string(taken ? "Eve" : ""));
    }

    // The mixed row catches swapped flags: true and false must show as checked and unchecked, then
    // come back as false and true after both toggles.
    void preferencesExchangeTheTwoFlags_data() {
        QTest::addColumn<bool>("startIn");
        QTest::addColumn<bool>("hideIn");
        QTest::newRow("both off") << false << false;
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
        auto* start = dialog.findChild<QCheckBox*>("startMinimizedCheckBox");
        auto* hide = dialog.findChild<QCheckBox*>("hideWhenMinimizedCheckBox");
        QCOMPARE(start->text(), QStringLiteral("Start Minimized"));
        QCOMPARE(hide->text(), QStringLiteral("Hide when Minimized"));
        QCOMPARE(start->isChecked(), startIn);
        QCOMPARE(hide->isChecked(), hideIn);
        // Toggling both boxes makes each expected result differ from its input, so a dialog that
        // never copied back would fail.
        start->toggle();
        hide->toggle();
        Press(&dialog, "okButton");
        QCOMPARE(dialog.startMinimized, !startIn);
        QCOMPARE(dialog.hideWhenMinimized, !hideIn);

        CPreferencesDlg cancelled;
        cancelled.startMinimized = startIn;
        cancelled.show();
        cancelled.findChild<QCheckBox*>("startMinimizedCheckBox")->toggle();
        Press(&cancelled, "cancelButton");
        // The box was toggled but Cancel must not copy it, so the field keeps its starting value.
        QCOMPARE(cancelled.startMinimized, startIn);
    }

    void aboutShowsItsText() {
        CAboutDlg dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kennelco Pawpalio"));
        auto* text = dialog.findChild<QPlainTextEdit*>("aboutTextEdit");
        QVERIFY(text->isReadOnly());
        // Compares the entire text, including the blank line and the final newline.
        QCOMPARE(text->toPlainText(),
                 QStringLiteral("Kennelco Pawpalio Version 1.0\nInstant Messenger for Sony AIBO\n\n"
                                "When you chat, AIBO will enact the emoticons sent to you.\n"
                                "Build your own emoticons and share with your friends!\n"));
        Press(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

// Supplies main(). The .moc include after it is needed because a Q_OBJECT class is defined in a
// .cpp file, so its generated code has to be compiled here.
QTEST_MAIN(ContactDialogsTest)
#include "ContactDialogsTest.moc"
