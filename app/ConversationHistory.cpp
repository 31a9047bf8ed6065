/*
 * Translates between the chat's lines and positions and those of the history store, and keeps one
 * account's store open at a time. account_ is set only by a successful Open and cleared by Close,
 * which lets Delete and Remove tell the open account from one reached only through its files.
 * Record writes lines and puts the store's ids and times back into them; together these form the
 * positions by which the paging methods and Find move through a conversation.
 */
#include "app/ConversationHistory.h"

#include <QDateTime>
#include <QFileInfo>

#include <limits>

#include "history/HistoryFiles.h"
#include "roster/Jid.h"

namespace {

// Conversations are kept under the buddy's address as addresses compare.
std::string BuddyOf(const std::string& jid) {
    // Recording and looking up both go through this key. A method that passed the JID as given
    // could miss lines stored under another spelling of it.
    return NormalizeJid(SplitJid(jid).first);
}

HistoryPosition ToHistory(ChatPosition position) {
    return {position.sentMs, position.id};
}

std::vector<ChatLine> ToChat(const std::vector<HistoryLine>& lines) {
    std::vector<ChatLine> chat;
    chat.reserve(lines.size());
    for (const HistoryLine& line : lines) {
        chat.push_back(ChatLineOf(line));
    }
    return chat;
}

}  // namespace

ChatLine ChatLineOf(const HistoryLine& line) {
    ChatLine chat;
    chat.kind = line.outgoing ? ChatLine::Kind::Sent : ChatLine::Kind::Received;
    chat.bareJid = line.buddy;
    chat.from = line.from;
    chat.text = line.body;
    // shownAt counts whole seconds, sentMs milliseconds: 1700000000999 becomes 1700000000 here.
    // Positions use sentMs and the id, so lines within one second stay distinct.
    chat.shownAt = static_cast<std::time_t>(line.sentMs / 1000);
    chat.sentMs = line.sentMs;
    chat.historyId = line.id;
    chat.id = line.stanzaId;
    chat.delivered = line.delivered;
    chat.archiveId = line.archiveId;
    return chat;
}

// onProblem_ is copied and the parameter then moved into store_. Members are initialised in the
// order the class declares them, so onProblem_ has to be declared before store_.
ConversationHistory::ConversationHistory(HistoryStore::ProblemHandler onProblem)
    : onProblem_(onProblem), store_(std::move(onProblem)) {}

bool ConversationHistory::Open(const std::string& account) {
    const bool open = store_.Open(account, HistoryFiles::DefaultFolder());
    // A failed open leaves account_ empty, so no account passes for the open one.
    account_ = open ? NormalizeJid(account) : std::string();
    return open;
}

void ConversationHistory::Close() {
    store_.Close();
    account_.clear();
}

bool ConversationHistory::Delete(const std::string& account, const std::string& jid) {
    // An empty jid deletes the account's whole history, any other only that buddy's conversation.
    const auto forget = [&](HistoryStore& store) {
        return jid.empty() ? store.DeleteAll() : store.DeleteConversation(BuddyOf(jid));
    };
    if (store_.IsOpen() && SameJid(account, account_)) {
        return forget(store_);
    }
    const std::string folder = HistoryFiles::DefaultFolder();
    // With no account, folder or database file there is nothing to delete, which counts as
    // success.
    if (account.empty() || folder.empty() ||
        !QFileInfo::exists(QString::fromStdString(HistoryFiles::DatabaseFor(folder, account)))) {
        return true;
    }
    // Another account's history is opened in a store of its own, so store_ stays on the current
    // account. The result is false when either the opening or the deletion fails.
    HistoryStore store(onProblem_);
    return store.Open(account, folder) && forget(store);
}

std::vector<std::string> ConversationHistory::AccountsOn(
    const std::vector<std::string>& servers) const {
    std::vector<std::string> accounts;
    const std::string folder = HistoryFiles::DefaultFolder();
    for (const std::string& server : servers) {
        // Accounts come in the order of the servers; a server given twice is looked up twice.
        for (std::string& account : HistoryFiles::AccountsOn(folder, server)) {
            accounts.push_back(std::move(account));
        }
    }
    return accounts;
}

