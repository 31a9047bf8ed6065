#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "roster/PresenceState.h"

// One resource (client) through which a buddy is logged in.
struct ResourceEntry {
    std::string resource;  // the JID's part after its first "/"; empty for the bare JID
    std::int32_t state = PresenceUnknown;
    std::string status;
    std::int32_t priority = 0;  // the presence's priority (-128 to 127)
    std::uint64_t updated = 0;  // grows with each presence of the buddy: the newest is highest
};

// The group of an entry made by AddRequest.
inline constexpr const char* kRequestingGroup = "Requesting";

// One buddy.
struct RosterItem {
    std::string name;  // roster nickname; may be empty
    std::string jid;   // bare JID, the key
    std::string group;
    std::int32_t subscription = 0;  // 0 none, 1 "from", 2 "to", 3 "both"
    std::uint8_t askSubscribe = 0;
    std::uint8_t requestPending = 0;
    std::vector<ResourceEntry> resources;

    // A presence of one resource; one without a resource (from the bare JID) stands for the
    // buddy: unavailable, it takes every resource offline, and the entry it makes for a
    // buddy with none is taken over by the first resource that names itself.
    int UpdateResource(const std::string& resource, std::int32_t state, const std::string& status,
                       std::int32_t priority = 0);
    // Online while any resource is.
    bool IsOnline() const;
    // The resource whose presence stands for the buddy: among those online the one of the
    // highest priority, then the newest; with none online, the newest. None without any.
    const ResourceEntry* ShownResource() const;
    const ResourceEntry* FindResource(const std::string& resource) const;
    // Made by AddRequest for someone who asks and is no buddy: the server's roster holds
    // nothing of it until the request is answered.
    bool IsRequestOnly() const { return requestPending != 0 && group == kRequestingGroup; }
    // name (when preferName and not empty) or jid, then "/" and the k-th resource (k >= 1).
    std::string ItemLabel(bool preferName, int k) const;
};

// "Online", "Away", ... followed by ": " and the status when there is one.
std::string PresenceText(std::int32_t state, const std::string& status);

// The buddy list: items in insertion order, JIDs compared as addresses compare (letter
// case counts in the resource only, see NormalizeJid). Storage is made
// for 1024 items with the first one and doubles when full; a copy is independent and keeps
// the source's capacity. JIDs are indexed, so a roster of n items is read in linear time.
class RosterList {
  public:
    static constexpr std::size_t kFirstCapacity = 1024;

    RosterList() = default;
    RosterList(const RosterList& other);
    RosterList& operator=(const RosterList& other);
    RosterList(RosterList&& other) noexcept = default;
    RosterList& operator=(RosterList&& other) noexcept = default;

    std::optional<std::size_t> FindItem(const std::string& jid) const;
    int AddOrUpdateItem(const RosterItem& item);  // 0; 1 first allocation failed; 2 growth failed
    int RemoveItem(const std::string& jid);       // 0; 1 no such item
    int AddRequest(const std::string& jid);       // 0, or the result of AddOrUpdateItem
    int ClearRequest(const std::string& jid);     // 0; 1 no such item
    int UpdatePresence(const std::string& jid, const std::string& resource, std::int32_t state,
                       const std::string& status, std::int32_t priority = 0);  // 0
    void Clear();

    std::size_t count() const { return items_.size(); }
    const RosterItem& operator[](std::size_t index) const { return items_[index]; }

  private:
    std::optional<std::size_t> FindKey(const std::string& key) const;

    std::vector<RosterItem> items_;
    std::size_t capacity_ = 0;  // what the storage was made for; items_ never reallocates alone
    std::unordered_map<std::string, std::size_t> index_;  // normalised jid -> position
};
