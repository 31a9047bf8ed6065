// The dispatcher's conversation history: opened for the account at each login (while
// Preferences keep one), closed at logout; every line the windows show goes into it first,
// a tick's lines in one transaction; what goes wrong with it is told to the user, one
// notice at a time; and what the user deletes of it.
#include <QDateTime>

#include <algorithm>

#include "app/Dispatcher.h"
#include "roster/Jid.h"

void Dispatcher::OpenHistory(const std::string& account) {
    if (settings_.KeepHistory) {
        history_.Open(account);
    } else {
        // Nothing is kept, and what was stored stays as it is.
        history_.Close();
    }
}

void Dispatcher::FollowKeepHistory() {
    if (!settings_.KeepHistory) {
        StopArchive();
        history_.Close();
        return;
    }
    if (Connected() && !history_.Keeps()) {
        // What the archive would bring now the windows showed as it came.
        catchUpWanted_ = false;
        history_.Open(ownJid_);
    }
}

std::string Dispatcher::HistoryAccount() const {
    return history_.Keeps() ? history_.Account() : ownJid_;
}

bool Dispatcher::DeleteHistory(const std::string& jid) {
    if (!history_.Delete(HistoryAccount(), jid)) {
        return false;
    }
    // Lines that wait for the connection show again in the emptied window, as waiting.
    if (!Connected()) {
        for (Conversation& conversation : conversations_) {
            if (!jid.empty() && !SameJid(conversation.bareJid, jid)) {
                continue;
            }
            for (PendingLine& pending : conversation.pendingLines) {
                pending.shownWaiting = false;
            }
        }
    }
    emit HistoryDeleted(jid);
    return true;
}

std::vector<std::string> Dispatcher::AccountsWithHistory(
    const std::vector<std::string>& servers) const {
    return history_.AccountsOn(servers);
}

std::vector<std::string> Dispatcher::RemoveHistories(const std::vector<std::string>& accounts) {
    const bool open = history_.Keeps();
    if (open && std::any_of(accounts.begin(), accounts.end(), [&](const std::string& account) {
            return SameJid(account, history_.Account());
        })) {
        StopArchive();
    }
    std::vector<std::string> left = history_.Remove(accounts);
    if (open && !history_.Keeps()) {
        emit HistoryDeleted({});
    }
    return left;
}

// Like the session's notices, one at a time: ticks go on while the box is open.
void Dispatcher::ShowHistoryProblem() {
    if (showingNotice_ || historyProblems_.empty()) {
        return;
    }
    const std::string problem = historyProblems_.front();
    historyProblems_.pop_front();
    showingNotice_ = true;
    emit Notice(problem, Prompts::Icon::Warning);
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
