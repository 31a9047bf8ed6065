#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chat/ChatHistory.h"
#include "history/HistoryStore.h"

// A line of the history as a window shows it.
ChatLine ChatLineOf(const HistoryLine& line);

// The dispatcher's side of the conversation history: the account's HistoryStore in the
// user's data folder, and its lines as the chat windows know them (ChatLine). While no
// history is open (logged out, or none could be kept) nothing is kept and every answer is
// empty.
class ConversationHistory : public IChatHistory {
  public:
    explicit ConversationHistory(HistoryStore::ProblemHandler onProblem);

    // Opens the account's history in HistoryFiles::DefaultFolder(); false when none is kept
    // (the problem handler has been told why).
    bool Open(const std::string& account);
    void Close();
    bool Keeps() const override { return store_.IsOpen(); }
    // The account whose history is open; empty while none is.
    const std::string& Account() const { return account_; }

    // Deletes the account's conversation with the buddy, or with an empty JID all of them:
    // in the open history when it is the account's, else in the account's database, opened
    // for that alone (when there is none, there is nothing to delete). False when it could
    // not be done (the problem handler may have been told more).
    bool Delete(const std::string& account, const std::string& jid);
    // The accounts on these servers (host names) that have a history on this computer.
    std::vector<std::string> AccountsOn(const std::vector<std::string>& servers) const;
    // Removes the accounts' histories from this computer, the open one closed first when it
    // is among them: the accounts of which a file stays.
    std::vector<std::string> Remove(const std::vector<std::string>& accounts);

    // Keeps the lines (of any conversations) in one transaction, as the windows showed
    // them at `nowMs`: each line kept comes back with its place in the history. What the
    // store says of each, in order.
    std::vector<HistoryStore::Added> Record(std::vector<ChatLine>& lines, std::int64_t nowMs);
    // The newest `limit` lines of all conversations that hold the text in any letter case,
    // oldest first.
    std::vector<ChatLine> Search(const std::string& text, int limit);

    std::vector<ChatLine> LastLines(const std::string& jid) override;
    std::vector<ChatLine> LinesBefore(const std::string& jid, ChatPosition before,
                                      int count) override;
    std::vector<ChatLine> LinesAfter(const std::string& jid, ChatPosition after,
                                     int count) override;
    std::vector<ChatLine> LinesAround(const std::string& jid, ChatPosition at, int count) override;
    bool ForEachLine(const std::string& jid,
                     const std::function<bool(const ChatLine&)>& each) override;
    std::optional<ChatLine> Find(const std::string& jid, const std::string& text,
                                 std::optional<ChatPosition> from, bool older) override;

    HistoryStore& Store() { return store_; }
    // Told when a window's page stops at a stretch of the server's archive not fetched yet
    // (what is older shows once it has been).
    void SetGapHandler(std::function<void(const ArchiveGap&)> onGap) { onGap_ = std::move(onGap); }

  private:
    std::vector<ChatLine> Lines(const HistoryPage& page);

    HistoryStore::ProblemHandler onProblem_;
    HistoryStore store_;
    std::string account_;  // NormalizeJid of the open history's account
    std::function<void(const ArchiveGap&)> onGap_;
};
