// The main window's commands that open the small dialogs: Add Buddy, Preferences, About.
#include "app/ui/AboutDlg.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/MainWindowDlg.h"
#include "app/ui/PreferencesDlg.h"

// Cancel and an empty JID both end here without a request to the server.
void CMainWindowDlg::AddBuddy() {
    CAddBuddyDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.jid.empty()) {
        return;
    }
    // The buddy shows in the tree once the server's roster push has come.
    dispatcher_.AddBuddy(dialog.jid, dialog.nickname, dialog.group);
}

void CMainWindowDlg::ShowPreferences() {
    // Works on a copy: Cancel drops it, and a setting the dialog doesn't show goes back unchanged.
    // A new preference needs a line before exec() and one after it, or it would open with the
    // dialog's own default or lose the user's choice.
    MainWindowSettings chosen = dispatcher_.Settings();
    CPreferencesDlg dialog(this);
    dialog.startMinimized = chosen.StartMinimized;
    dialog.hideWhenMinimized = chosen.HideWhenMinimized;
    dialog.showNotifications = chosen.ShowNotifications;
    dialog.reconnectAutomatically = chosen.ReconnectAutomatically;
    dialog.showOperatingSystem = chosen.ShowOperatingSystem;
    dialog.keepHistory = chosen.KeepHistory;
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    chosen.StartMinimized = dialog.startMinimized;
    chosen.HideWhenMinimized = dialog.hideWhenMinimized;
    chosen.ShowNotifications = dialog.showNotifications;
    chosen.ReconnectAutomatically = dialog.reconnectAutomatically;
    chosen.ShowOperatingSystem = dialog.showOperatingSystem;
    chosen.KeepHistory = dialog.keepHistory;
    // Nothing chosen reaches the dispatcher before this call.
    dispatcher_.SavePreferences(chosen);
}

void CMainWindowDlg::ShowAbout() {
    CAboutDlg dialog(this);
    // Blocks until the dialog is closed; the result is ignored, as there is nothing to take over.
    dialog.exec();
}
