#pragma once

#include <deque>
#include <string>

// The dispatcher's record of the conversation with one buddy, whether a window shows it or
// not.
struct Conversation {
    std::string bareJid;  // the buddy's JID as the roster holds it
    bool open = false;    // a view shows it: the buddy's chat window is open
    // Lines the user typed that have not been sent yet, oldest first; one leaves per tick.
    // Lines still waiting when the conversation closes are dropped unsent.
    std::deque<std::string> pendingLines;
};
