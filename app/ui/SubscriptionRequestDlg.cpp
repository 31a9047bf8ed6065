/*
 * Asks whether a buddy may see the user's presence and returns the answer in public fields. The
 * owner fills jid, group and nickname before the first show; showEvent puts them into the controls
 * once. Yes and No go through Answer, which stores the answer and both edits and then accepts.
 * Later goes straight to reject and leaves the fields untouched, with accepted at its initial 0,
 * the same as No, so the owner must look at the dialog's result first.
 */
#include "app/ui/SubscriptionRequestDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/ShownText.h"
#include "platform/ui/DialogControls.h"

CSubscriptionRequestDlg::CSubscriptionRequestDlg(QWidget* parent)
    : QDialog(parent),
      jidText_(new QLabel(this)),
      groupEdit_(new QLineEdit(this)),
      nicknameEdit_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("A new buddy wants to see you!"));
    NameControl(jidText_, "jidLabel", IDC_JID);
    NameControl(groupEdit_, "groupEdit", IDC_GROUP);
    NameControl(nicknameEdit_, "nicknameEdit", IDC_NICKNAME);
    // The JID comes from outside: plain text, never markup.
    jidText_->setTextFormat(Qt::PlainText);
    jidText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = jidText_->font();
    bold.setBold(true);
    jidText_->setFont(bold);

    auto* question = new QLabel(
        QStringLiteral("would like to see your presence on the Pawpalio network.  Do you accept "
                       "this person in your \"buddy list\"?"),
        this);
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    question->setMinimumWidth(340);

    auto* yes = new QPushButton(QStringLiteral("Yes"), this);
    yes->setObjectName(QStringLiteral("yesButton"));
    // Enter in either edit answers Yes.
    yes->setDefault(true);
    auto* no = new QPushButton(QStringLiteral("No"), this);
    NameControl(no, "noButton", IDC_NO);
    auto* later = new QPushButton(QStringLiteral("Later"), this);
    later->setObjectName(QStringLiteral("laterButton"));

    auto* groupText = new QLabel(QStringLiteral("and add this buddy to the"), this);
    auto* groupTail = new QLabel(QStringLiteral("group"), this);
    auto* nicknameText = BuddyLabel(QStringLiteral("with the following nickname :"), nicknameEdit_);
    groupText->setBuddy(groupEdit_);
    for (QLabel* label : {groupText, groupTail}) {
        label->setTextFormat(Qt::PlainText);
    }
    // The label before this edit is only the start of a sentence, so the edit gets a name of its
    // own for screen readers.
    groupEdit_->setAccessibleName(QStringLiteral("Group"));

    auto* answer = new QGridLayout;
    answer->addWidget(yes, 0, 0);
    answer->addWidget(groupText, 0, 1);
    answer->addWidget(groupEdit_, 0, 2);
    answer->addWidget(groupTail, 0, 3);
    answer->addWidget(nicknameText, 1, 1);
    // Spans columns 2 and 3, under the group edit and the word after it.
    answer->addWidget(nicknameEdit_, 1, 2, 1, 2);
    answer->setColumnStretch(2, 1);

    auto* others = new QHBoxLayout;
    others->addWidget(no);
    others->addWidget(later);
    others->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(jidText_);
    layout->addWidget(question);
    layout->addSpacing(6);
    layout->addLayout(answer);
    layout->addSpacing(6);
    layout->addLayout(others);
    MakeFixedDialog(this);

    connect(yes, &QPushButton::clicked, this, [this] { Answer(kAnsweredYes); });
    connect(no, &QPushButton::clicked, this, [this] { Answer(kAnsweredNo); });
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
}

void CSubscriptionRequestDlg::showEvent(QShowEvent* event) {
    // Later shows, such as a restore after minimizing, must not overwrite what has been typed.
    if (!initialised_) {
        initialised_ = true;
        // Only the label takes its text through ShownText; the edits get theirs as it is, since
        // Answer reads them back.
        jidText_->setText(ShownText(QString::fromStdString(jid)));
        groupEdit_->setText(QString::fromStdString(group));
        nicknameEdit_->setText(QString::fromStdString(nickname));
    }
    QDialog::showEvent(event);
}

void CSubscriptionRequestDlg::Answer(int answer) {
    accepted = answer;
    // Both are handed back for No as well, and before accept, which ends exec.
    group = groupEdit_->text().toStdString();
    nickname = nicknameEdit_->text().toStdString();
    accept();
}
