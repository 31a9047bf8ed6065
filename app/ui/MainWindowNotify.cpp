// Desktop notifications of new messages: a buddy on the roster writes while that buddy's
// chat window is not the active window. Clicking the notification brings the window up.
// While a flood of buddies' messages waits for their windows, one notification and the
// line below the tree say so instead.
#include <QLabel>
#include <QRegularExpression>

#include "app/ui/MainWindowDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "platform/ShownText.h"

namespace {

// Enough of a message to know what it is about; the chat window has the rest.
constexpr int kLongestShown = 200;
// Of a long message only its beginning is looked at for that.
constexpr std::size_t kLookedAt = 64 * 1024;

// The key of the notification about waiting messages: no address has a space.
const char* const kWaitingKey = " waiting";

// The first line that holds anything, cut to kLongestShown characters.
QString FirstLine(const std::string& body) {
    const QStringList lines = QString::fromStdString(body.substr(0, kLookedAt))
                                  .split(QRegularExpression(QStringLiteral("[\r\n]")));
    QString line;
    for (const QString& candidate : lines) {
        line = candidate.trimmed();
        if (!line.isEmpty()) {
            break;
        }
    }
    if (line.size() > kLongestShown) {
        int cut = kLongestShown;
        if (line[cut].isLowSurrogate()) {
            --cut;  // not between the halves of one character
        }
        line = line.left(cut) + QChar(0x2026);
    }
    return line;
}

}  // namespace

void CMainWindowDlg::NotifyMessage(const ChatLine& line, const CChatWindowDlg* window) {
    // While messages wait, the one notification about them says enough.
    if (!dispatcher_.Settings().ShowNotifications || window->isActiveWindow() ||
        dispatcher_.WaitingConversations() > 0) {
        return;
    }
    RosterItem buddy;
    if (dispatcher_.FindItem(line.bareJid, buddy) != 0) {
        return;
    }
    const std::string& label = buddy.name.empty() ? buddy.jid : buddy.name;
    notifications_.Show(QString::fromStdString(line.bareJid),
                        ShownText(QString::fromStdString(label)), ShownText(FirstLine(line.text)));
}

void CMainWindowDlg::OnNotificationClicked(const QString& bareJid) {
    const std::string jid = bareJid.toStdString();
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(jid, window) != 0) {
        // Closed since: it opens again, as from the tree.
        dispatcher_.OpenChatForJid(jid);
        if (FindChatWindow(jid, window) != 0) {
            return;
        }
    }
    window->ShowAndRestore();
    window->GiveFocus();
}

void CMainWindowDlg::ShowWaiting(std::size_t buddies) {
    const QString text =
        buddies == 0 ? QString()
                     : QStringLiteral(
                           "Messages of %1 %2 wait for their chat windows, which open "
                           "a few at a time.")
                           .arg(buddies)
                           .arg(buddies == 1 ? QStringLiteral("buddy") : QStringLiteral("buddies"));
    const bool began = waitingStatus_->isHidden() && buddies > 0;
    if (waitingStatus_->text() != text) {
        waitingStatus_->setText(text);
        waitingStatus_->setHidden(buddies == 0);
        LayOut();  // a longer line may take another row from the tree
    }
    if (began && dispatcher_.Settings().ShowNotifications) {
        notifications_.Show(QString::fromLatin1(kWaitingKey), QStringLiteral("Pawpalio"), text);
    }
}
