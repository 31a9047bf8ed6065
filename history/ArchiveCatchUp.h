#pragma once

// What to fetch from the server's message archive, and how what it answers goes into the
// history, without the wire. At login the catch-up pages backwards from the archive's
// newest record until it meets the newest archived line the history holds, so that a bound
// in count cuts the oldest records, never the newest; what it leaves is kept as a gap in
// the history, which a window fills page by page as the user scrolls up
// (HistoryStore::GapBefore, MergeGapPage).
//
// Pages must come from the user's own archive (an answer from the user's bare JID or with no
// "from"); each record's lines are merged, so a line met live, by a carbon and in the
// archive is kept once. Lines new to the history come back marked archived: a window shows
// them as history, with no emoticon acted out, and only those sent since the login are
// notified (Notifies).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/ArchiveGap.h"
#include "history/HistoryLine.h"
#include "xmpp/ArchiveQuery.h"

class HistoryStore;

class ArchiveCatchUp {
  public:
    struct Limits {
        int lines = 2000;  // records fetched at one login at most; the rest is left for scrolling
        int page = 100;    // records asked for per page (a server may give fewer)
        std::int64_t ageMs = 30LL * 24 * 3600 * 1000;  // nothing older is fetched at login
        // How far before the newest archived line held the catch-up looks, as the server's
        // clock and this machine's may differ.
        std::int64_t marginMs = 24LL * 3600 * 1000;
    };

    ArchiveCatchUp(HistoryStore& store, std::string account, std::int64_t loginMs, Limits limits);
    ArchiveCatchUp(HistoryStore& store, std::string account, std::int64_t loginMs)
        : ArchiveCatchUp(store, std::move(account), loginMs, Limits()) {}

    // The first query to send; none when no history is open (nothing could be merged).
    std::optional<ArchiveQuery> Start();
    // The page that answered the last query: its lines are merged into the history and
    // those new to it given in `added` (oldest first); the next query, or none when the
    // catch-up is over.
    std::optional<ArchiveQuery> PageArrived(const ArchivePage& page,
                                            std::vector<HistoryLine>* added);
    // The connection went (or the program ends): what was not fetched stays a gap.
    void Stop() { done_ = true; }
    // The server refused the query (it keeps no archive for the user): there is nothing to
    // wait for, so no gap stays either.
    void Refused();

    bool Done() const { return done_; }
    // Records fetched so far.
    int Fetched() const { return fetched_; }
    // Whether a line (live or from the archive) calls for a notification: archived lines
    // sent before the login do not.
    bool Notifies(const HistoryLine& line) const {
        return !line.archived || line.sentMs >= loginMs_;
    }

  private:
    HistoryStore& store_;
    const std::string account_;
    const std::int64_t loginMs_;
    const Limits limits_;
    std::optional<std::string> point_;  // the newest archive id held before the login
    std::int64_t startMs_ = 0;
    std::int64_t gap_ = 0;
    std::string before_;
    int fetched_ = 0;
    bool done_ = false;
};

// The records of a page as lines of the history: the user's own address (bare JID) tells
// the lines the user sent, on any device, from those received. Records without a body, or
// whose sender or addressee is missing, are no lines.
std::vector<HistoryLine> LinesOfArchivePage(const ArchivePage& page, const std::string& account,
                                            std::int64_t arrivedMs);

// Merges a page into the history; gives the lines new to it.
std::vector<HistoryLine> MergeArchivePage(HistoryStore& store, const ArchivePage& page,
                                          const std::string& account, std::int64_t arrivedMs);

// Merges a page that answered a gap's query and narrows the gap; gives the lines new to the
// history. The window then asks for the lines before its first one again. A query the
// server refused is answered with an empty page: the conversation gives the gap up. Gaps
// are best filled once the login's catch-up is done (they are narrowed while it runs).
std::vector<HistoryLine> MergeGapPage(HistoryStore& store, const ArchiveGap& gap,
                                      const ArchivePage& page, const std::string& account,
                                      std::int64_t arrivedMs);
