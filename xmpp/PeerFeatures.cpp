/*
 * Gathers what each client supports from two sources: bits kept on the client itself, and answers
 * shared by all clients that announced the same ver. Announced or ShouldAsk decides whether a
 * query is worth sending, and Answered or Unanswered closes it under the same node string.
 * Supports joins both sources at look-up, so a shared answer counts at once for clients that
 * announced its ver earlier.
 */
#include "xmpp/PeerFeatures.h"

#include "roster/Jid.h"
#include "xmpp/Namespaces.h"

unsigned FeaturesIn(const DiscoInfo& info) {
    return (info.Has(Ns::kReceipts) ? PeerFeatures::kReceipts : 0u) |
           (info.Has(Ns::kChatStates) ? PeerFeatures::kChatStates : 0u);
}

void PeerFeatures::Clear() {
    buddies_.clear();
    byVer_.clear();
    asking_.clear();
}

// Creates the entry when there is none, so the const look-ups use find instead.
PeerFeatures::Client& PeerFeatures::At(const std::string& fullJid) {
    const auto [bare, resource] = SplitJid(NormalizeJid(fullJid));
    return buddies_[bare][resource];
}

unsigned PeerFeatures::FeaturesOf(const Client& client) const {
    unsigned features = client.features;
    // client.ver is set only for a sha-1 announcement. Own bits 1 with a shared answer of 2 give
    // 3, both features.
    if (const auto known = byVer_.find(client.ver); !client.ver.empty() && known != byVer_.end()) {
        features |= known->second;
    }
    return features;
}

void PeerFeatures::Showed(const std::string& fullJid, unsigned features) {
    At(fullJid).features |= features;
}

std::optional<std::string> PeerFeatures::Announced(const std::string& fullJid,
                                                   const std::string& node, const std::string& ver,
                                                   const std::string& hash) {
    if (ver.empty()) {
        return std::nullopt;
    }
    Client& client = At(fullJid);
    const std::string asked = node + "#" + ver;
    if (hash != "sha-1") {
        // Another hash, or the old form of caps that names no hash: only this client's
        // own answer tells.
        if (client.asked) {
            return std::nullopt;
        }
        client.asked = true;
        return asked;
    }
    // Stored even when no query follows: a second client with the same ver gets nullopt here, yet
    // gains the features once the first one's answer is in byVer_.
    client.ver = ver;
    client.asked = true;
    // The order matters: a known ver stops before the insert, so asking_ gains no node that nobody
    // will query.
    if (byVer_.count(ver) != 0 || !asking_.insert(asked).second) {
        return std::nullopt;
    }
    return asked;
}

bool PeerFeatures::ShouldAsk(const std::string& fullJid) {
    Client& client = At(fullJid);
    if (client.asked || FeaturesOf(client) != 0) {
        return false;
    }
    client.asked = true;
    return true;
}

void PeerFeatures::Answered(const std::string& fullJid, const std::string& node,
                            const DiscoInfo& info) {
    asking_.erase(node);
    const unsigned features = FeaturesIn(info);
    // Counts for the client that answered even if the hash check below fails.
    At(fullJid).features |= features;
    // The last '#' is the separator, since a base64 ver has none while the node may. An empty
    // node, from a plain query, has no '#' and teaches nothing about other clients.
    const std::size_t hash = node.rfind('#');
    if (hash != std::string::npos) {
        const std::string ver = node.substr(hash + 1);
        // Only an answer that hashes to its ver may stand for other clients: anyone could
        // claim a popular ver with features of his own choosing.
        if (CapsVer(info) == ver) {
            byVer_[ver] = features;
        }
    }
}

void PeerFeatures::Unanswered(const std::string& node) {
    asking_.erase(node);
}

void PeerFeatures::Left(const std::string& jid) {
    const auto [bare, resource] = SplitJid(NormalizeJid(jid));
    if (const auto buddy = buddies_.find(bare); buddy != buddies_.end()) {
        buddy->second.erase(resource);
        // A bare JID has an empty resource and drops the whole buddy; a full one drops him only
        // with his last client. What byVer_ learned stays.
        if (buddy->second.empty() || resource.empty()) {
            buddies_.erase(buddy);
        }
    }
}

bool PeerFeatures::Supports(const std::string& jid, Feature feature) const {
    const auto [bare, resource] = SplitJid(NormalizeJid(jid));
    const auto buddy = buddies_.find(bare);
    if (buddy == buddies_.end()) {
        return false;
    }
    if (!resource.empty()) {
        const auto client = buddy->second.find(resource);
        return client != buddy->second.end() && (FeaturesOf(client->second) & feature) != 0;
    }
    for (const auto& [name, client] : buddy->second) {
        if ((FeaturesOf(client) & feature) != 0) {
            return true;
        }
    }
    return false;
}
