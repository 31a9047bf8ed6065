/*
 * Keeps three things in step during a login: the roster version, the jids the server has listed
 * (known_) and the cache file. A cached roster may be loaded in the background before Start adopts
 * it; its version then goes into the query and its list to the caller. Kept and Removed have to be
 * called before Applied, because Applied may snapshot known_ and the list for the file. Stop
 * writes the final state. Background saves run one at a time: Saved waits for the last one before
 * another begins.
 */
#include "xmpp/RosterVersions.h"

#include <exception>

#include "roster/Jid.h"
#include "xmpp/RosterCache.h"

namespace {

const char* const kFetchId = "roster_1";

// Roster pushes have type "set", so they never count as the answer to the fetch.
bool IsFetchAnswer(const RosterReading& reading) {
    return reading.id == kFetchId && (reading.type == "result" || reading.type == "error");
}

// What the cache keeps of the server's items, in the list's order.
CachedRoster Snapshot(const std::string& version, const RosterList& list,
                      const std::unordered_set<std::string>& known) {
    CachedRoster cached{version, {}};
    cached.items.reserve(known.size());
    for (std::size_t i = 0; i < list.count(); ++i) {
        const RosterItem& item = list[i];
        // Items in the list that the server never listed are left out, so they don't come back
        // from the cache as its own.
        if (known.count(item.jid) != 0) {
            RosterItem kept;
            kept.name = item.name;
            kept.jid = item.jid;
            kept.group = item.group;
            kept.subscription = item.subscription;
            kept.askSubscribe = item.askSubscribe;
            cached.items.push_back(std::move(kept));
        }
    }
    return cached;
}

}  // namespace

RosterVersions::~RosterVersions() {
    Saved();
}

std::optional<RosterVersions::Cached> RosterVersions::Read(const std::string& account) {
    std::optional<CachedRoster> cached = RosterCache::Load(account);
    if (!cached) {
        return std::nullopt;
    }
    Cached read{std::move(cached->version), {}, {}};
    read.known.reserve(cached->items.size());
    for (RosterItem& item : cached->items) {
        read.known.insert(item.jid);
        read.list.AddOrUpdateItem(item);
    }
    return read;
}

void RosterVersions::Saved() {
    // get() also empties the future, so calling this again without a new save does nothing.
    if (saving_.valid()) {
        try {
            saving_.get();
        } catch (...) {
            // Out of memory: the cache stays as it was, and the next login fetches it all.
        }
    }
}

void RosterVersions::Prepare(const std::string& account) {
    Saved();  // a save under way is read back whole
    preparedFor_ = account;
    prepared_ = std::async(std::launch::async, &RosterVersions::Read, account);
}

void RosterVersions::Start(bool offered, const std::string& account) {
    on_ = offered;
    account_ = account;
    version_.reset();
    preload_.Clear();
    known_.clear();
    std::optional<Cached> cached;
    try {
        if (prepared_.valid()) {
            // Waits for the background read, and is taken even when versioning is not offered, so
            // no result is left over for a later login.
            cached = prepared_.get();
        }
        // Nothing was prepared, or it was for another account: read now, replacing whatever get()
        // returned.
        if (on_ && preparedFor_ != account) {
            cached = Read(account);
        }
    } catch (const std::exception&) {
        cached.reset();  // out of memory while reading: fetched instead
    }
    preparedFor_.clear();
    if (on_ && cached) {
        version_ = std::move(cached->version);
        preload_ = std::move(cached->list);
        known_ = std::move(cached->known);
    }
}

void RosterVersions::Stop(const RosterList& list) {
    // A background save still running could otherwise finish after the one below and put the older
    // roster back.
    Saved();
    if (on_ && version_ && !version_->empty()) {
        RosterCache::Save(account_, Snapshot(*version_, list, known_));
    }
    on_ = false;
    known_.clear();
}

// Three results: nullopt sends no version at all, "" asks for versioning with an empty cache, and
// anything else names the cached roster.
std::optional<std::string> RosterVersions::QueryVersion() const {
    if (!on_) {
        return std::nullopt;
    }
    return version_.value_or("");  // empty: versioning wanted, nothing cached yet
}

RosterList RosterVersions::TakePreload() {
    return std::move(preload_);
}

RosterVersions::Answer RosterVersions::Classify(const RosterReading& reading) const {
    if (!on_ || !IsFetchAnswer(reading)) {
        return Answer::Apply;
    }
    if (reading.type == "error") {
        return Answer::Refetch;
    }
    // A result without a query means the cached version still holds, with any changes to follow as
    // pushes; the preloaded list stays as it is.
    return reading.hasQuery ? Answer::Apply : Answer::Nothing;
}

// A whole roster names no removals, so they are worked out: with a and b in known_ and only b
// listed, a is returned. Pushes carry single changes and return nothing here.
std::vector<std::string> RosterVersions::Missing(const RosterReading& reading) const {
    if (!on_ || !IsFetchAnswer(reading) || !reading.hasQuery || known_.empty()) {
        return {};
    }
    std::unordered_set<std::string> listed;
    listed.reserve(reading.items.size());
    for (const RosterItemReading& item : reading.items) {
        listed.insert(SplitJid(item.jid).first);
    }
    std::vector<std::string> missing;
    for (const std::string& jid : known_) {
        if (listed.count(jid) == 0) {
            missing.push_back(jid);
        }
    }
    return missing;
}

std::vector<std::string> RosterVersions::Refused() {
    // Copied before known_ is cleared, so the caller can take the cached buddies out of its list.
    // With on_ false, the next QueryVersion gives nullopt and the refetch is a plain one.
    std::vector<std::string> dropped(known_.begin(), known_.end());
    on_ = false;
    version_.reset();
    known_.clear();
    return dropped;
}

void RosterVersions::Kept(const RosterItem& item) {
    if (on_) {
        known_.insert(item.jid);
    }
}

void RosterVersions::Removed(const std::string& jid) {
    known_.erase(jid);
}

void RosterVersions::Applied(const RosterReading& reading, const RosterList& list) {
    if (!on_ || !reading.version || reading.version->empty()) {
        return;
    }
    // A push gets no further than this: its version reaches the file with the next whole roster or
    // at Stop.
    version_ = reading.version;
    if (IsFetchAnswer(reading)) {
        // A whole roster: cached at once, so a crash later still finds it; written aside,
        // so the tree need not wait for the disk.
        Saved();
        // The snapshot is built in the capture, on the calling thread, so the worker uses only its
        // own copies and the members may change meanwhile.
        saving_ = std::async(std::launch::async,
                             [account = account_, cached = Snapshot(*version_, list, known_)] {
                                 RosterCache::Save(account, cached);
                             });
    }
}
