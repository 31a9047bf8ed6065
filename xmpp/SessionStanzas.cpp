// The stanzas the session sends: chat messages, presences and roster requests.

#include <memory>

#include "BuildSettings.h"
#include "roster/Jid.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionState.h"
#include "xmpp/XmppLink.h"

namespace {

const char* const kRosterNamespace = "jabber:iq:roster";

// XML cannot carry control characters other than tab, line feed and carriage return: one
// pasted into a line would make the server close the whole stream. They are left out.
std::string Carried(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        // The cast matters where plain char is signed: the bytes of a non-ASCII UTF-8 letter would
        // then be negative, fail the comparison with 0x20 and be dropped. With it, "a", 0x01, "é",
        // line feed loses only the 0x01.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            kept += c;
        }
    }
    return kept;
}

// A Stanza owns one reference to its message, so every early return below frees the stanza without
// further code.
struct Unref {
    void operator()(LmMessage* message) const { lm_message_unref(message); }
};
using Stanza = std::unique_ptr<LmMessage, Unref>;

Stanza NewStanza(const char* to, LmMessageType type, LmMessageSubType subType) {
    return Stanza(lm_message_new_with_sub_type(to, type, subType));
}

// Hands the stanza over to the connection's thread, which sends it in order; false when
// logged out. A stanza the connection then cannot send means a stream that has ended,
// which is reported as a lost connection.
bool Send(CXmppLink* link, Stanza& stanza) {
    // The caller still owns the stanza here and frees it when it goes out of scope.
    if (link == nullptr) {
        return false;
    }
    // The reference passes to the link and the caller's stanza is empty from here on, so nodes
    // taken from it must not be touched after a successful Send.
    link->Send(stanza.release());
    return true;
}

// An iq of the given sub-type with the id and a "query" child in the roster namespace.
Stanza RosterIq(LmMessageSubType subType, const char* id, LmMessageNode** query) {
    Stanza iq = NewStanza(nullptr, LM_MESSAGE_TYPE_IQ, subType);
    // When no iq could be made, *query is left as it was, so callers set it to nullptr beforehand.
    if (iq) {
        LmMessageNode* node = lm_message_get_node(iq.get());
        lm_message_node_set_attribute(node, "id", id);
        *query = lm_message_node_add_child(node, "query", nullptr);
        if (*query != nullptr) {
            lm_message_node_set_attribute(*query, "xmlns", kRosterNamespace);
        }
    }
    return iq;
}

// A roster "set" with one item for jid; failure 1 no iq, 2 no query, 3 no item.
struct ItemIq {
    Stanza iq;
    // Points into the tree that iq owns, so it is usable only until iq is sent or freed.
    LmMessageNode* item = nullptr;
    int failure = 0;
};

ItemIq RosterItemIq(const char* id, const std::string& jid) {
    ItemIq request;
    LmMessageNode* query = nullptr;
    request.iq = RosterIq(LM_MESSAGE_SUB_TYPE_SET, id, &query);
    if (!request.iq) {
        request.failure = 1;
    } else if (query == nullptr) {
        request.failure = 2;
    } else if ((request.item = lm_message_node_add_child(query, "item", nullptr)) == nullptr) {
        request.failure = 3;
    } else {
        lm_message_node_set_attribute(request.item, "jid", Carried(jid).c_str());
    }
    return request;
}

struct PresenceForm {
    LmMessageSubType subType;
    const char* show;
};

// Away, chat, dnd and xa are told apart by the "show" text, offline by the sub-type alone. A state
// without a case, such as PresenceRequesting, gets neither.
PresenceForm FormOf(int state) {
    switch (state) {
        case PresenceAvailable:
            return {LM_MESSAGE_SUB_TYPE_AVAILABLE, nullptr};
        case PresenceAway:
            return {LM_MESSAGE_SUB_TYPE_NOT_SET, "away"};
        case PresenceChat:
            return {LM_MESSAGE_SUB_TYPE_AVAILABLE, "chat"};
        case PresenceDnd:
            return {LM_MESSAGE_SUB_TYPE_NOT_SET, "dnd"};
        case PresenceXa:
            return {LM_MESSAGE_SUB_TYPE_NOT_SET, "xa"};
        case PresenceOffline:
            return {LM_MESSAGE_SUB_TYPE_UNAVAILABLE, nullptr};
        default:
            return {LM_MESSAGE_SUB_TYPE_NOT_SET, nullptr};
    }
}

}  // namespace

