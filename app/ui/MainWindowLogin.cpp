// The login of CMainWindowDlg: relogin question, the login dialog, connecting and
// announcing, what a successful login stores, and the login at start-up.
#include <QDialog>

#include "app/CertificateTrust.h"
#include "app/MessageTexts.h"
#include "app/RememberedPassword.h"
#include "app/ui/LoginDlg.h"
#include "app/ui/MainWindowDlg.h"
#include "settings/ServerText.h"
#include "settings/SettingsStore.h"

void CMainWindowDlg::Login() {
    // The user takes over: no try to reconnect comes while the dialog is open, or after.
    StopReconnecting();
    if (session_.IsConnected()) {
        if (!ConfirmRelogin()) {
            return;
        }
        session_.Disconnect();
    }
    // A login that failed in this run comes back as it was typed.
    LoginAttempt typed = failedLogin_ ? *failedLogin_ : StoredLogin();
    for (;;) {
        CLoginDlg dialog(&session_, this);
        dialog.server = typed.server;
        dialog.username = typed.username;
        dialog.password = typed.password;
        dialog.remember = typed.remember;
        dialog.connectOnStartup = typed.connectOnStartup;
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        typed = {dialog.server, dialog.username, dialog.password, dialog.remember,
                 dialog.connectOnStartup};
        if (LogInAs(typed, dialog.history) == 0) {
            return;
        }
    }
}

void CMainWindowDlg::LoginOnStartup() {
    if (!settings_.ConnectOnStartup) {
        return;
    }
    ServerHistory history;
    LoginAttempt stored = StoredLogin();
    stored.server = history.Slots()[0];
    if (stored.password.empty() || stored.server.empty()) {
        Login();
        return;
    }
    if (LogInAs(stored, history) != 0) {
        Login();
    }
}

CMainWindowDlg::LoginAttempt CMainWindowDlg::StoredLogin() const {
    LoginAttempt stored;
    stored.username = settings_.Username;
    stored.remember = settings_.RememberPassword;
    stored.connectOnStartup = settings_.ConnectOnStartup;
    if (settings_.RememberPassword) {
        stored.password = RememberedPassword::Read(passwordCipher_);
    }
    return stored;
}

int CMainWindowDlg::LogInAs(const LoginAttempt& input, ServerHistory& history) {
    const ServerAddress address = SplitServerText(input.server);
    const int result = ConnectAndAnnounce(address.server, address.port, input.username,
                                          input.password, input.remember, input.connectOnStartup);
    if (result != 0) {
        failedLogin_ = input;
        return result;
    }
    failedLogin_.reset();
    history.Add(input.server);
    history.Write();
    ownJid_ = input.username + "@" + address.server;
    // Without this the title would show the previous account until the next tick.
    UpdateTitle();
    return 0;
}

bool CMainWindowDlg::ConfirmRelogin() {
    std::string server;
    int port = 0;
    const bool known = session_.GetServer(server, port) == 0;
    CPrompts::Message question;
    question.text = ReloginQuestion(known, server, port);
    question.caption = kMainCaption;
    question.buttons = CPrompts::Buttons::OkCancel;
    question.icon = CPrompts::Icon::Question;
    question.owner = this;
    return Prompts().Show(question) != CPrompts::Answer::Cancel;
}

int CMainWindowDlg::ConnectAndAnnounce(const std::string& server, int port,
                                       const std::string& username, const std::string& password,
                                       bool remember, bool connectOnStartup) {
    ++busy_;
    const std::optional<int> outcome =
        AttemptWithTrust(session_, server, CJabberSession::ConnectUntrustedCertificate, this,
                         [&] { return session_.Connect(server, port, username, password); });
    --busy_;
    if (!outcome) {
        return CJabberSession::ConnectUntrustedCertificate;  // the user said no just now
    }
    const int result = *outcome;
    if (result != 0) {
        ShowMessage(LoginFailureText(result, server, session_.FailureReason()),
                    CPrompts::Icon::Warning);
        return result;
    }
    CWaitCursor wait;
    SendStatus(PresenceAvailable);
    UpdateTitle();
    static_cast<LoginSettings&>(settings_) =
        CSettingsStore::StoreLogin(remember, connectOnStartup, username);
    RememberedPassword::Write(passwordCipher_, username + "@" + server,
                              remember ? std::optional<std::string>(password) : std::nullopt);
    LoggedIn(server, port, username, password);
    return 0;
}
