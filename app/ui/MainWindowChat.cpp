// The main window's conversations: delivering received messages into chat windows (and
// letting the robot enact their emoticons), sending the lines typed there, opening chat
// windows and answering a buddy's request on the way, and the buddy commands beside them:
// Add Buddy, Preferences and About.

#include <QTreeWidget>
#include <ctime>
#include <new>

#include "app/MessageTexts.h"
#include "app/SettingsStore.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/MainWindowDlg.h"
#include "app/ui/PreferencesDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "chat/ChatLines.h"
#include "chat/TriggerSearch.h"
#include "chat/ui/ChatWindowDlg.h"
#include "roster/Jid.h"

namespace {

const char* const kUnfiled = "Unfiled";

}  // namespace

void CMainWindowDlg::DeliverMessage(const SessionEvent& event) {
    const std::string bare = SplitJid(event.from).first;
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(bare, window) != 0) {
        // A stranger's message leaves no trace, not even a main window brought back.
        RosterItem known;
        if (rosterCopy.FindByLabel(bare, known) != 0) {
            return;
        }
        show();
        if (isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
        }
        OpenChatForJid(bare);
        // Still none: the user refused the buddy's request, or no window could be made.
        if (FindChatWindow(bare, window) != 0) {
            return;
        }
    }
    window->ShowAndRestore();
    window->AppendLine(ReceivedPrefix(std::time(nullptr), event.from), event.body);

    if (!enactEmoticons || !enactPolicy.ShouldEnact(bare)) {
        return;
    }
    int number = 0;
    std::size_t position = 0;
    if (FindTrigger(emoticonStore, event.body, number, position) == 0) {
        aiboLink.PlayEmoticon(number);
    }
}

void CMainWindowDlg::SendPendingLines() {
    for (std::size_t i = 0; i < chatWindows.size(); ++i) {
        CChatWindowDlg* window = chatWindows[i];
        const std::string line = window->TakePending();
        if (line.empty()) {
            continue;
        }
        const SessionEvent message{ownJid, window->peerJid, line, line};
        const int sent = session.SendChatMessage(window->peerJid, message);
        window->AppendLine(SentPrefix(std::time(nullptr)), line);
        if (sent != 0) {
            window->AppendLine(kNotSentNotice, "");
        }
    }
}

void CMainWindowDlg::OpenChatForJid(const std::string& text) {
    RosterItem item;
    if (rosterCopy.FindByLabel(text, item) == 0) {
        OpenChat(item);
    }
}

void CMainWindowDlg::ChatWithSelected() {
    const QList<QTreeWidgetItem*> selected = rosterTree->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    RosterItem item;
    if (rosterCopy.FindByLabel(selected.first()->text(0).toStdString(), item) == 0) {
        OpenChat(item);
    }
}

void CMainWindowDlg::OpenChat(RosterItem item) {
    if (item.requestPending != 0) {
        CSubscriptionRequestDlg question(this);
        question.jid = item.jid;
        ++subscriptionQuestions_;
        const int answer = question.exec();
        --subscriptionQuestions_;
        if (answer == QDialog::Accepted && question.accepted == 0) {
            session.SendUnsubscribed(item.jid);
            session.SendUnsubscribed(item.jid);
            DeleteBuddy(item.jid, std::string());
            // An entry that holds nothing but the request (no subscription either way, none
            // asked) is not on the server's roster, so no removal will come back for it.
            RosterList& roster = session.Roster();
            if (const auto index = roster.FindItem(item.jid);
                index && roster[*index].subscription == 0 && roster[*index].askSubscribe == 0) {
                roster.RemoveItem(item.jid);
                rosterCopy = roster;
                rosterDirty = true;
            }
            return;
        }
        if (answer == QDialog::Accepted) {
            const std::string nickname = question.nickname.empty() ? item.jid : question.nickname;
            const std::string group = question.group.empty() ? kUnfiled : question.group;
            session.SetRosterItem(item.jid, nickname, group, true);
            session.RequestRoster();
        }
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
    for (CChatWindowDlg* open : chatWindows) {
        if (open->peerJid == jid) {
            window = open;
            return 0;
        }
    }
    return 1;
}

void CMainWindowDlg::AddChatWindow(CChatWindowDlg* window) {
    chatWindows.push_back(window);
}

// The last window takes the place of the one that goes; the order may change.
int CMainWindowDlg::RemoveChatWindow(const std::string& jid) {
    if (chatWindows.empty()) {
        return 0;
    }
    for (std::size_t i = 0; i < chatWindows.size(); ++i) {
        if (chatWindows[i]->peerJid == jid) {
            chatWindows[i] = chatWindows.back();
            chatWindows.pop_back();
            return 0;
        }
    }
    return 1;
}

void CMainWindowDlg::CloseChatWindows() {
    std::vector<CChatWindowDlg*> windows;
    windows.swap(chatWindows);
    for (CChatWindowDlg*& window : windows) {
        delete window;
        window = nullptr;
    }
}

void CMainWindowDlg::AddBuddy() {
    CAddBuddyDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.jid.empty()) {
        return;
    }
    const std::string nickname = dialog.nickname.empty() ? dialog.jid : dialog.nickname;
    const std::string group = dialog.group.empty() ? kUnfiled : dialog.group;
    // The buddy shows in the tree once the server's roster push has come.
    session.SetRosterItem(dialog.jid, nickname, group, true);
}

void CMainWindowDlg::ShowPreferences() {
    CPreferencesDlg dialog(this);
    dialog.startMinimized = StartMinimized ? 1 : 0;
    dialog.hideWhenMinimized = HideWhenMinimized ? 1 : 0;
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    StartMinimized = dialog.startMinimized != 0;
    HideWhenMinimized = dialog.hideWhenMinimized != 0;
    CSettingsStore::SaveSettings(StartMinimized, HideWhenMinimized);
}

void CMainWindowDlg::ShowAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}
