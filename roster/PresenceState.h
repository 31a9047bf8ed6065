#pragma once

// Presence numbering shared by the session, the roster, the tree and the commands.
enum PresenceState {
    PresenceUnknown = 0,
    PresenceAvailable = 1,
    PresenceAway = 2,
    PresenceChat = 3,
    PresenceDnd = 4,
    PresenceXa = 5,
    PresenceOffline = 6,
    PresenceRequesting = 7,
};

// Whether a resource in that state is logged in and reachable (available, away, free for
// chat, do not disturb, extended away).
constexpr bool IsOnlineState(int state) {
    return state >= PresenceAvailable && state <= PresenceXa;
}
