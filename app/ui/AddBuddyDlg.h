#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

// "Add Buddy": the JID, nickname and group of a new buddy, with example JIDs for buddies on
// this server, on other servers and behind the gateways.
class CAddBuddyDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_JID = 1084;
    static constexpr int IDC_NICKNAME = 1085;
    static constexpr int IDC_GROUP = 1086;

    explicit CAddBuddyDlg(QWidget* parent = nullptr);

    // Exchanged with the controls: put in when the dialog opens, taken back by OK.
    std::string group = "Friends";
    std::string jid;
    std::string nickname = "nickname";

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* jidEdit_;
    QLineEdit* nicknameEdit_;
    QLineEdit* groupEdit_;
    bool initialised_ = false;
};
