/*
 * Keeps the buddies in a vector in insertion order, with a hash index from normalised JID to
 * position. The two must change together, because a position found in the index is used on the
 * vector without a further check. Roster entries come in through AddOrUpdateItem; presences go
 * through UpdatePresence to the buddy's UpdateResource, and ShownResource later chooses from what
 * that recorded. A removal shifts later positions and growth moves the items, so neither positions
 * nor references should be kept across such calls.
 */
#include "roster/RosterList.h"

#include <algorithm>
#include <new>

#include "roster/Jid.h"

namespace {

const char* const kUnnamedResource = "(unnamed resource)";

}  // namespace

int RosterItem::UpdateResource(const std::string& resource, std::int32_t state,
                               const std::string& status, std::int32_t priority) {
    // The next number is derived from the entries themselves: with 3 and 7 present, the entry
    // being updated gets 8 and so becomes the newest.
    std::uint64_t newest = 0;
    for (const ResourceEntry& entry : resources) {
        newest = std::max(newest, entry.updated);
    }
    const auto set = [&](ResourceEntry& entry) {
        entry.state = state;
        entry.status = status;
        entry.priority = priority;
        entry.updated = newest + 1;
    };
    // All entries get the same number here. A buddy without entries falls through instead, and the
    // presence is stored as an entry with an empty resource.
    if (resource.empty() && state == PresenceOffline && !resources.empty()) {
        // "Unavailable" from the bare JID (a server's answer for a buddy who is not logged
        // in) speaks for every resource.
        for (ResourceEntry& entry : resources) {
            set(entry);
        }
        return 0;
    }
    for (ResourceEntry& entry : resources) {
        if (entry.resource == resource) {
            set(entry);
            return 0;
        }
    }
    // Reached only after no entry matched by name. A sole unnamed entry followed by "phone" is
    // renamed, where appending would leave the buddy with a stale second resource.
    if (resources.size() == 1 && resources[0].resource.empty() && !resource.empty()) {
        // The one entry a bare-JID presence or a request made: the first resource that
        // names itself is the buddy it stood for.
        resources[0].resource = resource;
        set(resources[0]);
        return 0;
    }
    resources.push_back(ResourceEntry{resource, state, status, priority, newest + 1});
    return 0;
}

bool RosterItem::IsOnline() const {
    return std::any_of(resources.begin(), resources.end(),
                       [](const ResourceEntry& entry) { return IsOnlineState(entry.state); });
}

const ResourceEntry* RosterItem::ShownResource() const {
    const ResourceEntry* shown = nullptr;
    // True when a must give way to b. Priority counts between online entries only: online with
    // priority 5 and number 1 beats online with priority 0 and number 9. On a full tie the earlier
    // entry stays, as happens after a bare-JID "unavailable" has given all of them one number.
    const auto before = [](const ResourceEntry& a, const ResourceEntry& b) {
        const bool aOnline = IsOnlineState(a.state), bOnline = IsOnlineState(b.state);
        if (aOnline != bOnline) {
            return bOnline;
        }
        if (aOnline && a.priority != b.priority) {
            return a.priority < b.priority;
        }
        return a.updated < b.updated;
    };
    for (const ResourceEntry& entry : resources) {
        if (shown == nullptr || before(*shown, entry)) {
            shown = &entry;
        }
    }
    return shown;
}

const ResourceEntry* RosterItem::FindResource(const std::string& resource) const {
    for (const ResourceEntry& entry : resources) {
        if (entry.resource == resource) {
            return &entry;
        }
    }
    return nullptr;
}

std::string RosterItem::ItemLabel(bool preferName, int k) const {
    std::string label = preferName && !name.empty() ? name : jid;
    // k is tested first, so the cast does not see a negative value. A k of 0 or beyond the last
    // resource leaves the plain name or JID.
    if (k >= 1 && resources.size() >= static_cast<std::size_t>(k)) {
        const std::string& resource = resources[k - 1].resource;
        label += "/";
        label += resource.empty() ? kUnnamedResource : resource;
    }
    return label;
}

std::string PresenceText(std::int32_t state, const std::string& status) {
    // Indexed by PresenceState, so the order must follow that enum; values outside it read "?".
    // State 2 with the status "lunch" gives "Away: lunch".
    static const char* const kTexts[] = {
        "?",       "Online",    "Away", "Free for chat", "Do Not Disturb", "Extended Away",
        "Offline", "Requesting"};
    std::string text = state >= 0 && state <= PresenceRequesting ? kTexts[state] : "?";
    if (!status.empty()) {
        text += ": ";
        text += status;
    }
    return text;
}

