// The dispatcher's conversation history: opened for the account at each login, closed at
// logout; every line the windows show goes into it first, a tick's lines in one
// transaction; and what goes wrong with it is told to the user, one notice at a time.
#include <QDateTime>

#include "app/Dispatcher.h"
#include "roster/Jid.h"

void Dispatcher::OpenHistory(const std::string& account) {
    history_.Open(account);
}

// Like the session's notices, one at a time: ticks go on while the box is open.
void Dispatcher::ShowHistoryProblem() {
    if (showingNotice_ || historyProblems_.empty()) {
        return;
    }
    const std::string problem = historyProblems_.front();
    historyProblems_.pop_front();
    showingNotice_ = true;
    emit Notice(problem, CPrompts::Icon::Warning);
    showingNotice_ = false;
}

void Dispatcher::RecordAndShow(std::vector<ChatLine>& lines) {
    if (lines.empty()) {
        return;
    }
    const std::vector<HistoryStore::Added> added =
        history_.Record(lines, QDateTime::currentMSecsSinceEpoch());
    std::vector<WaitingLine> toEnact;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Held already: a window showed it when it first came.
        if (added[i] == HistoryStore::Added::AlreadyHeld) {
            continue;
        }
        emit LineAdded(lines[i]);
        if (lines[i].kind != ChatLine::Kind::Received) {
            continue;
        }
        const std::string buddy = SplitJid(lines[i].from).first;
        // His line ends his typing (the view may have closed the conversation meanwhile).
        if (Conversation* open = FindOpen(buddy)) {
            SetBuddyTyping(*open, false);
        }
        // A line the server kept while the user was away is history: the robot does not
        // act out what was said before the login.
        if (lines[i].sentMs >= loginMs_) {
            toEnact.push_back({buddy, lines[i].text});
        }
    }
    // Only once every line shows.
    Enact(std::move(toEnact));
}
