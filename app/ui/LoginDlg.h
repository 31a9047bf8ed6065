#pragma once

#include <QDialog>
#include <string>

#include "settings/ServerHistory.h"

class CJabberSession;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Pawpalio Login": server (with the history of servers used before), user name and
// password; it can also create an account on the chosen server.
class CLoginDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_CREATE_ACCOUNT = 1029;
    static constexpr int IDC_RESET_SERVERS = 1028;
    static constexpr int IDC_SERVER = 1076;
    static constexpr int IDC_USERNAME = 1077;
    static constexpr int IDC_PASSWORD = 1078;
    static constexpr int IDC_REMEMBER = 1074;
    static constexpr int IDC_CONNECT_ON_STARTUP = 1073;

    CLoginDlg(CJabberSession* session, QWidget* parent = nullptr);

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
    CJabberSession* session;

    void ResetServerList();
    void CreateAccount();
    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnInitDialog();
    void TakeData();
    void PutData();

    QLineEdit* usernameEdit_;
    QCheckBox* rememberBox_;
    QCheckBox* connectOnStartupBox_;
    bool initialised_ = false;
    bool registering_ = false;  // RegisterAccount runs the event loop while it waits
};
