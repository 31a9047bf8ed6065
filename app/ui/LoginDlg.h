#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "settings/ServerHistory.h"

class XmppSession;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Pawpalio Login": server (with the history of servers used before, which can be reset
// or have one server taken out), user name and password; it can also create an account on
// the chosen server.
class CLoginDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_CREATE_ACCOUNT = 1029;
    static constexpr int IDC_RESET_SERVERS = 1028;
    // The program's own: the server shown taken out of the history.
    static constexpr int IDC_FORGET_SERVER = 1075;
    static constexpr int IDC_SERVER = 1076;
    static constexpr int IDC_USERNAME = 1077;
    static constexpr int IDC_PASSWORD = 1078;
    static constexpr int IDC_REMEMBER = 1074;
    static constexpr int IDC_CONNECT_ON_STARTUP = 1073;

    CLoginDlg(XmppSession* session, QWidget* parent = nullptr);

    QLineEdit* passwordEdit;
    QComboBox* serverList;
    // Exchanged with the controls: put in when the dialog opens, taken back by "&Login". An
    // empty server text opens with the most recent server of the history.
    bool remember = false;
    bool connectOnStartup = false;
    std::string password;
    std::string server;
    std::string username;
    ServerHistory history;
    XmppSession* session;
    // Told the servers (host names) the history names no more after "Reset Server List" or
    // "Forget Server", when there are any: the accounts on them are forgotten.
    std::function<void(const std::vector<std::string>& servers)> onServersForgotten;

    void ResetServerList();
    // Takes the server text shown out of the history, when it holds it; the list then
    // shows the most recent server left (DEFAULT_SERVER when none is).
    void ForgetServer();
    void CreateAccount();
    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnInitDialog();
    void TakeData();
    void PutData();
    void TellForgotten(const ServerSlots& before);

    QLineEdit* usernameEdit_;
    QCheckBox* rememberBox_;
    QCheckBox* connectOnStartupBox_;
    bool initialised_ = false;
    bool registering_ = false;  // RegisterAccount runs the event loop while it waits
};
