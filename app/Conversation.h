#pragma once

#include <ctime>
#include <deque>
#include <string>

#include "xmpp/PeerEvent.h"

// A line the user typed that has not been sent yet.
struct PendingLine {
    std::string text;
    std::time_t typedAt = 0;
    std::string account;  // the own JID it was typed from: it leaves from that account only
    // It was shown as waiting for the connection; once sent it is marked as sent late.
    bool shownWaiting = false;
};

// The dispatcher's record of the conversation with one buddy, whether a window shows it or
// not.
struct Conversation {
    std::string bareJid;  // the buddy's JID as the roster holds it
    bool open = false;    // a view shows it: the buddy's chat window is open
    // Lines the user typed that have not been sent yet, oldest first; one leaves per tick
    // while logged in, and they wait for the next login while logged out. Closing the
    // conversation does not drop them.
    std::deque<PendingLine> pendingLines;

    // Chat states. What the user's client last told the buddy (a line says "active"), and
    // for how many ticks the user has not typed since.
    ChatState ownState = ChatState::Active;
    int idleTicks = 0;
    bool buddyTyping = false;  // what his client last said: he is composing a line
};
