/*
 * Gives chat states their wire names and finds the buddy in whichever event a PeerEvent holds.
 */
#include "xmpp/PeerEvent.h"

const char* ChatStateName(ChatState state) {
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

const std::string& BuddyOf(const PeerEvent& event) {
    // Compiles only while every alternative has a std::string buddy; the reference lives no longer
    // than the event.
    return std::visit([](const auto& e) -> const std::string& { return e.buddy; }, event);
}
