// The main window's chat windows: one for each conversation the dispatcher opens, the lines
// it hands over written into them (with their delivered marks and the buddy's state), the
// lines typed there and the typing handed back; and the question a buddy's request to see
// the user brings.

#include <new>

#include "app/ui/MainWindowDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "roster/Jid.h"
#include "roster/ui/RosterTreeCtrl.h"

void CMainWindowDlg::ChatWithSelected() {
    // A group entry carries no JID and opens nothing; any entry of a buddy opens its chat.
    if (const QTreeWidgetItem* selected = rosterTree_->SelectedEntry()) {
        dispatcher_.OpenChatForJid(CRosterTreeCtrl::JidOf(selected));
    }
}

void CMainWindowDlg::OpenChatWindow(const std::string& bareJid) {
    CChatWindowDlg* window = nullptr;
    try {
        window = new CChatWindowDlg(this);
        window->peerJid = bareJid;
        AddChatWindow(window);
    } catch (const std::bad_alloc&) {
        delete window;
        dispatcher_.CloseConversation(bareJid);
        Prompts::Message message;
        message.text = "Out of memory";
        message.icon = Prompts::Icon::Stop;
        CurrentPrompts().Show(message);
        return;
    }
    connect(window, &CChatWindowDlg::LineEntered, this, [this, window](const std::string& line) {
        dispatcher_.EnterLine(window->peerJid, line);
    });
    connect(window, &CChatWindowDlg::InputEdited, this,
            [this, window](bool empty) { dispatcher_.InputEdited(window->peerJid, empty); });
    window->Create(bareJid);
}

void CMainWindowDlg::FocusChatWindow(const std::string& bareJid) {
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(bareJid, window) == 0) {
        window->GiveFocus();
    }
}

void CMainWindowDlg::ShowLine(const ChatLine& line) {
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(line.bareJid, window) != 0) {
        return;
    }
    // What the buddy or Pawpalio says comes to the front; the user's own lines do not.
    if (line.kind != ChatLine::Kind::Sent) {
        window->ShowAndRestore();
    }
    window->ShowLine(line);
    if (line.kind == ChatLine::Kind::Received) {
        NotifyMessage(line, window);
    }
}

void CMainWindowDlg::MarkDelivered(const std::string& bareJid, const std::string& lineId) {
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(bareJid, window) == 0) {
        window->MarkDelivered(lineId);
    }
}

void CMainWindowDlg::ShowBuddyState(const std::string& bareJid, const std::string& text) {
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(bareJid, window) == 0) {
        window->ShowBuddyState(text);
    }
}

IUserQuestions::SubscriptionReply CMainWindowDlg::AskSubscription(const RosterItem& buddy) {
    CSubscriptionRequestDlg question(this);
    question.jid = buddy.jid;
    // A buddy already on the list keeps the name and group the user gave them.
    if (!buddy.name.empty()) {
        question.nickname = buddy.name;
    }
    if (buddy.group != kRequestingGroup) {
        question.group = buddy.group;
    }
    SubscriptionReply reply;
    if (question.exec() != QDialog::Accepted) {
        return reply;  // Later
    }
    reply.answer = question.accepted == CSubscriptionRequestDlg::kAnsweredNo
                       ? SubscriptionAnswer::No
                       : SubscriptionAnswer::Yes;
    reply.nickname = question.nickname;
    reply.group = question.group;
    return reply;
}

// Looked up by address, not through the list: thousands may be open.
int CMainWindowDlg::FindChatWindow(const std::string& jid, CChatWindowDlg*& window) const {
    const auto found = chatWindowIndex_.find(NormalizeJid(jid));
    if (found == chatWindowIndex_.end()) {
        return 1;
    }
    window = found->second;
    return 0;
}

void CMainWindowDlg::AddChatWindow(CChatWindowDlg* window) {
    chatWindows_.push_back(window);
    chatWindowIndex_.emplace(NormalizeJid(window->peerJid), window);
}

// The last window takes the place of the one that goes; the order may change.
int CMainWindowDlg::RemoveChatWindow(const std::string& jid) {
    dispatcher_.CloseConversation(jid);
    if (chatWindows_.empty()) {
        return 0;
    }
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(jid, window) != 0) {
        return 1;
    }
    chatWindowIndex_.erase(NormalizeJid(jid));
    for (std::size_t i = 0; i < chatWindows_.size(); ++i) {
        if (chatWindows_[i] == window) {
            chatWindows_[i] = chatWindows_.back();
            chatWindows_.pop_back();
            break;
        }
    }
    return 0;
}

void CMainWindowDlg::CloseChatWindows() {
    chatWindowIndex_.clear();
    std::vector<CChatWindowDlg*> windows;
    windows.swap(chatWindows_);
    for (CChatWindowDlg*& window : windows) {
        dispatcher_.CloseConversation(window->peerJid);
        delete window;
        window = nullptr;
    }
}

void CMainWindowDlg::CloseChatWindow(const std::string& bareJid) {
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(bareJid, window) == 0) {
        window->CloseChat();
    }
}
