#include "xmpp/SessionHandlers.h"

#include <cstring>
#include <utility>

#include "roster/Jid.h"
#include "xmpp/ErrorText.h"
#include "xmpp/GuiMailbox.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionState.h"
#include "xmpp/StanzaTree.h"

namespace {

std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

std::optional<std::string> Optional(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

std::string Attribute(LmMessageNode* node, const char* name) {
    return Text(lm_message_node_get_attribute(node, name));
}

std::string ChildText(LmMessageNode* node, const char* name) {
    LmMessageNode* child = StanzaTree::FindChild(node, name);
    return child != nullptr ? Text(lm_message_node_get_value(child)) : "";
}

// The handlers only serve the process's session; one that is gone gets nothing.
CJabberSession* Served(gpointer session) {
    return session != nullptr && session == State().current.load()
               ? static_cast<CJabberSession*>(session)
               : nullptr;
}

// On the network thread the reading goes to the GUI thread; there it is applied now.
template <typename Reading>
void Deliver(CJabberSession* session, Reading reading) {
    if (CGuiMailbox* mailbox = CGuiMailbox::OfThisThread()) {
        mailbox->Post([session, reading = std::move(reading)] {
            if (State().current.load() == session) {
                try {
                    SessionHandlers::Apply(*session, reading);
                } catch (...) {
                    // Out of memory: the stanza is lost, the session goes on.
                }
            }
        });
    } else {
        SessionHandlers::Apply(*session, reading);
    }
}

template <typename Reading>
LmHandlerResult Handled(gpointer data, LmMessage* message, Reading (*read)(LmMessageNode*)) {
    if (CJabberSession* session = Served(data)) {
        try {
            Deliver(session, read(lm_message_get_node(message)));
        } catch (...) {
            // Out of memory: the stanza is lost, the session goes on.
        }
    }
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

// Roster data may only come from the account itself: no "from", the user's bare JID, the
// address the server bound for this login, or the server. Anyone else could otherwise
// rewrite the buddy list.
bool FromOwnAccount(const std::optional<std::string>& from) {
    if (!from) {
        return true;
    }
    const SessionState& s = State();
    for (const std::string* own : {&s.ownBareJid, &s.ownFullJid, &s.server}) {
        if (!own->empty() && SameJid(*from, *own)) {
            return true;
        }
    }
    return false;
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

MessageReading ReadMessage(LmMessageNode* node) {
    MessageReading reading;
    // Addresses are normalised where they enter, so that every later comparison agrees
    // with servers that keep the letter case a user typed.
    reading.from = NormalizeJid(Attribute(node, "from"));
    reading.to = NormalizeJid(Attribute(node, "to"));
    reading.body = ChildText(node, "body");
    if (LmMessageNode* action = StanzaTree::FindChild(node, "action")) {
        reading.hasAction = true;
        reading.actionText = Text(lm_message_node_get_value(action));
        reading.stamp = Optional(lm_message_node_get_attribute(action, "stamp"));
        reading.number = ReadMessageNumber(lm_message_node_get_attribute(action, "id"));
    }
    return reading;
}

PresenceReading ReadPresence(LmMessageNode* node) {
    PresenceReading reading;
    reading.from = NormalizeJid(Attribute(node, "from"));
    reading.type = Attribute(node, "type");
    reading.status = ChildText(node, "status");
    if (LmMessageNode* show = StanzaTree::FindChild(node, "show")) {
        reading.show = Text(lm_message_node_get_value(show));
    }
    if (reading.type == "error") {
        reading.error = ErrorText(StanzaTree::FindChild(node, "error"));
    }
    return reading;
}

RosterReading ReadRoster(LmMessageNode* node) {
    RosterReading reading;
    reading.from = Optional(lm_message_node_get_attribute(node, "from"));
    reading.type = Attribute(node, "type");
    reading.id = Attribute(node, "id");
    if (LmMessageNode* query = lm_message_node_get_child(node, "query")) {
        reading.hasQuery = true;
        reading.version = Optional(lm_message_node_get_attribute(query, "ver"));
    }
    for (LmMessageNode* item = StanzaTree::FindChild(node, "item"); item != nullptr;
         item = item->next) {
        if (item->name == nullptr || std::strcmp(item->name, "item") != 0) {
            continue;
        }
        RosterItemReading entry;
        entry.jid = NormalizeJid(Attribute(item, "jid"));
        entry.name = Attribute(item, "name");
        entry.subscription = Attribute(item, "subscription");
        entry.ask = Attribute(item, "ask");
        if (LmMessageNode* group = StanzaTree::FindChild(item, "group")) {
            entry.group = Text(lm_message_node_get_value(group));
        }
        reading.items.push_back(std::move(entry));
    }
    return reading;
}

LmHandlerResult SessionHandlers::Message(LmMessageHandler*, LmConnection*, LmMessage* message,
                                         gpointer data) {
    return Handled(data, message, &ReadMessage);
}

LmHandlerResult SessionHandlers::Presence(LmMessageHandler*, LmConnection*, LmMessage* message,
                                          gpointer data) {
    return Handled(data, message, &ReadPresence);
}

LmHandlerResult SessionHandlers::Iq(LmMessageHandler*, LmConnection*, LmMessage* message,
                                    gpointer data) {
    return Handled(data, message, &ReadRoster);
}

void SessionHandlers::Apply(CJabberSession& session, const MessageReading& reading) {
    if (reading.from.empty()) {
        // Nobody to show it from: no window for an unnamed buddy.
        return;
    }
    SessionEvent event{reading.from, reading.to, reading.body, ""};
    if (reading.hasAction && reading.stamp) {
        const std::string expected =
            CStampCipher::StampText(session.cipher_.MakeStamp(reading.number, reading.actionText));
        if (expected == *reading.stamp) {
            event.action = reading.actionText;
        }
    }
    session.PushEvent(event);
}

void SessionHandlers::Apply(CJabberSession& session, const PresenceReading& reading) {
    const auto [bare, resource] = SplitJid(reading.from);
    RosterList& roster = session.roster_;
    if (reading.type == "subscribe") {
        // The user asked this buddy first (still waiting, already following it, or the
        // early grant was sent with the request from here): many servers keep no such
        // grant, so it is given now, without a question.
        if (const auto known = roster.FindItem(bare);
            known && (roster[*known].askSubscribe != 0 || roster[*known].subscription >= 2 ||
                      session.grantedEarly_.count(bare))) {
            session.SendSubscribed(bare);
            return;
        }
        roster.AddRequest(bare);
        roster.UpdatePresence(bare, resource, PresenceRequesting, "Requesting");
        session.NotifyRosterChanged();
    } else if (const auto asked = roster.FindItem(bare);
               reading.type == "error" && asked && roster[*asked].askSubscribe != 0) {
        // The user's request never reached the buddy: the user is told, once, instead of
        // waiting for an answer that cannot come.
        session.PushNotice("Your request to add " + bare + " as a buddy did not reach them (" +
                           reading.error + ").");
    } else if (reading.type != "subscribed" && reading.type != "unsubscribed") {
        int state = reading.type.empty()            ? PresenceAvailable
                    : reading.type == "unavailable" ? PresenceOffline
                                                    : PresenceUnknown;
        if (reading.show) {
            state = ShownState(*reading.show, state);
        }
        roster.UpdatePresence(bare, resource, state, reading.status);
        session.NotifyRosterChanged();
    }
}

void SessionHandlers::Apply(CJabberSession& session, const RosterReading& reading) {
    if (!FromOwnAccount(reading.from)) {
        return;
    }
    RosterList& roster = session.roster_;
    switch (session.versions_.Classify(reading)) {
        case CRosterVersions::Answer::Nothing:
            return;
        case CRosterVersions::Answer::Refetch:
            for (const std::string& jid : session.versions_.Refused()) {
                roster.RemoveItem(jid);
                session.NotifyRosterChanged();
            }
            session.RequestRoster();
            return;
        case CRosterVersions::Answer::Apply:
            break;
    }
    // An error echoes our own request; it says nothing about the roster.
    if (reading.type == "error") {
        return;
    }
    // A whole roster after the cached one: what it leaves out is gone.
    for (const std::string& jid : session.versions_.Missing(reading)) {
        roster.RemoveItem(jid);
        session.versions_.Removed(jid);
        session.NotifyRosterChanged();
    }
    // A fetched roster leaves open requests as they are, and so does a push, unless it says
    // the buddy now sees the user's presence: a push may come between a buddy's request
    // and the user's answer.
    const bool fetched = reading.type == "result";
    for (const RosterItemReading& item : reading.items) {
        RosterItem entry;
        entry.name = item.name;
        entry.jid = SplitJid(item.jid).first;
        entry.group = item.group.value_or("Unfiled");
        entry.subscription = SubscriptionNumber(item.subscription);
        entry.askSubscribe = item.ask == "subscribe" ? 1 : 0;
        if (item.subscription == "remove") {
            roster.RemoveItem(entry.jid);
            session.versions_.Removed(entry.jid);
        } else {
            session.versions_.Kept(entry);
            const bool answered = item.subscription == "from" || item.subscription == "both";
            if (const auto known = roster.FindItem(entry.jid); known && (fetched || !answered)) {
                entry.requestPending = roster[*known].requestPending;
            }
            roster.AddOrUpdateItem(entry);
        }
        session.NotifyRosterChanged();
    }
    session.versions_.Applied(reading, roster);
}
