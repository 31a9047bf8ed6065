#include "xmpp/SessionHandlers.h"

#include <algorithm>
#include <cstring>

#include "roster/Jid.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionState.h"

namespace {

std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

std::string Attribute(LmMessageNode* node, const char* name) {
    return Text(lm_message_node_get_attribute(node, name));
}

std::string ChildText(LmMessageNode* node, const char* name) {
    LmMessageNode* child = lm_message_node_find_child(node, name);
    return child != nullptr ? Text(lm_message_node_get_value(child)) : "";
}

// The handlers only serve the process's session; one that is gone gets nothing.
CJabberSession* Served(gpointer session) {
    return session != nullptr && session == State().current ? static_cast<CJabberSession*>(session)
                                                            : nullptr;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Roster data may only come from the account itself: no "from", the user's bare JID or
// the server. Anyone else could otherwise rewrite the buddy list.
bool FromOwnAccount(const char* from) {
    if (from == nullptr) {
        return true;
    }
    const SessionState& s = State();
    return (!s.ownBareJid.empty() && SameText(from, s.ownBareJid)) ||
           (!s.server.empty() && SameText(from, s.server));
}

std::int32_t SubscriptionNumber(const std::string& subscription) {
    return subscription == "from" ? 1 : subscription == "to" ? 2 : subscription == "both" ? 3 : 0;
}

int ShownState(const std::string& show, int state) {
    return show == "away"   ? PresenceAway
           : show == "chat" ? PresenceChat
           : show == "dnd"  ? PresenceDnd
           : show == "xa"   ? PresenceXa
                            : state;
}

}  // namespace

std::uint32_t ReadMessageNumber(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // Modulo 2^32, so every signed 32-bit text reads back as the number it was made from.
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    }
    return negative ? 0u - value : value;
}

LmHandlerResult SessionHandlers::Message(LmMessageHandler*, LmConnection*, LmMessage* message,
                                         gpointer data) {
    CJabberSession* session = Served(data);
    if (session == nullptr) {
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    try {
        LmMessageNode* node = lm_message_get_node(message);
        SessionEvent event{Attribute(node, "from"), Attribute(node, "to"), ChildText(node, "body"),
                           ""};
        if (LmMessageNode* action = lm_message_node_find_child(node, "action")) {
            const char* stamp = lm_message_node_get_attribute(action, "stamp");
            if (stamp != nullptr) {
                const std::string text = Text(lm_message_node_get_value(action));
                const std::uint32_t number =
                    ReadMessageNumber(lm_message_node_get_attribute(action, "id"));
                const std::string expected =
                    CStampCipher::StampText(session->cipher_.MakeStamp(number, text));
                if (expected == stamp) {
                    event.action = text;
                }
            }
        }
        session->PushEvent(event);
    } catch (...) {
        // Out of memory: the message is lost, the session goes on.
    }
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

LmHandlerResult SessionHandlers::Presence(LmMessageHandler*, LmConnection*, LmMessage* message,
                                          gpointer data) {
    CJabberSession* session = Served(data);
    if (session == nullptr) {
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    try {
        LmMessageNode* node = lm_message_get_node(message);
        const auto [bare, resource] = SplitJid(Attribute(node, "from"));
        const std::string type = Attribute(node, "type");
        RosterList& roster = session->roster_;
        if (type == "subscribe") {
            roster.AddRequest(bare);
            roster.UpdatePresence(bare, resource, PresenceRequesting, "Requesting");
            session->NotifyRosterChanged();
        } else if (type != "subscribed" && type != "unsubscribed") {
            int state = type.empty()            ? PresenceAvailable
                        : type == "unavailable" ? PresenceOffline
                                                : PresenceUnknown;
            if (LmMessageNode* show = lm_message_node_find_child(node, "show")) {
                state = ShownState(Text(lm_message_node_get_value(show)), state);
            }
            roster.UpdatePresence(bare, resource, state, ChildText(node, "status"));
            session->NotifyRosterChanged();
        }
    } catch (...) {
    }
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

LmHandlerResult SessionHandlers::Iq(LmMessageHandler*, LmConnection*, LmMessage* message,
                                    gpointer data) {
    CJabberSession* session = Served(data);
    LmMessageNode* node = lm_message_get_node(message);
    if (session == nullptr || !FromOwnAccount(lm_message_node_get_attribute(node, "from"))) {
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    const std::string type = Attribute(node, "type");
    if (type == "error") {
        // An error echoes our own request; it says nothing about the roster.
        return LM_HANDLER_RESULT_REMOVE_MESSAGE;
    }
    // A fetched roster leaves open requests as they are; a push for the buddy answers them.
    const bool fetched = type == "result";
    try {
        RosterList& roster = session->roster_;
        for (LmMessageNode* item = lm_message_node_find_child(node, "item"); item != nullptr;
             item = item->next) {
            if (item->name == nullptr || std::strcmp(item->name, "item") != 0) {
                continue;
            }
            RosterItem entry;
            entry.name = Attribute(item, "name");
            entry.jid = SplitJid(Attribute(item, "jid")).first;
            LmMessageNode* group = lm_message_node_find_child(item, "group");
            entry.group = group != nullptr ? Text(lm_message_node_get_value(group)) : "Unfiled";
            const std::string subscription = Attribute(item, "subscription");
            entry.subscription = SubscriptionNumber(subscription);
            entry.askSubscribe = Attribute(item, "ask") == "subscribe" ? 1 : 0;
            if (subscription == "remove") {
                roster.RemoveItem(entry.jid);
            } else {
                if (const auto known = roster.FindItem(entry.jid); known && fetched) {
                    entry.requestPending = roster[*known].requestPending;
                }
                roster.AddOrUpdateItem(entry);
            }
            session->NotifyRosterChanged();
        }
    } catch (...) {
    }
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

void SessionHandlers::Disconnected(LmConnection* connection, LmDisconnectReason, gpointer) {
    // Closing here would pull the connection from under the library's own call chain; the
    // next IsConnected does it.
    if (connection != nullptr && connection == State().connection) {
        State().connectionLost = true;
    }
}
