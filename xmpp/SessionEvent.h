#pragma once

#include <ctime>
#include <optional>
#include <string>

// Who wrote a line.
enum class LineDirection {
    Received,  // the buddy
    Sent,      // the user
};

// One chat line, incoming (queued by the message handler, taken with PopEvent) or outgoing
// (given to SendChatMessage). Only a message with a body is a line; everything else a
// message can say comes as a PeerEvent. The first four texts are always there (empty
// rather than missing); the rest is set only when the message carried it.
struct SessionEvent {
    std::string from;
    std::string to;
    std::string body;
    std::string action;

    // When a line delivered late (from the server's offline storage) was sent, in seconds
    // since 1970 (UTC); none for a line that came as it was sent.
    std::optional<std::time_t> sentTime{};
    std::string id{};         // the stanza's id
    std::string archiveId{};  // the id the user's own archive gave it (its stanza-id), if any
    LineDirection direction = LineDirection::Received;
    // The sender asked for a receipt; the session has sent it where it may.
    bool receiptRequested = false;
    // The server's copy of a line that went to or came from another device of the user.
    bool carbonCopy = false;
    std::string thread{};
    std::string subject{};
};
