// The main window's notification-area icon and its menu: showing and hiding the window,
// the online status, the enact switch and Exit without opening the window. On a desktop
// without a notification area there is no icon, so minimizing never hides the window
// there: nothing could bring it back.
#include <QMenu>
#include <QTextDocument>

#include "app/ui/AppIcon.h"
#include "app/ui/MainWindowDlg.h"
#include "platform/ui/DialogControls.h"
#include "platform/ui/WidgetPlacement.h"

namespace {

const char* const kTrayTip = "Pawpalio";

}  // namespace

void CMainWindowDlg::BuildTrayMenu() {
    trayMenu_ = std::make_unique<QMenu>();
    QAction* showHide =
        AddCommand(trayMenu_.get(), "&Show / Hide", ID_SHOW_HIDE, "showHideAction", this);
    trayMenu_->setDefaultAction(showHide);  // shown in bold
    AddStatusMenu(trayMenu_.get());
    AddCommand(trayMenu_.get(), "Do &Not Enact Emoticons", ID_DO_NOT_ENACT_EMOTICONS,
               "doNotEnactEmoticonsAction", this)
        ->setCheckable(true);
    AddCommand(trayMenu_.get(), "E&xit", ID_TRAY_EXIT, "exitAction", this);
    connect(trayMenu_.get(), &QMenu::aboutToShow, this, &CMainWindowDlg::ShowEnactState);
}

void CMainWindowDlg::AddTrayIcon() {
    trayWanted_ = true;
    ShowTrayIcon();
}

// The icon is made once a notification area is there: at start, or on a later tick when
// the desktop's panel comes after the program. It docks again by itself when the panel
// is started anew.
void CMainWindowDlg::ShowTrayIcon() {
    if (!trayWanted_ || trayIcon_ != nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    trayIcon_ = new QSystemTrayIcon(ApplicationIcon(), this);
    trayIcon_->setContextMenu(trayMenu_.get());  // the right button shows it
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnTrayNotify(reason); });
    SetTrayToolTip(trayStatus_);
    ShowEnactState();
    trayIcon_->show();
}

// Called on both closing paths.
void CMainWindowDlg::RemoveTrayIcon() {
    trayWanted_ = false;
    if (trayIcon_ != nullptr) {
        trayIcon_->hide();
    }
}

bool CMainWindowDlg::TrayIconShowing() const {
    return trayIcon_ != nullptr && trayIcon_->isVisible() &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

bool CMainWindowDlg::HidesWhenMinimized() const {
    return dispatcher_.Settings().HideWhenMinimized && TrayIconShowing();
}

void CMainWindowDlg::KeepReachable() {
    ShowTrayIcon();
    if (isHidden() && dispatcher_.Running() && !TrayIconShowing()) {
        showMinimized();
    }
}

void CMainWindowDlg::SetTrayToolTip(const QString& status) {
    trayStatus_ = status;
    if (trayIcon_ == nullptr) {
        return;
    }
    // The status holds a server's words: made rich text from plain text, so none is markup.
    const QString tip =
        status.isEmpty() ? QString::fromLatin1(kTrayTip)
                         : Qt::convertFromPlainText(QString::fromLatin1(kTrayTip) + '\n' + status,
                                                    Qt::WhiteSpaceNormal);
    if (trayIcon_->toolTip() != tip) {
        trayIcon_->setToolTip(tip);
    }
}

int CMainWindowDlg::OnTrayNotify(QSystemTrayIcon::ActivationReason reason) {
    // The right button's menu is the icon's context menu, which the icon shows itself.
    if (reason == QSystemTrayIcon::DoubleClick) {
        OnCommand(ID_SHOW_HIDE);
    }
    return 1;
}

void CMainWindowDlg::ShowHide() {
    if (isMinimized() || isHidden()) {
        ShowRestored(*this);
        raise();
        activateWindow();
        return;
    }
    // Hidden only while the icon can bring it back.
    if (TrayIconShowing()) {
        hide();
    }
    setWindowState(windowState() | Qt::WindowMinimized);
}
