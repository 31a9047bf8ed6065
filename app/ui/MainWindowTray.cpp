// The main window's notification-area icon. There is none yet (and on a desktop without a
// notification area there never is), so a hidden window could not be brought back:
// minimizing hides the window only while an icon shows.
#include "app/ui/MainWindowDlg.h"

void CMainWindowDlg::AddTrayIcon() {}

// Called on both closing paths.
void CMainWindowDlg::RemoveTrayIcon() {}

bool CMainWindowDlg::TrayIconShowing() const {
    return false;
}

bool CMainWindowDlg::HidesWhenMinimized() const {
    return settings_.HideWhenMinimized && TrayIconShowing();
}
