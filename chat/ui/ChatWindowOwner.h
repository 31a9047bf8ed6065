#pragma once

#include <string>

class EnactPolicy;
class IChatHistory;

// What a chat window needs from the window that opened it and keeps the list of open ones.
class IChatWindowOwner {
  public:
    // Drops the window of that buddy from the list: 0, or 1 when no window has that JID.
    virtual int RemoveChatWindow(const std::string& jid) = 0;
    // Whose received triggers may make the robot enact; the "&Emoticons" menu changes it.
    virtual EnactPolicy& EnactChoices() = 0;
    // Where the window reads the conversation's past, pages older lines in, finds text and
    // saves the whole conversation from; none: the window keeps what it shows.
    virtual IChatHistory* History() = 0;

  protected:
    ~IChatWindowOwner() = default;
};
