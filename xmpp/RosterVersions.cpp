/*
 * Keeps a copy of the server's roster and its version for one login, and tells what a roster
 * stanza means for the list. Start fills both the preload and known_ from the cache file; Kept and
 * Removed then keep known_ current, and Applied takes over the new version. Applied has to follow
 * them, because it may write known_ to the cache at once.
 */
#include "xmpp/RosterVersions.h"

#include <unordered_set>

#include "roster/Jid.h"
#include "xmpp/RosterCache.h"

namespace {

// A roster push is an IQ of type "set", so this id together with the type tells the fetch's answer
// from a push.
const char* const kFetchId = "roster_1";

bool IsFetchAnswer(const RosterReading& reading) {
    return reading.id == kFetchId && (reading.type == "result" || reading.type == "error");
}

// The list gives the order, known_ the content: an entry of the list that is not in known_ is left
// out.
CachedRoster Snapshot(const std::string& version, const RosterList& list,
                      const std::unordered_map<std::string, RosterItem>& known) {
    CachedRoster cached{version, {}};
    for (std::size_t i = 0; i < list.count(); ++i) {
        if (const auto found = known.find(list[i].jid); found != known.end()) {
            cached.items.push_back(found->second);
        }
    }
    return cached;
}

}  // namespace

void CRosterVersions::Start(bool offered, const std::string& account) {
    on_ = offered;
    account_ = account;
    version_.reset();
    preload_.clear();
    known_.clear();
    if (!on_) {
        return;
    }
    if (std::optional<CachedRoster> cached = RosterCache::Load(account)) {
        version_ = cached->version;
        preload_ = std::move(cached->items);
        for (const RosterItem& item : preload_) {
            known_[item.jid] = item;
        }
    }
}

void CRosterVersions::Stop(const RosterList& list) {
    // Without a version there is nothing to ask changes against, so no file is written.
    if (on_ && version_ && !version_->empty()) {
        RosterCache::Save(account_, Snapshot(*version_, list, known_));
    }
    on_ = false;
    known_.clear();
}

std::optional<std::string> CRosterVersions::QueryVersion() const {
    if (!on_) {
        return std::nullopt;
    }
    return version_.value_or("");  // empty: versioning wanted, nothing cached yet
}

std::vector<RosterItem> CRosterVersions::TakePreload() {
    return std::move(preload_);
}

CRosterVersions::Answer CRosterVersions::Classify(const RosterReading& reading) const {
    if (!on_ || !IsFetchAnswer(reading)) {
        return Answer::Apply;
    }
    if (reading.type == "error") {
        return Answer::Refetch;
    }
    return reading.hasQuery ? Answer::Apply : Answer::Nothing;
}

// If known_ holds a, b and c and the fetch lists a and c, the result is b. A push names just what
// changed, so it yields nothing here.
std::vector<std::string> CRosterVersions::Missing(const RosterReading& reading) const {
    if (!on_ || !IsFetchAnswer(reading) || !reading.hasQuery) {
        return {};
    }
    std::unordered_set<std::string> listed;
    for (const RosterItemReading& item : reading.items) {
        listed.insert(SplitJid(item.jid).first);
    }
    std::vector<std::string> missing;
    for (const auto& [jid, item] : known_) {
        if (listed.count(jid) == 0) {
            missing.push_back(jid);
        }
    }
    return missing;
}

// The JIDs are copied out before known_ is cleared. With on_ false, QueryVersion then returns none
// and Stop saves nothing.
std::vector<std::string> CRosterVersions::Refused() {
    std::vector<std::string> dropped;
    for (const auto& [jid, item] : known_) {
        dropped.push_back(jid);
    }
    on_ = false;
    version_.reset();
    known_.clear();
    return dropped;
}

void CRosterVersions::Kept(const RosterItem& item) {
    if (on_) {
        known_[item.jid] = item;
    }
}

void CRosterVersions::Removed(const std::string& jid) {
    known_.erase(jid);
}

void CRosterVersions::Applied(const RosterReading& reading, const RosterList& list) {
    if (!on_ || !reading.version || reading.version->empty()) {
        return;
    }
    // A push moves the version in memory alone; Stop writes it.
    version_ = reading.version;
    if (IsFetchAnswer(reading)) {
        // A whole roster: cached at once, so a crash later still finds it.
        RosterCache::Save(account_, Snapshot(*version_, list, known_));
    }
}
