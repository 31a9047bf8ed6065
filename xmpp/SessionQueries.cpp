// The queries between the session and other clients or the server: answers to every
// request addressed to the user, the session's own service discovery of buddies' clients,
// of the server and of the account, and switching on carbons.

#include <QString>
#include <QSysInfo>

#include <ctime>

#include "BuildSettings.h"
#include "roster/Jid.h"
#include "xmpp/Capabilities.h"
#include "xmpp/JabberSession.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SessionState.h"
#include "xmpp/Stanza.h"
#include "xmpp/StanzaReadings.h"
#include "xmpp/XmppTime.h"

namespace {

Stanza IqAnswer(const std::string& to, const std::string& id, LmMessageSubType type) {
    // An empty address is left out of the stanza, which sends the answer to the user's own server.
    // The id is the asker's own, because that is how the asker matches the answer to its request.
    // The Stanza is empty when none could be made, so callers test it before use.
    Stanza iq = NewStanza(to.empty() ? nullptr : Carried(to).c_str(), LM_MESSAGE_TYPE_IQ, type);
    if (iq && !id.empty()) {
        lm_message_node_set_attribute(lm_message_get_node(iq.get()), "id", Carried(id).c_str());
    }
    return iq;
}

Stanza IqError(const std::string& to, const std::string& id, const char* condition) {
    Stanza iq = IqAnswer(to, id, LM_MESSAGE_SUB_TYPE_ERROR);
    if (iq) {
        LmMessageNode* error = AddChild(lm_message_get_node(iq.get()), "error", nullptr);
        lm_message_node_set_attribute(error, "type", "cancel");
        AddChild(error, condition, Ns::kStanzas);
    }
    return iq;
}

void AddDiscoInfo(LmMessageNode* query) {
    const DiscoInfo& own = OwnDiscoInfo();
    for (const DiscoInfo::Identity& identity : own.identities) {
        LmMessageNode* node = AddChild(query, "identity", nullptr);
        lm_message_node_set_attribute(node, "category", identity.category.c_str());
        lm_message_node_set_attribute(node, "type", identity.type.c_str());
        lm_message_node_set_attribute(node, "name", identity.name.c_str());
    }
    for (const std::string& feature : own.features) {
        lm_message_node_set_attribute(AddChild(query, "feature", nullptr), "var", feature.c_str());
    }
}

}  // namespace

// Only for an iq of type get or set: a result or an error passed in here would match no branch and
// be answered with service-unavailable, which XMPP forbids. A roster push is a set, so the flag
// lets it through, and it gets an empty result.
void CJabberSession::AnswerIq(const IqReading& reading, bool rosterPush) {
    const std::string to = reading.from.value_or("");
    const bool get = reading.type == "get";
    const auto asks = [&](const char* name, const char* ns) {
        return get && reading.payload == name && reading.payloadNamespace == ns;
    };
    Stanza answer;
    if (rosterPush || asks("ping", Ns::kPing)) {
        answer = IqAnswer(to, reading.id, LM_MESSAGE_SUB_TYPE_RESULT);
    } else if (asks("query", Ns::kDiscoInfo)) {
        // Asked plainly, or about the node the presence announces.
        const std::string announced = std::string(kCapsNode) + "#" + OwnCapsVer();
        // The announced node is kCapsNode, a # and the hash. A question about another node, such
        // as one with an older hash, gets item-not-found, so that the asker does not file the
        // present features under it.
        if (!reading.node.empty() && reading.node != announced) {
            answer = IqError(to, reading.id, "item-not-found");
        } else if ((answer = IqAnswer(to, reading.id, LM_MESSAGE_SUB_TYPE_RESULT))) {
            LmMessageNode* query =
                AddChild(lm_message_get_node(answer.get()), "query", Ns::kDiscoInfo);
            if (!reading.node.empty()) {
                lm_message_node_set_attribute(query, "node", reading.node.c_str());
            }
            AddDiscoInfo(query);
        }
    } else if (asks("query", Ns::kVersion)) {
        if ((answer = IqAnswer(to, reading.id, LM_MESSAGE_SUB_TYPE_RESULT))) {
            LmMessageNode* query =
                AddChild(lm_message_get_node(answer.get()), "query", Ns::kVersion);
            AddChild(query, "name", nullptr, "Pawpalio");
            AddChild(query, "version", nullptr, PAWPALIO_VERSION);
            if (showOperatingSystem_) {
                AddChild(query, "os", nullptr, QSysInfo::prettyProductName().toStdString());
            }
        }
    } else if (asks("time", Ns::kTime)) {
        if ((answer = IqAnswer(to, reading.id, LM_MESSAGE_SUB_TYPE_RESULT))) {
            // Read once, so that the offset and the time belong to the same moment even when
            // summer time begins or ends just then.
            const std::time_t now = std::time(nullptr);
            LmMessageNode* time = AddChild(lm_message_get_node(answer.get()), "time", Ns::kTime);
            AddChild(time, "tzo", nullptr, XmppZoneOffset(now));
            AddChild(time, "utc", nullptr, XmppUtcStamp(now));
        }
    } else {
        // XMPP wants an answer to each get or set, so an unknown payload, or a known one sent as a
        // set, ends here instead of leaving the asker waiting.
        answer = IqError(to, reading.id, "service-unavailable");
    }
    if (answer) {
        Transmit(answer.release());
    }
}

