#pragma once

#include <cstdint>
#include <string>

#include "xmpp/ArchiveQuery.h"

// An unfetched stretch of the archive in one conversation: the lines a login left for later.
struct ArchiveGap {
    std::int64_t id = 0;
    std::string buddy;
    std::int64_t missingBeforeMs = 0;  // from query.startMs up to here nothing was fetched
    ArchiveQuery query;                // what fetches the newest page of what is missing
};
