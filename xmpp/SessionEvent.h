#pragma once

#include <string>

// One chat message, incoming (queued by the message handler) or outgoing (given to
// SendChatMessage).
struct SessionEvent {
    std::string from;
    std::string to;
    std::string body;
    std::string action;
};
