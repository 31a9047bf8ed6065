// The main window's notification-area icon, which is still to come.
#include "app/ui/MainWindowDlg.h"

void CMainWindowDlg::AddTrayIcon() {}

// Called on both closing paths.
void CMainWindowDlg::RemoveTrayIcon() {}

bool CMainWindowDlg::HidesWhenMinimized() const {
    return settings_.HideWhenMinimized;
}
