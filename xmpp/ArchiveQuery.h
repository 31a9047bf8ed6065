#pragma once

// What is asked of the server's message archive and what it answers, without the wire: the
// session puts a query on the wire as a message archive query (form fields "with", "start",
// "end"; a result set page of `max` records before an id) and hands back each page it
// gets. Every query here pages backwards, the newest page first. The history plans the
// queries and merges the pages (history/ArchiveCatchUp.h).

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveQuery {
    std::string with;          // only the conversation with this bare JID; empty: all of them
    std::int64_t startMs = 0;  // no record sent before this (ms since 1970 UTC); 0: no bound
    std::int64_t endMs = 0;    // no record sent after this; 0: no bound
    std::string before;        // the page just before this archive id; empty: the newest page
    int max = 0;               // records per page
};

// One record of a page: the archived message.
struct ArchiveRecord {
    std::string archiveId;  // the result's id in the archive
    std::string from;       // the archived message's sender and addressee, full or bare JIDs
    std::string to;
    std::string stanzaId;     // the archived message's own id
    std::string body;         // empty: no line (a chat state, a receipt): skipped
    std::int64_t sentMs = 0;  // its delay stamp; 0 when it had none
};

// One answer: its records oldest first, as the archive gives them.
struct ArchivePage {
    std::vector<ArchiveRecord> records;
    std::string first;      // the id of the page's first record (empty: the first record's)
    bool complete = false;  // the archive said no page comes before this one
};

// What the session hands back for one query (CJabberSession::QueryArchive): the page, or
// that the archive refused it (it keeps none for the user, or not that way).
struct ArchiveAnswer {
    std::string queryId;
    ArchivePage page;
    bool refused = false;
};