// Returns 0 when handed to the link, 1 when no stanza could be made, 2 when logged out and 3 when
// this is not the current session. The results 1 and 3 come before the counter is touched, so they
// use up no number.
int CJabberSession::SendChatMessage(const std::string& recipientJid, const SessionEvent& message) {
    SessionState& s = State();
    if (s.current != this) {
        return 3;
    }
    Stanza stanza =
        NewStanza(Carried(recipientJid).c_str(), LM_MESSAGE_TYPE_MESSAGE, LM_MESSAGE_SUB_TYPE_CHAT);
    if (!stanza) {
        return 1;
    }
    LmMessageNode* node = lm_message_get_node(stanza.get());
    // The stamp covers the action as it goes out.
    const std::string actionText = Carried(message.action);
    lm_message_node_add_child(node, "body", Carried(message.body).c_str());
    LmMessageNode* action = lm_message_node_add_child(node, "action", actionText.c_str());
    // Taken whether or not the message then goes out.
    const std::uint32_t number = s.outgoingCounter++;
    // The receiving side computes the stamp again from the "id" and the action's text and drops
    // the action when the two differ, so both must go out exactly as they were stamped.
    const std::string stamp = CStampCipher::StampText(cipher_.MakeStamp(number, actionText));
    lm_message_node_set_attribute(action, "xmlns", ACTION_NAMESPACE);
    lm_message_node_set_attribute(action, "stamp", stamp.c_str());
    // Written as a signed number: 4294967295 goes out as "-1", which ReadMessageNumber turns back
    // into 4294967295.
    lm_message_node_set_attribute(action, "id",
                                  std::to_string(static_cast<std::int32_t>(number)).c_str());
    return Send(link_.get(), stanza) ? 0 : 2;
}

int CJabberSession::SendPresence(int state, const std::string& status) {
    if (State().current != this) {
        return 3;
    }
    const PresenceForm form = FormOf(state);
    Stanza stanza = NewStanza(nullptr, LM_MESSAGE_TYPE_PRESENCE, form.subType);
    if (!stanza) {
        return 1;
    }
    LmMessageNode* node = lm_message_get_node(stanza.get());
    if (form.show != nullptr) {
        lm_message_node_add_child(node, "show", form.show);
    }
    lm_message_node_add_child(node, "status", Carried(status).c_str());
    return Send(link_.get(), stanza) ? 0 : 2;
}

// The request is cleared only after the answer was handed over, so a failed answer leaves it open
// to be answered again. Unlike the two methods above, 2 here also covers a session that is not the
// current one.
int CJabberSession::SendAnswer(const std::string& jid, bool subscribed) {
    Stanza stanza =
        NewStanza(nullptr, LM_MESSAGE_TYPE_PRESENCE,
                  subscribed ? LM_MESSAGE_SUB_TYPE_SUBSCRIBED : LM_MESSAGE_SUB_TYPE_UNSUBSCRIBED);
    if (!stanza) {
        return 1;
    }
    lm_message_node_set_attribute(lm_message_get_node(stanza.get()), "to", Carried(jid).c_str());
    if (State().current != this || !Send(link_.get(), stanza)) {
        return 2;
    }
    if (roster_.ClearRequest(jid) == 0) {
        NotifyRosterChanged();
    }
    return 0;
}

int CJabberSession::SendSubscribed(const std::string& jid) {
    return SendAnswer(jid, true);
}

int CJabberSession::SendUnsubscribed(const std::string& jid) {
    return SendAnswer(jid, false);
}

int CJabberSession::RequestRoster() {
    LmMessageNode* query = nullptr;
    Stanza iq = RosterIq(LM_MESSAGE_SUB_TYPE_GET, "roster_1", &query);
    if (!iq) {
        return 1;
    }
    // A version that is present but empty is still sent, as an empty "ver"; only a missing one
    // leaves the attribute out.
    if (const std::optional<std::string> version = versions_.QueryVersion(); version && query) {
        lm_message_node_set_attribute(query, "ver", Carried(*version).c_str());
    }
    return State().current == this && Send(link_.get(), iq) ? 0 : 2;
}

// Results 1 to 3 come from RosterItemIq, and up to 5 nothing has been sent. With 6 or 7 the roster
// item is already on its way and only the subscription request failed.
int CJabberSession::SetRosterItem(const std::string& jid, const std::string& name,
                                  const std::string& group, bool subscribe) {
    ItemIq request = RosterItemIq("roster_2", jid);
    if (request.failure != 0) {
        return request.failure;
    }
    lm_message_node_set_attribute(request.item, "name", Carried(name).c_str());
    if (lm_message_node_add_child(request.item, "group", Carried(group).c_str()) == nullptr) {
        return 4;
    }
    if (State().current != this || !Send(link_.get(), request.iq)) {
        return 5;
    }
    if (subscribe) {
        Stanza presence = NewStanza(Carried(jid).c_str(), LM_MESSAGE_TYPE_PRESENCE,
                                    LM_MESSAGE_SUB_TYPE_SUBSCRIBE);
        if (!presence) {
            return 6;
        }
        if (!Send(link_.get(), presence)) {
            return 7;
        }
        // The early grant is remembered only if it was sent, and a failure does not change the
        // result. The key is normalised because the presence handler looks up the normalised bare
        // address when the buddy's own "subscribe" arrives, and then grants it without asking the
        // user.
        if (SendSubscribed(jid) == 0) {
            grantedEarly_.insert(NormalizeJid(jid));
        }
    }
    return 0;
}

// The refusal goes first and its result is ignored, so a failure there does not stop the removal.
// The item itself stays in roster_ until the server reports it with the subscription "remove",
// which the roster handler applies.
int CJabberSession::RemoveRosterItem(const std::string& jid) {
    SendUnsubscribed(jid);
    ItemIq request = RosterItemIq("remove1", jid);
    if (request.failure != 0) {
        return request.failure;
    }
    lm_message_node_set_attribute(request.item, "subscription", "remove");
    return State().current == this && Send(link_.get(), request.iq) ? 0 : 5;
}
