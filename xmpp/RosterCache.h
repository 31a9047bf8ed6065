#pragma once

// The last roster a server sent for an account and its version (roster versioning, RFC 6121
// section 2.6), so that the next login asks only for what changed since. One file per
// account in the user's cache folder ($XDG_CACHE_HOME/Kennelco/Kennelco Pawpalio/rosters),
// readable by the user only. A file that is missing, damaged or written for another
// account reads as none, and the login fetches the whole roster; so does one that someone
// else may have written (not the user's, or writable by others, or in such a folder).

#include <optional>
#include <string>
#include <vector>

#include "roster/RosterList.h"

struct CachedRoster {
    std::string version;
    std::vector<RosterItem> items;  // name, jid, group, subscription and ask of each
};

namespace RosterCache {

std::optional<CachedRoster> Load(const std::string& account);
bool Save(const std::string& account, const CachedRoster& roster);
// Where the account's file is (its folder may not exist yet).
std::string FileFor(const std::string& account);

}  // namespace RosterCache
