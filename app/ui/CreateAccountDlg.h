#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

// "Create account": the server (at first the one the login dialog shows), the user name
// and the password of a new account.
class CCreateAccountDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_SERVER = 1076;
    static constexpr int IDC_USERNAME = 1077;
    static constexpr int IDC_PASSWORD = 1078;

    explicit CCreateAccountDlg(QWidget* parent = nullptr);

    // Put into the controls when the dialog is shown; taken back by OK.
    std::string password;
    std::string username;
    std::string server;

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* passwordEdit_;
    QLineEdit* usernameEdit_;
    QLineEdit* serverEdit_;
    bool initialised_ = false;
};