RosterList::RosterList(const RosterList& other) {
    *this = other;
}

RosterList& RosterList::operator=(const RosterList& other) {
    if (this != &other) {
        // Both copies are complete before a member changes, so a failed allocation leaves this
        // list as it was. The reserve is needed because copying a vector does not carry over its
        // spare room, which capacity_ promises.
        std::vector<RosterItem> items;
        items.reserve(other.capacity_);
        items.assign(other.items_.begin(), other.items_.end());
        std::unordered_map<std::string, std::size_t> index = other.index_;
        items_ = std::move(items);
        index_ = std::move(index);
        capacity_ = other.capacity_;
    }
    return *this;
}

std::optional<std::size_t> RosterList::FindItem(const std::string& jid) const {
    return FindKey(NormalizeJid(jid));
}

std::optional<std::size_t> RosterList::FindKey(const std::string& key) const {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return std::nullopt;
    }
    return found->second;
}

int RosterList::AddOrUpdateItem(const RosterItem& item) {
    // Normalised once: a roster of thousands of items is read into the list at login.
    std::string key = NormalizeJid(item.jid);
    if (const auto index = FindKey(key)) {
        // The resources are left alone, so a roster update does not wipe the presences already
        // received. The new JID may differ in spelling but has the same key, so the index stays
        // right.
        RosterItem& existing = items_[*index];
        existing.name = item.name;
        existing.jid = item.jid;
        existing.group = item.group;
        existing.subscription = item.subscription;
        existing.askSubscribe = item.askSubscribe;
        existing.requestPending = item.requestPending;
        return 0;
    }
    try {
        // The copy, the index's buckets and the new storage are all obtained before any item is
        // moved, so running out of memory there leaves the items in place. The 1025th item raises
        // the capacity from 1024 to 2048.
        RosterItem copy = item;
        index_.reserve(items_.size() + 1);
        if (items_.size() + 1 > capacity_) {
            const std::size_t grown = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
            std::vector<RosterItem> storage;
            storage.reserve(grown);
            storage.assign(std::make_move_iterator(items_.begin()),
                           std::make_move_iterator(items_.end()));
            items_ = std::move(storage);
            capacity_ = grown;
        }
        items_.push_back(std::move(copy));
        // Without this rollback a failed index entry would leave an item in the vector that no
        // lookup can find.
        try {
            index_.emplace(std::move(key), items_.size() - 1);
        } catch (const std::bad_alloc&) {
            items_.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        return capacity_ == 0 ? 1 : 2;
    }
    return 0;
}

int RosterList::RemoveItem(const std::string& jid) {
    const auto index = FindItem(jid);
    if (!index) {
        return 1;
    }
    // jid may refer to the string inside the item being removed, so its last use has to come
    // before that item is erased.
    index_.erase(NormalizeJid(jid));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*index));
    // Every later item has moved down by one. Their keys are already in the index, so this
    // rewrites positions and adds nothing; the cost grows with the number of items behind the
    // removed one.
    for (std::size_t i = *index; i < items_.size(); ++i) {
        index_[NormalizeJid(items_[i].jid)] = i;
    }
    return 0;
}

int RosterList::AddRequest(const std::string& jid) {
    if (const auto index = FindItem(jid)) {
        // A buddy already listed keeps its group and is merely flagged, so asking again does not
        // move it to the requesting group.
        items_[*index].requestPending = 1;
        return 0;
    }
    RosterItem request;
    request.jid = jid;
    request.group = kRequestingGroup;
    request.requestPending = 1;
    return AddOrUpdateItem(request);
}

int RosterList::ClearRequest(const std::string& jid) {
    const auto index = FindItem(jid);
    if (!index) {
        return 1;
    }
    // The item itself stays in the list, even one that AddRequest made; taking it out needs
    // RemoveItem.
    items_[*index].requestPending = 0;
    return 0;
}

int RosterList::UpdatePresence(const std::string& jid, const std::string& resource,
                               std::int32_t state, const std::string& status,
                               std::int32_t priority) {
    // A presence from a JID that is not listed is dropped, creates no item and still returns 0.
    if (const auto index = FindItem(jid)) {
        items_[*index].UpdateResource(resource, state, status, priority);
    }
    return 0;
}

// capacity_ stays as it is because vector::clear keeps the storage, so refilling the list needs no
// new growth up to that size.
void RosterList::Clear() {
    items_.clear();
    index_.clear();
}
