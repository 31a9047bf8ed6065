#pragma once

#include <cstdint>
#include <string>

// One line of a conversation as the history keeps it. Times are milliseconds since
// 1970-01-01 UTC.
struct HistoryLine {
    std::int64_t id = 0;         // its place in the history's order of arrival; 0 until stored
    std::string buddy;           // the conversation: the buddy's bare JID
    bool outgoing = false;       // written by the user, on this device or another
    std::string from;            // the sender's address as received (full JID), may be empty
    std::string body;            // never empty: a message without a body is no line
    std::int64_t sentMs = 0;     // when it was sent: a delayed line's stamp, else its arrival
    std::int64_t arrivedMs = 0;  // when it reached this device
    std::string stanzaId;        // the message's own id, where it had one
    std::string archiveId;       // the id the server's archive gave it, where known
    bool delivered = false;      // a receipt came for it (lines the user sent)
    bool archived = false;       // first met in the server's archive: shown as history
};

// Where a line stands in its conversation: lines are ordered by sent time, then by arrival.
struct HistoryPosition {
    std::int64_t sentMs = 0;
    std::int64_t id = 0;
};

inline HistoryPosition PositionOf(const HistoryLine& line) {
    return {line.sentMs, line.id};
}
