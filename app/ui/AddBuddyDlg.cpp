/*
 * Passes a new buddy's address, nickname and group between the caller and three edit boxes through
 * the dialog's public fields. The boxes are filled when the dialog is first shown, so the caller
 * may change the fields after construction. OK checks the address before it writes anything back.
 * After Cancel the fields still hold their starting values, the example address among them, so the
 * caller must look at the dialog's result before using them.
 */
#include "app/ui/AddBuddyDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include "BuildSettings.h"
#include "app/MessageTexts.h"
#include "app/ui/UserNameCheck.h"
#include "platform/ui/DialogControls.h"
#include "roster/Jid.h"

namespace {

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // By default QLabel guesses whether its text is rich text; addresses must appear exactly as
    // written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

CAddBuddyDlg::CAddBuddyDlg(QWidget* parent)
    : QDialog(parent),
      jid(BUDDY_EXAMPLE_CONTACT),
      jidEdit_(new QLineEdit(this)),
      nicknameEdit_(new QLineEdit(this)),
      groupEdit_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Add Buddy"));
    NameControl(jidEdit_, "jidEdit", IDC_JID);
    NameControl(nicknameEdit_, "nicknameEdit", IDC_NICKNAME);
    NameControl(groupEdit_, "groupEdit", IDC_GROUP);
    jidEdit_->setMinimumWidth(260);

    auto* form = new QFormLayout;
    form->addRow(BuddyLabel(QStringLiteral("JID :"), jidEdit_), jidEdit_);
    form->addRow(BuddyLabel(QStringLiteral("Nickname :"), nicknameEdit_), nicknameEdit_);
    form->addRow(BuddyLabel(QStringLiteral("Group :"), groupEdit_), groupEdit_);

    auto* examples = new QVBoxLayout;
    examples->setSpacing(2);
    examples->addWidget(PlainLabel(
        QStringLiteral("JID examples :  (if a @ appears in the buddy name, replace by a % )"),
        this));
    const struct {
        const char* jid;
        const char* who;
    } rows[] = {
        {BUDDY_EXAMPLE_CONTACT, "a Pawpalio user"},
        {BUDDY_EXAMPLE_OTHER_SERVER, "a user of another Jabber server"},
        {BUDDY_EXAMPLE_AIM, "an AIM user"},
        {BUDDY_EXAMPLE_YAHOO, "a Yahoo user"},
        {BUDDY_EXAMPLE_MSN, "an MSN user"},
    };
    for (const auto& row : rows) {
        // Both values go into one arg call, which fills the markers in a single pass. Gateway
        // addresses contain a %, and with chained calls an address like user%2go.example would
        // have its %2 taken for the second marker.
        QLabel* example = PlainLabel(
            QStringLiteral("    %1   (%2)").arg(QString::fromUtf8(row.jid), row.who), this);
        // So that an example can be copied into the JID box.
        example->setTextInteractionFlags(Qt::TextSelectableByMouse);
        examples->addWidget(example);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(examples);
    layout->addWidget(OkCancelButtons(this, QStringLiteral("OK")));
    MakeFixedDialog(this);
}

void CAddBuddyDlg::showEvent(QShowEvent* event) {
    // A dialog can get more than one show event, for instance when it is hidden and shown again;
    // the flag keeps a later one from overwriting what the user typed.
    if (!initialised_) {
        initialised_ = true;
        jidEdit_->setText(QString::fromStdString(jid));
        nicknameEdit_->setText(QString::fromStdString(nickname));
        groupEdit_->setText(QString::fromStdString(group));
        jidEdit_->setFocus();
        // With the address selected, the first key typed or a paste replaces the example.
        jidEdit_->selectAll();
    }
    QDialog::showEvent(event);
}

void CAddBuddyDlg::accept() {
    // A pasted address often brings a space along.
    const std::string typed = jidEdit_->text().trimmed().toStdString();
    // Empty is no address to refuse: the caller does nothing with it.
    if (!typed.empty() && !AcceptEditText(jidEdit_, BuddyJidProblem(typed), kMainCaption)) {
        // The dialog stays open, and no field has been changed yet.
        return;
    }
    // Group and nickname are taken exactly as typed; only the address is trimmed and normalised.
    group = groupEdit_->text().toStdString();
    // Addresses compare without regard to letter case: the roster gets one spelling.
    jid = NormalizeJid(typed);
    nickname = nicknameEdit_->text().toStdString();
    QDialog::accept();
}
