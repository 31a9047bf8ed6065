// Desktop notifications of new messages: a buddy on the roster writes while that buddy's
// chat window is not the active window. Clicking the notification brings the window up.
#include <QRegularExpression>

#include "app/ui/MainWindowDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "platform/ShownText.h"

namespace {

// Enough of a message to know what it is about; the chat window has the rest.
constexpr int kLongestShown = 200;

// The first line that holds anything, cut to kLongestShown characters.
QString FirstLine(const std::string& body) {
    const QStringList lines =
        QString::fromStdString(body).split(QRegularExpression(QStringLiteral("[\r\n]")));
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
    if (!dispatcher_.Settings().ShowNotifications || window->isActiveWindow()) {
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
