// The login of CMainWindowDlg: the relogin question, the login dialog, the login at
// start-up, and what the user sees of a connection being made.
#include <QDialog>

#include "app/CertificateTrust.h"
#include "app/MessageTexts.h"
#include "app/ui/LoginDlg.h"
#include "app/ui/MainWindowDlg.h"
#include "roster/ui/RosterTreeCtrl.h"

void CMainWindowDlg::Login() {
    // The user takes over: no try to reconnect comes while the dialog is open, or after.
    dispatcher_.StopReconnecting();
    if (dispatcher_.Connected()) {
        if (!ConfirmRelogin()) {
            return;
        }
        dispatcher_.Session().Disconnect();
    }
    // The login dialog is the first login: the session is made for it.
    XmppSession& session = dispatcher_.Session();
    Dispatcher::LoginAttempt typed = dispatcher_.LoginToOffer();
    for (;;) {
        CLoginDlg dialog(&session, this);
        dialog.server = typed.server;
        dialog.username = typed.username;
        dialog.password = typed.password;
        dialog.remember = typed.remember;
        dialog.connectOnStartup = typed.connectOnStartup;
        dialog.onServersForgotten = [this, &dialog](const std::vector<std::string>& servers) {
            ForgetAccounts(servers, &dialog);
        };
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        typed = {dialog.server, dialog.username, dialog.password, dialog.remember,
                 dialog.connectOnStartup};
        if (dispatcher_.LogIn(typed, dialog.history) == XmppSession::ConnectResult::Ok) {
            rosterTree_->setFocus();
            return;
        }
    }
}

void CMainWindowDlg::LoginOnStartup() {
    if (dispatcher_.Settings().ConnectOnStartup &&
        dispatcher_.LogInWithStoredAccount() != XmppSession::ConnectResult::Ok) {
        Login();
    }
}

bool CMainWindowDlg::ConfirmRelogin() {
    std::string server;
    int port = 0;
    const bool known = dispatcher_.Session().GetServer(server, port) == 0;
    Prompts::Message question;
    question.text = ReloginQuestion(known, server, port);
    question.caption = kMainCaption;
    question.buttons = Prompts::Buttons::OkCancel;
    question.icon = Prompts::Icon::Question;
    question.owner = this;
    return CurrentPrompts().Show(question) != Prompts::Answer::Cancel;
}

bool CMainWindowDlg::TrustCertificate(const std::string& server, const std::string& fingerprint) {
    return ::TrustCertificate(dispatcher_.Session(), server, fingerprint, this);
}

XmppSession::ConnectResult CMainWindowDlg::WhileConnecting(
    const std::string& server, const std::function<XmppSession::ConnectResult()>& attempt) {
    return AttemptWithProgress(dispatcher_.Session(), server, this, attempt);
}
