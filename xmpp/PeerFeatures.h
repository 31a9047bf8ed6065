#pragma once

// What the clients of buddies are known to support (receipts, chat states), per resource:
// from their service discovery answers, named in their presence by a capabilities hash
// that is asked once and then known for every client announcing it, or from what they
// sent. Kept for one login.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "xmpp/Capabilities.h"

class PeerFeatures {
  public:
    enum Feature : unsigned {
        kReceipts = 1,
        kChatStates = 2,
    };

    void Clear();

    // The client at fullJid used these features: it has them.
    void Showed(const std::string& fullJid, unsigned features);
    // Its presence announced capabilities (node, ver and hash of the "c" element): the
    // node to ask it about ("node#ver"), when what they stand for is neither known nor
    // being asked already.
    std::optional<std::string> Announced(const std::string& fullJid, const std::string& node,
                                         const std::string& ver, const std::string& hash);
    // Whether its features are unknown and nobody asked it yet; true marks it asked.
    bool ShouldAsk(const std::string& fullJid);
    // Its answer to the query about node ("node#ver", or empty for a plain query). An answer
    // whose hash matches the ver it was asked for is taken for every client announcing it.
    void Answered(const std::string& fullJid, const std::string& node, const DiscoInfo& info);
    // The query about node got an error: another client may be asked.
    void Unanswered(const std::string& node);
    // The resource logged out; for a bare JID, every one of his.
    void Left(const std::string& jid);

    // For a full JID, whether that client has the feature; for a bare JID, whether any of
    // his clients known here has it.
    bool Supports(const std::string& jid, Feature feature) const;

  private:
    struct Client {
        unsigned features = 0;
        std::string ver;  // announced with the SHA-1 hash
        bool asked = false;
    };

    unsigned FeaturesOf(const Client& client) const;
    Client& At(const std::string& fullJid);

    std::unordered_map<std::string, std::map<std::string, Client>> buddies_;  // bare -> resource
    std::unordered_map<std::string, unsigned> byVer_;                         // verified answers
    std::set<std::string> asking_;  // nodes asked, not answered yet
};

// The features of a disco#info answer, as PeerFeatures counts them.
unsigned FeaturesIn(const DiscoInfo& info);
