// The status line below the buddy tree (and the icon's tooltip) while the connection is
// lost after a login: what the dispatcher's tries to log in again do, and the button that
// makes the next try at once.
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include "app/ui/MainWindowDlg.h"
#include "platform/ShownText.h"

void CMainWindowDlg::ShowConnectionStatus(const ReconnectionText& text) {
    const QString line = ShownText(QString::fromStdString(text.line));
    const QString detail = ShownText(QString::fromStdString(text.detail));
    // Rich text made from plain text: nothing a server says is read as markup.
    const QString tip =
        detail.isEmpty() ? QString() : Qt::convertFromPlainText(detail, Qt::WhiteSpaceNormal);
    if (connectionStatus_->toolTip() != tip) {
        connectionStatus_->setToolTip(tip);
    }
    const bool canTryNow = dispatcher_.CanReconnectNow();
    if (connectionStatus_->text() != line || connectionStatus_->isHidden() != line.isEmpty() ||
        reconnectButton_->isHidden() == canTryNow) {
        connectionStatus_->setText(line);
        connectionStatus_->setHidden(line.isEmpty());
        reconnectButton_->setVisible(canTryNow);
        LayOut();  // a longer line may take another row from the tree
    }
    SetTrayToolTip(line.isEmpty() ? QString() : line + '\n' + detail);
}
