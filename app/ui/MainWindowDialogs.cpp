// The main window's commands that open the small dialogs: Add Buddy, Preferences, About.
#include "app/MessageTexts.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/MainWindowDlg.h"
#include "app/ui/PreferencesDlg.h"
#include "settings/SettingsStore.h"

void CMainWindowDlg::AddBuddy() {
    CAddBuddyDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.jid.empty()) {
        return;
    }
    // The buddy shows in the tree once the server's roster push has come.
    AskForBuddy(dialog.jid, dialog.nickname, dialog.group);
}

void CMainWindowDlg::AskForBuddy(const std::string& jid, const std::string& nickname,
                                 const std::string& group) {
    session_.SetRosterItem(jid, nickname.empty() ? jid : nickname,
                           group.empty() ? kUnfiledGroup : group, true);
}

void CMainWindowDlg::ShowPreferences() {
    CPreferencesDlg dialog(this);
    dialog.startMinimized = settings_.StartMinimized;
    dialog.hideWhenMinimized = settings_.HideWhenMinimized;
    dialog.showNotifications = settings_.ShowNotifications;
    dialog.reconnectAutomatically = settings_.ReconnectAutomatically;
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    settings_.StartMinimized = dialog.startMinimized;
    settings_.HideWhenMinimized = dialog.hideWhenMinimized;
    CSettingsStore::SaveSettings(settings_.StartMinimized, settings_.HideWhenMinimized);
    settings_.ShowNotifications = dialog.showNotifications;
    settings_.ReconnectAutomatically = dialog.reconnectAutomatically;
    CSettingsStore::SaveDesktopSettings(settings_.ShowNotifications,
                                        settings_.ReconnectAutomatically);
    // Switched off while waiting for the next try: no try comes.
    if (!settings_.ReconnectAutomatically) {
        StopReconnecting();
    }
}

void CMainWindowDlg::ShowAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}
