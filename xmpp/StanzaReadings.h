#pragma once

// What the stanza handlers read from a stanza, as plain values: read where Loudmouth
// parsed it (the connection's network thread) and applied to the session on the GUI
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MessageReading {
    std::string from, to, body;
    bool hasAction = false;
    std::string actionText;
    std::optional<std::string> stamp;
    std::uint32_t number = 0;
};

struct PresenceReading {
    std::string from, type, status;
    std::optional<std::string> show;
    std::string error;  // type "error": what its error says
};

struct RosterItemReading {
    std::string jid, name, subscription, ask;
    std::optional<std::string> group;
};

struct RosterReading {
    std::optional<std::string> from;
    std::string type, id;
    bool hasQuery = false;               // a "query" child at all
    std::optional<std::string> version;  // its "ver" (roster versioning)
    std::vector<RosterItemReading> items;
};
