#pragma once

#include <QDialog>

#include <string>

class CAiboLink;
class IAiboSettingsOwner;
class QComboBox;
class QLineEdit;
class QTimer;

// "AIBO Configuration": how emoticons are enacted (over Wi-Fi by the robot at an address,
// or as sounds here), the link's state while it is open, and "Connect Wi-Fi" to apply a
// choice at once. Lives for one opening; model(), channel() and address() hold what was
// read when the user pressed OK or "Connect Wi-Fi".
class CAiboConfigDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int STATUS_TIMER_INTERVAL_MS = 500;
    static constexpr const char* DEFAULT_ADDRESS = "192.168.1.1";

    // link and owner may be null.
    CAiboConfigDlg(int model, int channel, const std::string& address, CAiboLink* link,
                   IAiboSettingsOwner* owner, QWidget* parent = nullptr);

    int model() const { return model_; }
    int channel() const { return channel_; }
    const std::string& address() const { return address_; }

    void accept() override;

  private:
    void ReadControls();
    void ConnectWiFi();
    void RefreshStatus();

    int model_;
    int channel_;
    std::string address_;
    CAiboLink* link_;
    IAiboSettingsOwner* owner_;

    QComboBox* modelList_;
    QComboBox* channelList_;
    QLineEdit* addressEdit_;
    QLineEdit* statusEdit_;
    QTimer* statusTimer_;  // objectName "STATUS_TIMER"
};
