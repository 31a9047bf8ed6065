#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatLines.h"

// What a chat window reads of its conversation's past, by the buddy's bare JID. Lines come
// oldest first, each with its place in the history. Without a history (none is kept in
// this session) every answer is empty.
class IChatHistory {
  public:
    // Whether lines are kept now: only then may a window let lines go that it shows.
    virtual bool Keeps() const = 0;
    // The lines a window opens with: the last of the conversation.
    virtual std::vector<ChatLine> LastLines(const std::string& jid) = 0;
    // Up to `count` lines just before, or just after, the position.
    virtual std::vector<ChatLine> LinesBefore(const std::string& jid, ChatPosition before,
                                              int count) = 0;
    virtual std::vector<ChatLine> LinesAfter(const std::string& jid, ChatPosition after,
                                             int count) = 0;
    // Up to `count` lines before the line at the position, the line, and up to `count` after.
    virtual std::vector<ChatLine> LinesAround(const std::string& jid, ChatPosition at,
                                              int count) = 0;
    // Every line of the conversation, oldest first, until `each` answers false; false when
    // the history could not be read to its end.
    virtual bool ForEachLine(const std::string& jid,
                             const std::function<bool(const ChatLine&)>& each) = 0;
    // The nearest line that holds the text in any letter case, older (or newer) than the
    // position; without a position, the newest (or the oldest) of them.
    virtual std::optional<ChatLine> Find(const std::string& jid, const std::string& text,
                                         std::optional<ChatPosition> from, bool older) = 0;

  protected:
    ~IChatHistory() = default;
};
