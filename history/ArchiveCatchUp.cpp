/*
 * Decides which archive queries a login sends and merges the pages that answer them. Start records
 * the whole stretch as a gap and gives the first query; each PageArrived merges its page, narrows
 * the gap to what is still missing and gives the query for the page before it. The free functions
 * below do the merging and hold no state, so a window filling a gap uses the same path as the
 * catch-up.
 */
#include "history/ArchiveCatchUp.h"

#include <algorithm>

#include "history/HistoryStore.h"
#include "roster/Jid.h"

namespace {

std::string BareOf(const std::string& jid) {
    return NormalizeJid(SplitJid(jid).first);
}

}  // namespace

ArchiveCatchUp::ArchiveCatchUp(HistoryStore& store, std::string account, std::int64_t loginMs,
                               Limits limits)
    : store_(store), account_(NormalizeJid(account)), loginMs_(loginMs), limits_(limits) {}

std::optional<ArchiveQuery> ArchiveCatchUp::Start() {
    if (!store_.IsOpen() || limits_.lines <= 0 || limits_.page <= 0) {
        done_ = true;
        return std::nullopt;
    }
    ArchiveQuery query;
    query.startMs = loginMs_ - limits_.ageMs;
    if (const std::optional<ArchivePoint> point = store_.NewestArchived()) {
        point_ = point->archiveId;
        // The later of the two starts wins. With a login on day 100, an age limit of 30 days and a
        // margin of one day, a newest archived line of day 95 gives day 94, while one of day 50
        // leaves the start at day 70.
        query.startMs = std::max(query.startMs, point->sentMs - limits_.marginMs);
    }
    // Everything since the start counts as missing until it has been fetched, so that a
    // catch-up cut short (a lost connection, the end of the program) leaves a gap, not a hole.
    startMs_ = query.startMs;
    gap_ = store_.AddGap(startMs_, loginMs_);
    query.max = std::min(limits_.page, limits_.lines);
    return query;
}

std::optional<ArchiveQuery> ArchiveCatchUp::PageArrived(const ArchivePage& page,
                                                        std::vector<HistoryLine>* added) {
    if (done_) {
        return std::nullopt;
    }
    // Merging comes before the gap is narrowed, so an end of the program between the two leaves
    // the page to be fetched again rather than lost.
    std::vector<HistoryLine> merged = MergeArchivePage(store_, page, account_, loginMs_);
    if (added) {
        *added = std::move(merged);
    }
    fetched_ += static_cast<int>(page.records.size());
    const bool metPoint =
        point_ && std::any_of(page.records.begin(), page.records.end(),
                              [&](const ArchiveRecord& r) { return r.archiveId == *point_; });
    // The page's own `first` is what the next query pages back from; where it is empty, the id of
    // the first record takes its place.
    const std::string first =
        !page.first.empty() || page.records.empty() ? page.first : page.records.front().archiveId;
    // Also over when the archive gives nothing more, or the same page again.
    if (page.complete || metPoint || page.records.empty() || first.empty() || first == before_) {
        store_.NarrowGap(gap_, 0, true);
        done_ = true;
        return std::nullopt;
    }
    // Records without a time are passed over, since a 0 would move the gap's edge to 1970. If no
    // record has one, the edge stays at the login.
    std::int64_t oldest = loginMs_;
    for (const ArchiveRecord& record : page.records) {
        if (record.sentMs != 0) {
            oldest = std::min(oldest, record.sentMs);
        }
    }
    store_.NarrowGap(gap_, oldest, false);
    // The bound on records ends the catch-up but leaves the rest of the gap in the store for the
    // windows to fill.
    if (fetched_ >= limits_.lines) {
        done_ = true;
        return std::nullopt;
    }
    before_ = first;
    ArchiveQuery query;
    query.startMs = startMs_;
    query.before = first;
    // The last page may be smaller: with 2000 lines allowed and 1950 fetched, it asks for 50.
    query.max = std::min(limits_.page, limits_.lines - fetched_);
    return query;
}

void ArchiveCatchUp::Refused() {
    if (!done_ && gap_ != 0) {
        store_.NarrowGap(gap_, 0, true);
    }
    done_ = true;
}

std::vector<HistoryLine> LinesOfArchivePage(const ArchivePage& page, const std::string& account,
                                            std::int64_t arrivedMs) {
    const std::string own = BareOf(account);
    std::vector<HistoryLine> lines;
    for (const ArchiveRecord& record : page.records) {
        if (record.body.empty() || record.from.empty() || record.to.empty()) {
            continue;
        }
        HistoryLine line;
        // A record from the user's own address belongs to the conversation with its addressee, any
        // other to the one with its sender.
        line.outgoing = BareOf(record.from) == own;
        line.buddy = BareOf(line.outgoing ? record.to : record.from);
        line.from = record.from;
        line.body = record.body;
        line.sentMs = record.sentMs != 0 ? record.sentMs : arrivedMs;
        line.arrivedMs = arrivedMs;
        line.stanzaId = record.stanzaId;
        line.archiveId = record.archiveId;
        line.archived = true;
        if (!line.buddy.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<HistoryLine> MergeArchivePage(HistoryStore& store, const ArchivePage& page,
                                          const std::string& account, std::int64_t arrivedMs) {
    const std::vector<HistoryLine> lines = LinesOfArchivePage(page, account, arrivedMs);
    std::vector<HistoryLine> held;
    const std::vector<HistoryStore::Added> results = store.AddAll(lines, &held);
    std::vector<HistoryLine> added;
    // results[i] and held[i] speak of the same line, so both must be walked by one index. The
    // stored form in `held` is given back rather than the line as it was built from the page.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i] == HistoryStore::Added::New) {
            added.push_back(std::move(held[i]));
        }
    }
    return added;
}

std::vector<HistoryLine> MergeGapPage(HistoryStore& store, const ArchiveGap& gap,
                                      const ArchivePage& page, const std::string& account,
                                      std::int64_t arrivedMs) {
    std::vector<HistoryLine> added = MergeArchivePage(store, page, account, arrivedMs);
    store.GapFetched(gap, page);
    return added;
}
