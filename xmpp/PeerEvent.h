#pragma once

// What a buddy's messages say besides lines (SessionEvent), taken with
// XmppSession::PopPeerEvent. Header only, like all the application sees of the session. Each names
// the buddy it concerns by his bare JID; like lines, they come from anyone, and the receiver drops
// what strangers send.

#include <string>
#include <variant>

#include "xmpp/SessionEvent.h"

// Chat states: what a buddy's client says he is doing in the conversation.
enum class ChatState { Active, Composing, Paused, Inactive, Gone };

// "active", "composing", ... as on the wire.
inline const char* ChatStateName(ChatState state) {
    switch (state) {
        case ChatState::Active:
            return "active";
        case ChatState::Composing:
            return "composing";
        case ChatState::Paused:
            return "paused";
        case ChatState::Inactive:
            return "inactive";
        case ChatState::Gone:
            return "gone";
    }
    return "active";
}

struct ChatStateEvent {
    std::string buddy;
    std::string resource;
    ChatState state = ChatState::Active;
};

// A line of the user's reached the buddy's client, which said so.
struct DeliveredEvent {
    std::string buddy;
    std::string lineId;  // the id SendChatMessage gave the line
};

// A message to the buddy came back as an error: it was not delivered.
struct UndeliveredEvent {
    std::string buddy;
    std::string reason;      // the condition in plain words: "his server could not be found"
    std::string serverText;  // what the server said besides, if anything
    std::string lineId;      // the id of the user's line it answers; empty when none matches
    std::string lineStart;   // and that line's first words
};

// The buddy invites the user to a group chat room.
struct InvitationEvent {
    std::string buddy;
    std::string room;  // the room's address
    std::string reason;
    std::string password;
    bool direct = true;  // from the buddy himself; false: passed on by the room
};

// A line the user wrote to the buddy on another device of the account, copied here by the
// server: direction Sent, "to" the buddy.
struct SentElsewhereEvent {
    std::string buddy;
    SessionEvent line;
};

using PeerEvent = std::variant<ChatStateEvent, DeliveredEvent, UndeliveredEvent, InvitationEvent,
                               SentElsewhereEvent>;

// The bare JID of the buddy an event concerns.
inline const std::string& BuddyOf(const PeerEvent& event) {
    return std::visit([](const auto& e) -> const std::string& { return e.buddy; }, event);
}
