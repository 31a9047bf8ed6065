// The login of CMainWindowDlg: relogin question, the login dialog, connecting and
// announcing, and what a successful login stores.
#include <QDialog>

#include "app/CertificateTrust.h"
#include "app/MessageTexts.h"
#include "app/ServerText.h"
#include "app/SettingsStore.h"
#include "app/ui/LoginDlg.h"
#include "app/ui/MainWindowDlg.h"

void CMainWindowDlg::Login() {
    // The user takes over: no try to reconnect comes while the dialog is open, or after.
    StopReconnecting();
    if (session_.IsConnected()) {
        if (!ConfirmRelogin()) {
            return;
        }
        session_.Disconnect();
    }
    CLoginDlg dialog(&session_, this);
    dialog.username = settings_.Username;
    dialog.remember = settings_.RememberPassword;
    dialog.connectOnStartup = settings_.ConnectOnStartup;
    if (settings_.RememberPassword) {
        if (const std::optional<Bytes> record = CSettingsStore::ReadPassword()) {
            dialog.password = passwordCipher_.DecryptPassword(*record).value_or("");
        }
    }
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const ServerAddress address = SplitServerText(dialog.server);
    if (ConnectAndAnnounce(address.server, address.port, dialog.username, dialog.password,
                           dialog.remember, dialog.connectOnStartup) != 0) {
        return;
    }
    dialog.history.Add(dialog.server);
    dialog.history.Write();
    ownJid_ = dialog.username + "@" + address.server;
    // Without this the title would show the previous account until the next tick.
    UpdateTitle();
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
    session_.SendPresence(PresenceAvailable, "");
    UpdateTitle();
    static_cast<LoginSettings&>(settings_) =
        CSettingsStore::StoreLogin(remember, connectOnStartup, username);
    // Without a record (the box is off, or the password is too long for one) a single zero
    // byte replaces any password remembered before.
    CSettingsStore::StorePassword(remember ? passwordCipher_.EncryptPassword(password)
                                           : std::nullopt);
    LoggedIn(server, port, username, password);
    return 0;
}
