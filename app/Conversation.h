#pragma once

#include <deque>
#include <string>

#include "xmpp/PeerEvent.h"

// The dispatcher's record of the conversation with one buddy, whether a window shows it or
// not.
struct Conversation {
    std::string bareJid;  // the buddy's JID as the roster holds it
    bool open = false;    // a view shows it: the buddy's chat window is open
    // Lines the user typed that have not been sent yet, oldest first; one leaves per tick.
    // Lines still waiting when the conversation closes are dropped unsent.
    std::deque<std::string> pendingLines;

    // Chat states. What the user's client last told the buddy (a line says "active"), and
    // for how many ticks the user has not typed since.
    ChatState ownState = ChatState::Active;
    int idleTicks = 0;
    bool buddyTyping = false;  // what his client last said: he is composing a line
};
