#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

// "A new buddy wants to see you!": a buddy asks to see the user's presence. "Yes" and "No"
// both close with OK (accepted 1 or 0) and hand back the group and nickname typed for the
// buddy; "Later" (and Escape) closes with Cancel.
class CSubscriptionRequestDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_JID = 1089;
    static constexpr int IDC_NICKNAME = 1085;
    static constexpr int IDC_GROUP = 1086;
    static constexpr int IDC_NO = 1028;
    // What `accepted` holds after OK.
    static constexpr int kAnsweredNo = 0;
    static constexpr int kAnsweredYes = 1;

    explicit CSubscriptionRequestDlg(QWidget* parent = nullptr);

    // Members, in order.
    std::string jid;
    std::string group = "Friends";
    std::string nickname;
    int accepted = kAnsweredNo;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Answer(int answer);

    QLabel* jidText_;
    QLineEdit* groupEdit_;
    QLineEdit* nicknameEdit_;
    bool initialised_ = false;
};
