// Logging in again by itself when the connection was lost after a login (CReconnector
// decides when and whether), and the status line that tells the user what it does.
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QRandomGenerator>
#include <QTextDocument>

#include "app/MessageTexts.h"
#include "app/ui/MainWindowDlg.h"
#include "platform/NestedWait.h"
#include "platform/ShownText.h"

namespace {

// A steady clock: changes of the wall clock move no try.
std::int64_t Now() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

double Spread() {
    return QRandomGenerator::global()->generateDouble();
}

}  // namespace

void CMainWindowDlg::LoggedIn(const std::string& server, int port, const std::string& username,
                              const std::string& password) {
    reconnector_.LoggedIn({server, port, username, password}, Now());
    ShowConnectionStatus();
}

void CMainWindowDlg::StopReconnecting() {
    reconnector_.Stop();
    ShowConnectionStatus();
}

void CMainWindowDlg::WatchConnection(bool connected) {
    if (connected || reconnector_.state() != CReconnector::State::Online) {
        return;
    }
    if (Session().LostToAnotherLogin()) {
        // Two copies on one account would otherwise take the connection from each other
        // for ever.
        reconnector_.LostForGood(Session().FailureReason() +
                                 "\nThe account was logged in to from somewhere else.");
    } else {
        reconnector_.Lost(Session().FailureReason(), settings_.ReconnectAutomatically, Now(),
                          Spread());
    }
}

bool CMainWindowDlg::DeferWhileReconnecting(std::function<void()> command) {
    if (reconnector_.state() != CReconnector::State::Attempting) {
        return false;
    }
    afterReconnectTry_ = std::move(command);
    Session().CancelWait();
    return true;
}

void CMainWindowDlg::ReconnectIfDue() {
    if (!reconnector_.IsDue(Now()) || IsApplicationEnding()) {
        return;
    }
    const CReconnector::Account account = reconnector_.Attempt();
    ShowConnectionStatus();
    const int result =
        Session().Connect(account.server, account.port, account.username, account.password);
    const std::string why =
        result == CJabberSession::ConnectOk
            ? std::string()
            : LoginFailureText(result, account.server, Session().FailureReason());
    reconnector_.Attempted(result, why, Now(), Spread());
    if (result == CJabberSession::ConnectOk) {
        // As after a login by hand; the roster is on its way and the open chat windows
        // carry on.
        SendStatus(PresenceAvailable);
        UpdateTitle();
    }
    if (afterReconnectTry_) {
        const std::function<void()> command = std::move(afterReconnectTry_);
        afterReconnectTry_ = nullptr;
        StopReconnecting();
        command();
        return;
    }
    ShowConnectionStatus();
}

void CMainWindowDlg::ShowConnectionStatus() {
    const std::int64_t now = Now();
    const QString due = QDateTime::currentDateTime()
                            .addMSecs(reconnector_.DueAt() - now)
                            .toString(QStringLiteral("HH:mm:ss"));
    const ReconnectionText text = DescribeReconnection(reconnector_, now, due.toStdString());
    const QString line = ShownText(QString::fromStdString(text.line));
    const QString detail = ShownText(QString::fromStdString(text.detail));
    // Rich text made from plain text: nothing a server says is read as markup.
    const QString tip =
        detail.isEmpty() ? QString() : Qt::convertFromPlainText(detail, Qt::WhiteSpaceNormal);
    if (connectionStatus_->toolTip() != tip) {
        connectionStatus_->setToolTip(tip);
    }
    if (connectionStatus_->text() != line || connectionStatus_->isHidden() != line.isEmpty()) {
        connectionStatus_->setText(line);
        connectionStatus_->setHidden(line.isEmpty());
        LayOut();  // a longer line may take another row from the tree
    }
    SetTrayToolTip(line.isEmpty() ? QString() : line + '\n' + detail);
}
