// The main window's conversations: delivering received messages into chat windows (and
// letting the robot enact their emoticons), sending the lines typed there, and opening
// chat windows, answering a buddy's request on the way.

#include <ctime>
#include <new>

#include "app/MessageTexts.h"
#include "app/ui/MainWindowDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "chat/ChatLines.h"
#include "chat/TriggerSearch.h"
#include "chat/ui/ChatWindowDlg.h"
#include "platform/ui/WidgetPlacement.h"
#include "roster/Jid.h"
#include "roster/ui/RosterTreeCtrl.h"

void CMainWindowDlg::DeliverMessage(const SessionEvent& event) {
    const std::string bare = SplitJid(event.from).first;
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(bare, window) != 0) {
        // A stranger's message leaves no trace, not even a main window brought back.
        if (!rosterCopy_.FindItem(bare)) {
            return;
        }
        ShowRestored(*this);
        OpenChatForJid(bare);
        // Still none: the user refused the buddy's request, or no window could be made.
        if (FindChatWindow(bare, window) != 0) {
            return;
        }
    }
    window->ShowAndRestore();
    window->AppendLine(ReceivedPrefix(std::time(nullptr), event.from), event.body);
    NotifyMessage(bare, event.body, window);

    if (!enactEmoticons_ || !enactPolicy_.ShouldEnact(bare)) {
        return;
    }
    int number = 0;
    std::size_t position = 0;
    if (FindTrigger(Emoticons(), event.body, number, position) == 0) {
        aiboLink_.PlayEmoticon(number);
    }
}

void CMainWindowDlg::SendPendingLines() {
    for (std::size_t i = 0; i < chatWindows_.size(); ++i) {
        CChatWindowDlg* window = chatWindows_[i];
        const std::string line = window->TakePending();
        if (line.empty()) {
            continue;
        }
        const SessionEvent message{ownJid_, window->peerJid, line, line};
        const int sent = Session().SendChatMessage(window->peerJid, message);
        window->AppendLine(SentPrefix(std::time(nullptr)), line);
        if (sent != 0) {
            window->AppendLine(kNotSentNotice, "");
        }
    }
}

void CMainWindowDlg::OpenChatForJid(const std::string& jid) {
    RosterItem item;
    if (FindItem(jid, item) == 0) {
        OpenChat(item);
    }
}

void CMainWindowDlg::ChatWithSelected() {
    // A group entry carries no JID and opens nothing; any entry of a buddy opens its chat.
    if (const QTreeWidgetItem* selected = rosterTree_->SelectedEntry()) {
        OpenChatForJid(CRosterTreeCtrl::JidOf(selected));
    }
}

// The subscription question; false when the answer was "No" and no chat window opens.
bool CMainWindowDlg::AnswerRequest(const RosterItem& item) {
    CSubscriptionRequestDlg question(this);
    question.jid = item.jid;
    // A buddy already on the list keeps the name and group the user gave them.
    if (!item.name.empty()) {
        question.nickname = item.name;
    }
    if (item.group != "Requesting") {
        question.group = item.group;
    }
    ++subscriptionQuestions_;
    const int answer = question.exec();
    --subscriptionQuestions_;
    const bool refused =
        answer == QDialog::Accepted && question.accepted == CSubscriptionRequestDlg::kAnsweredNo;
    if (refused) {
        Session().SendUnsubscribed(item.jid);
        Session().SendUnsubscribed(item.jid);
        // A stranger goes; a buddy the user follows stays, only without the user's presence.
        if (item.IsRequestOnly()) {
            DeleteBuddy(item.jid);
        }
        Session().DropRequestEntry(item.jid);
    } else if (answer == QDialog::Accepted) {
        AskForBuddy(item.jid, question.nickname, question.group);
        Session().RequestRoster();
    }
    // The answer changed the session's list; the next message of this tick must find the
    // request answered, not pending.
    RefreshRosterCopy();
    return !refused;
}

void CMainWindowDlg::OpenChat(RosterItem item) {
    if (item.requestPending != 0 && !AnswerRequest(item)) {
        return;
    }
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(item.jid, window) == 0) {
        window->GiveFocus();
        return;
    }
    try {
        window = new CChatWindowDlg(this);
        window->peerJid = item.jid;
        AddChatWindow(window);
    } catch (const std::bad_alloc&) {
        delete window;
        CPrompts::Message message;
        message.text = "Out of memory";
        message.icon = CPrompts::Icon::Stop;
        Prompts().Show(message);
        return;
    }
    window->Create(item.jid);
}

int CMainWindowDlg::FindChatWindow(const std::string& jid, CChatWindowDlg*& window) const {
    for (CChatWindowDlg* open : chatWindows_) {
        if (SameJid(open->peerJid, jid)) {
            window = open;
            return 0;
        }
    }
    return 1;
}

void CMainWindowDlg::AddChatWindow(CChatWindowDlg* window) {
    chatWindows_.push_back(window);
}

// The last window takes the place of the one that goes; the order may change.
int CMainWindowDlg::RemoveChatWindow(const std::string& jid) {
    if (chatWindows_.empty()) {
        return 0;
    }
    for (std::size_t i = 0; i < chatWindows_.size(); ++i) {
        if (SameJid(chatWindows_[i]->peerJid, jid)) {
            chatWindows_[i] = chatWindows_.back();
            chatWindows_.pop_back();
            return 0;
        }
    }
    return 1;
}

void CMainWindowDlg::CloseChatWindows() {
    std::vector<CChatWindowDlg*> windows;
    windows.swap(chatWindows_);
    for (CChatWindowDlg*& window : windows) {
        delete window;
        window = nullptr;
    }
}
