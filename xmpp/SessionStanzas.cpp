// The stanzas the session sends: chat messages and chat states, presences and roster
// requests.

#include <QRandomGenerator>

#include <memory>

#include "BuildSettings.h"
#include "roster/Jid.h"
#include "xmpp/Capabilities.h"
#include "xmpp/JabberSession.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SessionState.h"
#include "xmpp/Stanza.h"
#include "xmpp/XmppLink.h"

// XML 1.0 cannot hold control characters other than tab, line feed and carriage return, and a
// server ends a stream that is not well formed, so texts pass through here on their way into a
// stanza. The rest are dropped: "a", byte 1, "b" becomes "ab".
std::string Carried(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter outside ASCII are negative and would
        // fail the test below, so the comparison is made unsigned.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            kept += c;
        }
    }
    return kept;
}

LmMessageNode* AddChild(LmMessageNode* parent, const char* name, const char* ns,
                        const std::string& text) {
    LmMessageNode* child =
        lm_message_node_add_child(parent, name, text.empty() ? nullptr : Carried(text).c_str());
    if (child != nullptr && ns != nullptr) {
        lm_message_node_set_attribute(child, "xmlns", ns);
    }
    return child;
}

namespace {

// What the ids of the session's stanzas begin with: chosen once per run, so that an answer
// to a stanza of an earlier run is never taken for one of this run's.
const std::string& IdPrefix() {
    static const std::string prefix = [] {
        static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string text = "pw";
        for (int i = 0; i < 6; ++i) {
            // The size counts the closing zero, hence the minus one; bounded leaves out its upper
            // limit, so the index runs from 0 to 35.
            text += kCharacters[QRandomGenerator::system()->bounded(int(sizeof kCharacters - 1))];
        }
        return text;
    }();
    return prefix;
}

// An iq of the given sub-type with the id and a "query" child in the roster namespace.
Stanza RosterIq(LmMessageSubType subType, const char* id, LmMessageNode** query) {
    Stanza iq = NewStanza(nullptr, LM_MESSAGE_TYPE_IQ, subType);
    // The query pointer is written only when there is an iq, so callers start it at null; it is
    // also null when the child could not be added.
    if (iq) {
        LmMessageNode* node = lm_message_get_node(iq.get());
        lm_message_node_set_attribute(node, "id", id);
        *query = lm_message_node_add_child(node, "query", nullptr);
        if (*query != nullptr) {
            lm_message_node_set_attribute(*query, "xmlns", Ns::kRoster);
        }
    }
    return iq;
}

// A roster "set" with one item for jid; failure 1 no iq, 2 no query, 3 no item.
struct ItemIq {
    Stanza iq;
    LmMessageNode* item = nullptr;
    int failure = 0;
};

// Each step needs the node made by the one before. On failure the iq, if there is one, stays in
// the result and is freed with it; item is set whenever failure is 0.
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

// Hands the stanza over to the connection's thread, which sends it in order; false when
// logged out. A stanza the connection then cannot send means a stream that has ended,
// which is reported as a lost connection.
bool CJabberSession::Transmit(LmMessage* stanza) {
    // Owns the stanza from here on, so it is freed even when nothing takes it. Callers pass it
    // with release() and must not touch its nodes afterwards. True means handed over, not
    // delivered.
    Stanza held(stanza);
    if (outlet_) {
        outlet_(held.release());
        return true;
    }
    if (link_ == nullptr) {
        return false;
    }
    link_->Send(held.release());
    return true;
}

// Lines and the session's other stanzas are told apart by their ids: a bounce of a chat
// state or a receipt is no line that failed.
std::string CJabberSession::NewStanzaId(bool line) {
    // One counter serves both kinds, so numbers do not repeat within a run: a line may get
    // "pwk3x9ab-l7" and the receipt after it "pwk3x9ab-s8".
    return IdPrefix() + (line ? "-l" : "-s") + std::to_string(++State().stanzaCounter);
}

bool CJabberSession::IsOwnNonLineId(const std::string& id) {
    return id.rfind(IdPrefix() + "-s", 0) == 0;
}

// A full address is kept. A bare one gets the resource the buddy last wrote from, if the roster
// still shows it online: "buddy@server" becomes "buddy@server/phone". Otherwise the address stays
// bare and the choice of client is left to the server.
std::string CJabberSession::RouteTo(const std::string& jid) const {
    const auto [bare, resource] = SplitJid(jid);
    if (!resource.empty()) {
        return jid;
    }
    const auto last = lastResource_.find(NormalizeJid(bare));
    const auto index = roster_.FindItem(bare);
    if (last != lastResource_.end() && index) {
        const ResourceEntry* entry = roster_[*index].FindResource(last->second);
        if (entry != nullptr && IsOnlineState(entry->state)) {
            return bare + "/" + last->second;
        }
    }
    return jid;
}

// Returns 0 when the line is handed over, 1 when no stanza could be made, 2 when logged out, 3
// when this is not the current session. On failure neither sent nor sentLines_ is changed.
int CJabberSession::SendChatMessage(const std::string& recipientJid, const SessionEvent& message,
                                    SessionEvent* sent) {
    SessionState& s = State();
    if (s.current != this) {
        return 3;
    }
    const std::string to = RouteTo(Carried(recipientJid));
    Stanza stanza = NewStanza(to.c_str(), LM_MESSAGE_TYPE_MESSAGE, LM_MESSAGE_SUB_TYPE_CHAT);
    if (!stanza) {
        return 1;
    }
    LmMessageNode* node = lm_message_get_node(stanza.get());
    const std::string id = NewStanzaId(true);
    lm_message_node_set_attribute(node, "id", id.c_str());
    // The stamp covers the action as it goes out.
    const std::string actionText = Carried(message.action);
    lm_message_node_add_child(node, "body", Carried(message.body).c_str());
    LmMessageNode* action = lm_message_node_add_child(node, "action", actionText.c_str());
    // Taken whether or not the message then goes out.
    const std::uint32_t number = s.outgoingCounter++;
    const std::string stamp = CStampCipher::StampText(cipher_.MakeStamp(number, actionText));
    lm_message_node_set_attribute(action, "xmlns", ACTION_NAMESPACE);
    lm_message_node_set_attribute(action, "stamp", stamp.c_str());
    // Written as a signed number: 4294967295 goes out as "-1", which ReadMessageNumber turns back
    // into 4294967295, so the receiver computes the stamp from the same number.
    lm_message_node_set_attribute(action, "id",
                                  std::to_string(static_cast<std::int32_t>(number)).c_str());
    // A line says the user is active in the conversation; it ends "composing".
    AddChild(node, "active", Ns::kChatStates);
    const std::string bare = SplitJid(to).first;
    // A receipt is requested only from an address whose support is known; receiptRequested in sent
    // tells the caller whether one can be expected.
    const bool receipt = features_.Supports(to, PeerFeatures::kReceipts);
    if (receipt) {
        AddChild(node, "request", Ns::kReceipts);
    }
    if (const auto thread = lastThread_.find(NormalizeJid(bare)); thread != lastThread_.end()) {
        AddChild(node, "thread", nullptr, thread->second);
    }
    if (!Transmit(stanza.release())) {
        return 2;
    }
    if (sent != nullptr) {
        *sent = message;
        sent->to = to;
        sent->id = id;
        sent->direction = LineDirection::Sent;
        sent->receiptRequested = receipt;
    }
    // Received looks lines up here by id and bare address: a receipt counts only for a line it
    // finds, and a bounce quotes that line's first words.
    sentLines_.Add(id, bare, message.body);
    // What his clients support decides what the next line and chat state carry.
    AskBuddyFeatures(bare);
    return 0;
}

// Returns 1 without sending when the address is not known to support chat states, 2 when no stanza
// could be made or handed over, 3 when this is not the current session.
int CJabberSession::SendChatState(const std::string& buddyJid, ChatState state) {
    if (State().current != this) {
        return 3;
    }
    const std::string to = RouteTo(Carried(buddyJid));
    if (!features_.Supports(to, PeerFeatures::kChatStates)) {
        return 1;
    }
    Stanza stanza = NewStanza(to.c_str(), LM_MESSAGE_TYPE_MESSAGE, LM_MESSAGE_SUB_TYPE_CHAT);
    if (!stanza) {
        return 2;
    }
    LmMessageNode* node = lm_message_get_node(stanza.get());
    // A non-line id, so that Received passes over a bounce of it in silence.
    lm_message_node_set_attribute(node, "id", NewStanzaId(false).c_str());
    AddChild(node, ChatStateName(state), Ns::kChatStates);
    return Transmit(stanza.release()) ? 0 : 2;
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
    if (state != PresenceOffline) {
        // What the program supports, named by its hash: clients that know it need not ask.
        LmMessageNode* caps = AddChild(node, "c", Ns::kCaps);
        lm_message_node_set_attribute(caps, "hash", "sha-1");
        lm_message_node_set_attribute(caps, "node", kCapsNode);
        lm_message_node_set_attribute(caps, "ver", OwnCapsVer().c_str());
    }
    return Transmit(stanza.release()) ? 0 : 2;
}

int CJabberSession::SendAnswer(const std::string& jid, bool subscribed) {
    Stanza stanza =
        NewStanza(nullptr, LM_MESSAGE_TYPE_PRESENCE,
                  subscribed ? LM_MESSAGE_SUB_TYPE_SUBSCRIBED : LM_MESSAGE_SUB_TYPE_UNSUBSCRIBED);
    if (!stanza) {
        return 1;
    }
    lm_message_node_set_attribute(lm_message_get_node(stanza.get()), "to", Carried(jid).c_str());
    // The session is tested first, so a stanza that is not to be sent stays with its owner here
    // and is freed. A failed answer returns before the request is cleared, so the request stays
    // open for another try.
    if (State().current != this || !Transmit(stanza.release())) {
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
    // A server that supports roster versions can then leave out what has not changed since this
    // one.
    if (const std::optional<std::string> version = versions_.QueryVersion(); version && query) {
        lm_message_node_set_attribute(query, "ver", Carried(*version).c_str());
    }
    return State().current == this && Transmit(iq.release()) ? 0 : 2;
}

// Returns 1 to 3 from RosterItemIq, 4 when the group could not be added, 5 when the item was not
// handed over, 6 or 7 when the subscription request failed. With 6 and 7 the item has already gone
// out.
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
    if (State().current != this || !Transmit(request.iq.release())) {
        return 5;
    }
    if (subscribe) {
        Stanza presence = NewStanza(Carried(jid).c_str(), LM_MESSAGE_TYPE_PRESENCE,
                                    LM_MESSAGE_SUB_TYPE_SUBSCRIBE);
        if (!presence) {
            return 6;
        }
        if (!Transmit(presence.release())) {
            return 7;
        }
        // Lets the buddy see the user without having to ask first; grantedEarly_ records it only
        // when the grant was handed over. A failure here does not change the result.
        if (SendSubscribed(jid) == 0) {
            grantedEarly_.insert(NormalizeJid(jid));
        }
    }
    return 0;
}

int CJabberSession::RemoveRosterItem(const std::string& jid) {
    // The result is ignored, so the removal is still tried when this fails. When it succeeds, it
    // also clears an open request from this address.
    SendUnsubscribed(jid);
    ItemIq request = RosterItemIq("remove1", jid);
    if (request.failure != 0) {
        return request.failure;
    }
    // The server then deletes the item and ends the subscriptions both ways.
    lm_message_node_set_attribute(request.item, "subscription", "remove");
    return State().current == this && Transmit(request.iq.release()) ? 0 : 5;
}
