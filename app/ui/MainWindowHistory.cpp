// The main window's side of the conversation history: "Search History..." over every
// conversation of the account, a chat window opened at the line chosen, and windows that
// read their lines again when the server's archive brought more.
#include "app/ui/MainWindowDlg.h"
#include "app/ui/SearchHistoryDlg.h"
#include "chat/ui/ChatWindowDlg.h"

void CMainWindowDlg::SearchHistory() {
    CSearchHistoryDlg search(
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