void CJabberSession::AskFeatures(const std::string& jid, const std::string& node, Asked asked) {
    Stanza iq = NewStanza(Carried(jid).c_str(), LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_GET);
    if (!iq) {
        return;
    }
    const std::string id = NewStanzaId(false);
    lm_message_node_set_attribute(lm_message_get_node(iq.get()), "id", id.c_str());
    LmMessageNode* query = AddChild(lm_message_get_node(iq.get()), "query", Ns::kDiscoInfo);
    if (!node.empty()) {
        lm_message_node_set_attribute(query, "node", Carried(node).c_str());
    }
    // Remembered only once the stanza is handed over, so a failed send leaves no entry that no
    // answer would ever remove. Answered finds the query by this id.
    if (Transmit(iq.release())) {
        queries_[id] = Query{NormalizeJid(jid), node, asked};
    }
}

void CJabberSession::AskBuddyFeatures(const std::string& bareJid) {
    const auto index = roster_.FindItem(bareJid);
    if (!index) {
        return;
    }
    // Each client of a buddy has its own features, so the online ones are asked one by one at
    // their full addresses. Without a resource the address would name no client.
    for (const ResourceEntry& entry : roster_[*index].resources) {
        const std::string full = roster_[*index].jid + "/" + entry.resource;
        if (IsOnlineState(entry.state) && !entry.resource.empty() && features_.ShouldAsk(full)) {
            AskFeatures(full, "", Asked::Client);
        }
    }
}

// True means the answer was the session's and is used up, even if it brought nothing; false leaves
// it to the caller.
bool CJabberSession::Answered(const IqReading& reading) {
    // Without the empty test an answer with no id would pass for the carbons answer while none is
    // awaited. An error leaves carbons off.
    if (!carbonsRequest_.empty() && reading.id == carbonsRequest_) {
        carbonsRequest_.clear();
        carbonsEnabled_ = reading.type == "result";
        return true;
    }
    if (ArchiveEnded(reading)) {
        return true;
    }
    const auto asked = queries_.find(reading.id);
    if (asked == queries_.end()) {
        return false;
    }
    // An answer from anyone but the one asked is none; the account's own may come without
    // an address, from the server on its behalf.
    const bool fromAsked = SameJid(reading.from.value_or(""), asked->second.to) ||
                           (asked->second.asked == Asked::Account && !reading.from);
    // The entry stays in queries_, so the real answer can still come under the same id.
    if (!fromAsked) {
        return true;
    }
    // Copied because erasing the entry ends the iterator, and the rest still needs the query.
    const Query query = asked->second;
    queries_.erase(asked);
    if (reading.type != "result" || !reading.disco) {
        if (query.asked == Asked::Client) {
            features_.Unanswered(query.node);
        }
        return true;
    }
    if (query.asked == Asked::Client) {
        features_.Answered(query.to, query.node, *reading.disco);
    } else if (query.asked == Asked::Account) {
        archiveOffered_ = reading.disco->Has(Ns::kMam);
    } else if (reading.disco->Has(Ns::kCarbons)) {
        // Carbons are requested only after the server has listed them. The id is kept in
        // carbonsRequest_ and not in queries_, so the answer is caught by the first test above.
        Stanza iq = NewStanza(nullptr, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_SET);
        if (iq) {
            const std::string id = NewStanzaId(false);
            lm_message_node_set_attribute(lm_message_get_node(iq.get()), "id", id.c_str());
            AddChild(lm_message_get_node(iq.get()), "enable", Ns::kCarbons);
            if (Transmit(iq.release())) {
                carbonsRequest_ = id;
            }
        }
    }
    return true;
}

void CJabberSession::Presented(const PresenceReading& reading, int state) {
    const auto [bare, resource] = SplitJid(reading.from);
    if (!roster_.FindItem(bare)) {
        return;
    }
    if (state == PresenceOffline || reading.type == "unavailable") {
        // If the buddy last wrote from "phone", the leaving of "desk" changes nothing, while the
        // leaving of "phone", or of the bare address, forgets it, and RouteTo then keeps to the
        // bare address.
        if (const auto last = lastResource_.find(bare);
            last != lastResource_.end() && (resource.empty() || last->second == resource)) {
            lastResource_.erase(last);
        }
        features_.Left(reading.from);
        return;
    }
    if (!IsOnlineState(state) || resource.empty()) {
        return;
    }
    if (const auto node = features_.Announced(reading.from, reading.capsNode, reading.capsVer,
                                              reading.capsHash)) {
        AskFeatures(reading.from, *node, Asked::Client);
    }
}
