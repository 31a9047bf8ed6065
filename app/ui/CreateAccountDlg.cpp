/*
 * Collects server, user name and password for a new account through public fields that the caller
 * sets before the first show and reads after OK. Showing copies them into the edit boxes once; OK
 * copies them back only if the user name passes its check, so a refused or cancelled dialog leaves
 * them as they were.
 */
#include "app/ui/CreateAccountDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/ui/UserNameCheck.h"
#include "platform/ui/DialogControls.h"

CCreateAccountDlg::CCreateAccountDlg(QWidget* parent)
    : QDialog(parent),
      passwordEdit_(new QLineEdit(this)),
      usernameEdit_(new QLineEdit(this)),
      serverEdit_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Create account"));
    NameControl(serverEdit_, "serverEdit", IDC_SERVER);
    NameControl(usernameEdit_, "usernameEdit", IDC_USERNAME);
    NameControl(passwordEdit_, "passwordEdit", IDC_PASSWORD);
    for (QLineEdit* edit : {serverEdit_, usernameEdit_, passwordEdit_}) {
        edit->setMinimumWidth(220);
    }
    MakePasswordEdit(passwordEdit_);

    auto* form = new QFormLayout;
    form->addRow(BuddyLabel(QStringLiteral("Server :"), serverEdit_), serverEdit_);
    form->addRow(BuddyLabel(QStringLiteral("Username :"), usernameEdit_), usernameEdit_);
    form->addRow(BuddyLabel(QStringLiteral("Password :"), passwordEdit_), passwordEdit_);

    auto* buttons = OkCancelButtons(this, QStringLiteral("OK"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    MakeFixedDialog(this);
    // Without this, Tab would follow the order in which the widgets were created, which is the
    // members' declaration order: password first, server last. The buttons are found by object
    // name, so these names must match the ones OkCancelButtons gives them; findChild returns null
    // for a name it does not find.
    SetTabOrder({serverEdit_, usernameEdit_, passwordEdit_,
                 buttons->findChild<QPushButton*>("okButton"),
                 buttons->findChild<QPushButton*>("cancelButton")});
}

void CCreateAccountDlg::showEvent(QShowEvent* event) {
    // Filled on the first show only, so that a later show event does not undo the user's typing.
    if (!initialised_) {
        initialised_ = true;
        serverEdit_->setText(QString::fromStdString(server));
        usernameEdit_->setText(QString::fromStdString(username));
        passwordEdit_->setText(QString::fromStdString(password));
        // The server usually arrives filled in from the login dialog, so typing starts at the user
        // name.
        usernameEdit_->setFocus();
    }
    QDialog::showEvent(event);
}

void CCreateAccountDlg::accept() {
    // Like the account messages, under the application title.
    if (!CheckUserName(usernameEdit_, std::string())) {
        // Leaves the dialog open for a correction, with the fields untouched.
        return;
    }
    // Only the user name is checked here; server and password are handed over exactly as typed,
    // spaces included.
    server = serverEdit_->text().toStdString();
    username = usernameEdit_->text().toStdString();
    password = passwordEdit_->text().toStdString();
    QDialog::accept();
}