std::vector<std::string> ConversationHistory::Remove(const std::vector<std::string>& accounts) {
    std::vector<std::string> left;
    const std::string folder = HistoryFiles::DefaultFolder();
    for (const std::string& account : accounts) {
        // The open store is closed before its files are removed, and it stays closed even when the
        // removal fails.
        if (store_.IsOpen() && SameJid(account, account_)) {
            Close();
        }
        // Without a folder nothing can be removed, so each account given is returned as left.
        if (folder.empty() || !HistoryStore::RemoveFiles(account, folder)) {
            left.push_back(account);
        }
    }
    return left;
}

std::vector<HistoryStore::Added> ConversationHistory::Record(std::vector<ChatLine>& lines,
                                                             std::int64_t nowMs) {
    if (lines.empty()) {
        return {};
    }
    std::vector<HistoryLine> given;
    given.reserve(lines.size());
    for (const ChatLine& line : lines) {
        HistoryLine kept;
        kept.buddy = BuddyOf(line.bareJid);
        kept.outgoing = line.kind == ChatLine::Kind::Sent;
        kept.from = line.from;
        kept.body = line.text;
        // A line without a time of its own gets the time of recording: sentMs 0 with nowMs 5000 is
        // stored as 5000. arrivedMs is nowMs in either case.
        kept.sentMs = line.sentMs != 0 ? line.sentMs : nowMs;
        kept.arrivedMs = nowMs;
        kept.stanzaId = line.id;
        kept.archiveId = line.archiveId;
        given.push_back(std::move(kept));
    }
    std::vector<HistoryLine> held;
    const std::vector<HistoryStore::Added> added = store_.AddAll(given, &held);
    // added and held are read by the index of the given line, so they must match `lines` in order
    // and length. A line that was not kept retains its old historyId and sentMs, even a sentMs of
    // 0.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (added[i] != HistoryStore::Added::NotKept) {
            lines[i].historyId = held[i].id;
            lines[i].sentMs = held[i].sentMs;
        }
    }
    return added;
}

std::vector<ChatLine> ConversationHistory::Search(const std::string& text, int limit) {
    return ToChat(store_.Search(text, "", limit));
}

// The gap handler runs before the lines are returned, so it cannot count on the caller having them
// yet. LinesAfter, LinesAround and Search bypass this method and report no gap.
std::vector<ChatLine> ConversationHistory::Lines(const HistoryPage& page) {
    if (page.gap && onGap_) {
        onGap_(*page.gap);
    }
    return ToChat(page.lines);
}

std::vector<ChatLine> ConversationHistory::LastLines(const std::string& jid) {
    return Lines(store_.LastLines(BuddyOf(jid), QDateTime::currentMSecsSinceEpoch()));
}

std::vector<ChatLine> ConversationHistory::LinesBefore(const std::string& jid, ChatPosition before,
                                                       int count) {
    return Lines(store_.LinesBefore(BuddyOf(jid), ToHistory(before), count));
}

std::vector<ChatLine> ConversationHistory::LinesAfter(const std::string& jid, ChatPosition after,
                                                      int count) {
    return ToChat(store_.LinesAfter(BuddyOf(jid), ToHistory(after), count));
}

std::vector<ChatLine> ConversationHistory::LinesAround(const std::string& jid, ChatPosition at,
                                                       int count) {
    return ToChat(store_.LinesAround(BuddyOf(jid), ToHistory(at), count));
}

bool ConversationHistory::ForEachLine(const std::string& jid,
                                      const std::function<bool(const ChatLine&)>& each) {
    // Lines are converted one by one as the store hands them over, so no list of the whole
    // conversation is built here. The callback's answer goes back to the store unchanged.
    return store_.ForEachLine(BuddyOf(jid),
                              [&](const HistoryLine& line) { return each(ChatLineOf(line)); });
}

std::optional<ChatLine> ConversationHistory::Find(const std::string& jid, const std::string& text,
                                                  std::optional<ChatPosition> from, bool older) {
    // A forward search without a start begins at the smallest time and id an int64 can hold, which
    // no real position precedes. A backward search without a start passes no position at all.
    constexpr std::int64_t kOldest = std::numeric_limits<std::int64_t>::min();
    const std::string buddy = BuddyOf(jid);
    const std::vector<HistoryLine> found =
        older
            ? store_.Search(text, buddy, 1,
                            from ? std::optional<HistoryPosition>(ToHistory(*from)) : std::nullopt)
            : store_.SearchAfter(text, buddy, 1,
                                 from ? ToHistory(*from) : HistoryPosition{kOldest, kOldest});
    if (found.empty()) {
        return std::nullopt;
    }
    return ChatLineOf(found.front());
}
