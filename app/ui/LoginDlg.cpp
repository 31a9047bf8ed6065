/*
 * Runs the modal login form. The constructor builds the controls, the first show fills them from
 * the public fields, and accept() reads them back for the caller. Those fields and the server
 * history are the shared state: the list buttons change the history at once, and account creation
 * reads the form, registers through the session and on success writes the new account back into
 * it. Registration runs a nested event loop, so a flag shuts out the other actions until it
 * returns.
 */
#include "app/ui/LoginDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "BuildSettings.h"
#include "app/CertificateTrust.h"
#include "app/MessageTexts.h"
#include "app/RememberedPassword.h"
#include "app/ui/CreateAccountDlg.h"
#include "app/ui/UserNameCheck.h"
#include "platform/Prompts.h"
#include "platform/ui/DialogControls.h"
#include "settings/ServerText.h"
#include "xmpp/XmppSession.h"

namespace {

// An editable list gets its line edit when it is made editable; made at once, the two stand
// side by side in the focus chain and move there as one (otherwise Qt's tab order takes
// every control between them along).
QComboBox* NewEditableList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(true);
    return list;
}

}  // namespace

// Only builds and connects the controls. The public fields are not read yet, so the caller can set
// them between construction and the first show. The session is kept as a plain pointer and may be
// null; account creation then does nothing.
CLoginDlg::CLoginDlg(XmppSession* session, QWidget* parent)
    : QDialog(parent),
      passwordEdit(new QLineEdit(this)),
      serverList(NewEditableList(this)),
      session(session),
      usernameEdit_(new QLineEdit(this)),
      rememberBox_(new QCheckBox(QStringLiteral("Remember password (encrypted)"), this)),
      connectOnStartupBox_(new QCheckBox(QStringLiteral("Connect on Startup"), this)) {
    setWindowTitle(QStringLiteral("Pawpalio Login"));

    auto* newUser = new QGroupBox(QStringLiteral("New Pawpalio user"), this);
    auto* create = new QPushButton(QStringLiteral("Create Account now!"), newUser);
    NameControl(create, "createAccountButton", IDC_CREATE_ACCOUNT);
    auto* newUserLayout = new QHBoxLayout(newUser);
    newUserLayout->addWidget(create);
    newUserLayout->addStretch();

    auto* user = new QGroupBox(QStringLiteral("Pawpalio user"), this);
    // The member controls were made with the dialog as parent; they move into the group box whose
    // grid lays them out, and Qt deletes them along with it.
    serverList->setParent(user);
    // Typed text is not added to the list on Enter, so the entries come only from the history or
    // the default server.
    serverList->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box brings its own completer; without it a typed name is not completed to
    // an older entry. This works only once the list is editable, which NewEditableList has seen
    // to.
    serverList->setCompleter(nullptr);
    serverList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    serverList->setMinimumContentsLength(22);
    NameControl(serverList, "serverCombo", IDC_SERVER);
    auto* reset = new QPushButton(QStringLiteral("Reset Server List"), user);
    NameControl(reset, "resetServersButton", IDC_RESET_SERVERS);
    auto* forget = new QPushButton(QStringLiteral("Forget Server"), user);
    NameControl(forget, "forgetServerButton", IDC_FORGET_SERVER);
    forget->setToolTip(QStringLiteral("Takes the server shown out of the list"));
    usernameEdit_->setParent(user);
    NameControl(usernameEdit_, "usernameEdit", IDC_USERNAME);
    passwordEdit->setParent(user);
    MakePasswordEdit(passwordEdit);
    NameControl(passwordEdit, "passwordEdit", IDC_PASSWORD);
    rememberBox_->setParent(user);
    NameControl(rememberBox_, "rememberCheckBox", IDC_REMEMBER);
    connectOnStartupBox_->setParent(user);
    NameControl(connectOnStartupBox_, "connectOnStartupCheckBox", IDC_CONNECT_ON_STARTUP);

    auto* grid = new QGridLayout(user);
    grid->addWidget(BuddyLabel(QStringLiteral("Server :"), serverList), 0, 0);
    grid->addWidget(serverList, 0, 1);
    grid->addWidget(reset, 0, 2);
    grid->addWidget(forget, 0, 3);
    grid->addWidget(BuddyLabel(QStringLiteral("Username :"), usernameEdit_), 1, 0);
    // Spans columns 1 to 3, so the field also runs beneath the two server buttons.
    grid->addWidget(usernameEdit_, 1, 1, 1, 3);
    grid->addWidget(BuddyLabel(QStringLiteral("Password :"), passwordEdit), 2, 0);
    grid->addWidget(passwordEdit, 2, 1, 1, 3);
    grid->addWidget(rememberBox_, 3, 1, 1, 3);
    grid->addWidget(connectOnStartupBox_, 4, 1, 1, 3);
    grid->setColumnStretch(1, 1);

    // The tab order below finds the two buttons by their object names, so those names must stay as
    // they are.
    auto* buttons = OkCancelButtons(this, QStringLiteral("&Login"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(newUser);
    layout->addWidget(user);
    layout->addWidget(buttons);

    MakeFixedDialog(this);
    // As the controls stand, from the top down.
    SetTabOrder({create, serverList, reset, forget, usernameEdit_, passwordEdit, rememberBox_,
                 connectOnStartupBox_, buttons->findChild<QPushButton*>("okButton"),
                 buttons->findChild<QPushButton*>("cancelButton")});
    connect(create, &QPushButton::clicked, this, &CLoginDlg::CreateAccount);
    connect(reset, &QPushButton::clicked, this, &CLoginDlg::ResetServerList);
    connect(forget, &QPushButton::clicked, this, &CLoginDlg::ForgetServer);
}

// Qt sends a show event on every show, also when a minimized window comes back. The flag lets only
// the first one fill the controls, so later ones don't overwrite what was typed.
void CLoginDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

// Fills the list before PutData, because the first item added to an empty combo box becomes its
// current text and would replace the server put there. The focus goes to the first field still to
// be typed: the user name when it is empty, otherwise the password.
void CLoginDlg::OnInitDialog() {
    for (const std::string& slot : history.Slots()) {
        // Unused slots are empty strings and would show as blank entries.
        if (!slot.empty()) {
            serverList->addItem(QString::fromStdString(slot));
        }
    }
    // A server set by the caller wins, then slot 0, then DEFAULT_SERVER.
    if (server.empty()) {
        server = history.Slots()[0].empty() ? std::string(DEFAULT_SERVER) : history.Slots()[0];
    }
    rememberBox_->setToolTip(QString::fromStdString(RememberedPassword::WhereKept()));
    PutData();
    (username.empty() ? static_cast<QWidget*>(usernameEdit_) : passwordEdit)->setFocus();
}

// Overwrites the public fields, also when accept() then refuses the name or CreateAccount is
// cancelled. Nothing restores them, so they can differ from the opening values even after Cancel.
void CLoginDlg::TakeData() {
    server = serverList->currentText().toStdString();
    username = usernameEdit_->text().toStdString();
    password = passwordEdit->text().toStdString();
    remember = rememberBox_->isChecked();
    connectOnStartup = connectOnStartupBox_->isChecked();
}

// The mirror of TakeData: a new field needs a line in both. The server text need not be in the
// list, as an editable combo box shows any text.
void CLoginDlg::PutData() {
    serverList->setCurrentText(QString::fromStdString(server));
    usernameEdit_->setText(QString::fromStdString(username));
    passwordEdit->setText(QString::fromStdString(password));
    rememberBox_->setChecked(remember);
    connectOnStartupBox_->setChecked(connectOnStartup);
}

void CLoginDlg::ResetServerList() {
    if (registering_) {
        return;
    }
    // Copied before the change, since TellForgotten compares the old slots with the new ones. The
    // change and the callback take effect at once; cancelling the login later does not undo them.
    const ServerSlots before = history.Slots();
    history.Reset(DEFAULT_SERVER);
    serverList->clear();
    serverList->addItem(QStringLiteral(DEFAULT_SERVER));
    serverList->setCurrentIndex(0);
    TellForgotten(before);
}

void CLoginDlg::ForgetServer() {
    if (registering_) {
        return;
    }
    const ServerSlots before = history.Slots();
    // False means the history did not change, so the list and the typed text stay as they are.
    if (!history.Forget(serverList->currentText().toStdString())) {
        return;
    }
    serverList->clear();
    for (const std::string& slot : history.Slots()) {
        if (!slot.empty()) {
            serverList->addItem(QString::fromStdString(slot));
        }
    }
    // Clearing the list emptied its text too. With no slot left, the default server is shown as
    // text without being an entry.
    serverList->setCurrentText(history.Slots()[0].empty()
                                   ? QStringLiteral(DEFAULT_SERVER)
                                   : QString::fromStdString(history.Slots()[0]));
    TellForgotten(before);
}

void CLoginDlg::TellForgotten(const ServerSlots& before) {
    const std::vector<std::string> gone = history.Forgotten(before);
    // The callback is optional, and calling an empty std::function would throw.
    if (!gone.empty() && onServersForgotten) {
        onServersForgotten(gone);
    }
}

void CLoginDlg::CreateAccount() {
    if (registering_ || session == nullptr) {
        return;
    }
    // The account goes to the server shown, and what was typed survives PutData below.
    TakeData();
    // Ends only when the account dialog is cancelled or the registration succeeds; a refused
    // certificate or a failure opens the account dialog again.
    for (;;) {
        CCreateAccountDlg dialog(this);
        dialog.server = server;
        dialog.username = username;
        dialog.password = password;
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        // "server:port" means the same here as in the login.
        const ServerAddress address = SplitServerText(dialog.server);
        // Port 0 stands for none given: 5223 is used as it is, 0 becomes kDefaultPort.
        const int port = address.port != 0 ? address.port : kDefaultPort;
        std::string errorText;
        // Set only around the attempt. While it is true, both list buttons, a second
        // CreateAccount, accept() and reject() return at once, so the dialog can't close under the
        // running call.
        registering_ = true;
        const std::optional<XmppSession::RegisterResult> outcome = AttemptWithTrust(
            *session, address.server, XmppSession::RegisterResult::UntrustedCertificate, this, [&] {
                return session->RegisterAccount(address.server, port, dialog.username,
                                                dialog.password, errorText);
            });
        registering_ = false;
        if (!outcome) {
            continue;  // the user has just said no: back to the account dialog, no message
        }
        const XmppSession::RegisterResult result = *outcome;
        Prompts::Message message;
        message.text =
            AccountCreationText(result, dialog.server, errorText, session->FailureReason());
        message.owner = this;
        if (result == XmppSession::RegisterResult::Ok) {
            message.icon = Prompts::Icon::Information;
            CurrentPrompts().Show(message);
            // The login goes to the new account, where it was made.
            server = dialog.server;
            // The server above is the whole text, with any port, so the login reaches the same
            // place. PutData also rewrites both check boxes, which keep their state because
            // TakeData read them first. The login stays open for the user to confirm.
            username = dialog.username;
            password = dialog.password;
            PutData();
            return;
        }
        message.icon = Prompts::Icon::Warning;
        CurrentPrompts().Show(message);
    }
}

void CLoginDlg::accept() {
    if (registering_) {
        return;
    }
    TakeData();
    // On a refused name the dialog stays open.
    if (!CheckUserName(usernameEdit_, kMainCaption)) {
        return;
    }
    QDialog::accept();
}

// Escape and the window's close button also end up here, so they are held off during a
// registration too.
void CLoginDlg::reject() {
    if (!registering_) {
        QDialog::reject();
    }
}
