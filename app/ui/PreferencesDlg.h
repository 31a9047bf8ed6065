#pragma once

#include <QDialog>

class QCheckBox;

// "Pawpalio Preferences": how the main window starts and whether it hides when minimized,
// whether new messages show a desktop notification, whether a lost connection is logged in
// again by itself, whether the software version others may ask for names the operating
// system, and whether the conversations are kept in a history on this computer.
class CPreferencesDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_START_MINIMIZED = 1079;
    static constexpr int IDC_HIDE_WHEN_MINIMIZED = 1080;
    static constexpr int IDC_SHOW_NOTIFICATIONS = 1081;
    static constexpr int IDC_RECONNECT = 1082;
    static constexpr int IDC_SHOW_OPERATING_SYSTEM = 1083;
    static constexpr int IDC_KEEP_HISTORY = 1084;

    explicit CPreferencesDlg(QWidget* parent = nullptr);

    // Exchanged with the check boxes: put in when the dialog opens, taken back by OK.
    bool hideWhenMinimized = false;
    bool startMinimized = false;
    bool showNotifications = true;
    bool reconnectAutomatically = true;
    bool showOperatingSystem = false;
    bool keepHistory = true;

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QCheckBox* startMinimizedBox_;
    QCheckBox* hideWhenMinimizedBox_;
    QCheckBox* showNotificationsBox_;
    QCheckBox* reconnectBox_;
    QCheckBox* operatingSystemBox_;
    QCheckBox* keepHistoryBox_;
    bool initialised_ = false;
};
