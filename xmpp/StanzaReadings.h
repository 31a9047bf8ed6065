#pragma once

// What the stanza handlers read from a stanza, as plain values: read where Loudmouth
// parsed it (the connection's network thread) and applied to the session on the GUI
// thread. Every element is read as the direct child it is, by name and namespace.

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xmpp/Capabilities.h"
#include "xmpp/PeerEvent.h"

struct MessageReading {
    std::string from, to, type, id;
    std::optional<std::string> body;  // none: the message is no line
    std::string subject, thread;
    bool hasAction = false;
    std::string actionText;
    std::optional<std::string> stamp;
    std::uint32_t number = 0;
    std::optional<ChatState> chatState;
    bool receiptRequested = false;
    std::optional<std::string> receiptFor;  // a receipt: the id of the line it confirms
    std::optional<std::time_t> delay;       // when a delayed message was sent
    std::string errorCondition, errorText;  // of type "error"
    struct Invitation {
        std::string room, inviter, reason, password;
        bool direct = true;
    };
    std::optional<Invitation> invitation;
    // The ids archives gave the message (stanza-id), each with the archive that gave it.
    struct StanzaId {
        std::string by, id;
    };
    std::vector<StanzaId> stanzaIds;
    // A copy of a message of another device of the account (the user's own, or to him).
    enum class Carbon { None, Sent, Received };
    Carbon carbon = Carbon::None;
    // A record of a message archive, answering the archive query `queryId`.
    struct ArchiveResult {
        std::string queryId, archiveId;
        std::optional<std::int64_t> sentMs;  // when it was archived, in ms
    };
    std::optional<ArchiveResult> archiveResult;
    // The message a carbon copies, or the archived message of a record.
    std::shared_ptr<const MessageReading> forwarded;
};

struct PresenceReading {
    std::string from, type, status;
    std::optional<std::string> show;
    std::string error;  // type "error": what its error says
    std::int32_t priority = 0;
    std::string capsNode, capsVer, capsHash;  // its entity capabilities, if announced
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

struct IqReading {
    std::optional<std::string> from;
    std::string type, id;
    // Its first child element: the request's name and namespace, and a "node" it names.
    std::string payload, payloadNamespace, node;
    RosterReading roster;            // its roster data, if any
    std::optional<DiscoInfo> disco;  // a disco#info answer
    // The end of an archive query's answer: the id of its page's first record, and whether
    // the archive holds no page before it.
    struct ArchiveEnd {
        std::string first;
        bool complete = false;
    };
    std::optional<ArchiveEnd> archiveEnd;
};
