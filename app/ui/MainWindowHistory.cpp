// The main window's side of the conversation history: "Search History..." over every
// conversation of the account, a chat window opened at the line chosen, windows that read
// their lines again when the server's archive brought more; "Delete History..." for one
// buddy or all, and the histories of the accounts whose servers the login dialog forgot.
#include "app/MessageTexts.h"
#include "app/ui/MainWindowDlg.h"
#include "app/ui/SearchHistoryDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "history/HistoryFiles.h"

void CMainWindowDlg::SearchHistory() {
    SearchHistoryDlg search(
        dispatcher_.History(),
        [this](const std::string& jid) {
            RosterItem buddy;
            return dispatcher_.FindItem(jid, buddy) == 0 && !buddy.name.empty() ? buddy.name : jid;
        },
        this);
    if (search.exec() != QDialog::Accepted) {
        return;
    }
    OpenChatAt(search.chosen, search.sought);
}

void CMainWindowDlg::OpenChatAt(const ChatLine& line, const std::string& found) {
    dispatcher_.OpenConversation(line.bareJid);
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(line.bareJid, window) != 0) {
        return;  // the user said no to the buddy's request
    }
    window->ShowAt(PositionOf(line), found);
    window->ShowAndRestore();
    window->GiveFocus();
}

void CMainWindowDlg::ReadHistoryAgain(const std::string& bareJid) {
    CChatWindowDlg* window = nullptr;
    if (FindChatWindow(bareJid, window) == 0) {
        window->ReadHistoryAgain();
    }
}

void CMainWindowDlg::DeleteHistory(const std::string& jid) {
    const std::string account = dispatcher_.HistoryAccount();
    if (account.empty()) {
        return;
    }
    std::string buddy;
    if (!jid.empty()) {
        RosterItem item;
        buddy = dispatcher_.FindItem(jid, item) == 0 && !item.name.empty() && item.name != jid
                    ? item.name + " (" + jid + ")"
                    : jid;
    }
    // Nothing goes unless the user says so: Enter keeps it all.
    if (Ask(DeleteHistoryQuestion(buddy, account), Prompts::Buttons::OkCancel,
            Prompts::Answer::Cancel, Prompts::Icon::Warning) != Prompts::Answer::Ok) {
        return;
    }
    if (!dispatcher_.DeleteHistory(jid)) {
        ShowMessage(HistoryNotDeletedText(), Prompts::Icon::Warning);
    }
}

void CMainWindowDlg::ForgetShownHistory(const std::string& bareJid) {
    if (!bareJid.empty()) {
        CChatWindowDlg* window = nullptr;
        if (FindChatWindow(bareJid, window) == 0) {
            window->HistoryDeleted();
        }
        return;
    }
    for (CChatWindowDlg* window : chatWindows_) {
        window->HistoryDeleted();
    }
}

void CMainWindowDlg::ForgetAccounts(const std::vector<std::string>& servers, QWidget* owner) {
    const std::vector<std::string> accounts = dispatcher_.AccountsWithHistory(servers);
    if (accounts.empty()) {
        return;
    }
    // A forgotten account keeps nothing here unless the user says so.
    if (Ask(ForgetAccountsQuestion(accounts), Prompts::Buttons::YesNo, Prompts::Answer::Yes,
            Prompts::Icon::Question, owner) != Prompts::Answer::Yes) {
        return;
    }
    const std::vector<std::string> left = dispatcher_.RemoveHistories(accounts);
    if (!left.empty()) {
        Ask(HistoriesNotRemovedText(left, HistoryFiles::DefaultFolder()), Prompts::Buttons::Ok,
            Prompts::Answer::Ok, Prompts::Icon::Warning, owner);
    }
}
