// HistoryStore: what windows read: pages of a conversation, searches, the buddies, and
// the archive's point and gaps as the catch-up and the windows ask for them.
#include <QSqlError>

#include <algorithm>
#include <type_traits>

#include "history/HistorySql.h"
#include "history/HistoryStore.h"

using namespace history_sql;

namespace {

// Records per page of a query that fills a gap.
constexpr int kGapPageLines = 50;

}  // namespace

// Keeps the order of the query; callers that read newest first turn the result round themselves.
std::vector<HistoryLine> HistoryStore::Rows(QSqlQuery& query) {
    std::vector<HistoryLine> lines;
    while (query.next()) {
        lines.push_back(LineOf(query));
    }
    return lines;
}

// Runs one statement and hands the executed query to `read`, whose return type becomes the result.
// A closed store, or a statement that cannot be prepared or executed, gives an empty value of that
// type, so callers cannot tell failure from no rows unless their type makes room for it.
template <typename Read>
auto HistoryStore::Query(const std::string& sql, const std::vector<QVariant>& values, Read read) {
    using Result = std::invoke_result_t<Read, QSqlQuery&>;
    if (!IsOpen()) {
        return Result{};
    }
    QSqlQuery query = NewQuery();
    if (query.prepare(Q(sql))) {
        Bind(query, values);
        if (query.exec()) {
            return read(query);
        }
    }
    // The error is noted before the query is replaced, as it would go with it. Replacing the query
    // lets go of its statement before Recover runs.
    Note(query.lastError());
    query = QSqlQuery();
    Recover(false);
    return Result{};
}

// Lines older than a gap's edge are held back, because something may be missing between them and
// the newer ones. The edge therefore serves as the lower bound of a page; without a gap there is
// none.
std::optional<std::int64_t> HistoryStore::GapFloor(const std::string& buddy, HistoryPosition before,
                                                   std::optional<ArchiveGap>* gap) {
    *gap = GapBefore(buddy, before);
    return *gap ? std::optional<std::int64_t>((*gap)->missingBeforeMs) : std::nullopt;
}

std::vector<HistoryLine> HistoryStore::Older(const std::string& buddy, HistoryPosition before,
                                             int count, std::int64_t floorMs) {
    // Pairs are compared by time first and by id on a tie: before (5000, 7) come (5000, 6) and
    // (4999, 90), but not (5000, 8). Descending order makes LIMIT keep the lines nearest to the
    // position. SQLite reads a negative LIMIT as no limit, so the count is held at 0 or more.
    std::vector<HistoryLine> lines = Query(
        "SELECT " + std::string(kColumns) +
            " FROM lines WHERE buddy = ? AND (sent, id) < (?, ?) AND sent >= ?"
            " ORDER BY sent DESC, id DESC LIMIT ?",
        {Q(buddy), Number(before.sentMs), Number(before.id), Number(floorMs), std::max(count, 0)},
        [](QSqlQuery& query) { return Rows(query); });
    std::reverse(lines.begin(), lines.end());
    return lines;
}

HistoryPage HistoryStore::LastLines(const std::string& buddy, std::int64_t nowMs,
                                    const Recent& recent) {
    HistoryPage page;
    const std::optional<std::int64_t> floor = GapFloor(buddy, {kNewest, kNewest}, &page.gap);
    bool reachedFloor = false;
    page.lines = Query("SELECT " + std::string(kColumns) +
                           " FROM lines WHERE buddy = ? AND sent >= ?"
                           " ORDER BY sent DESC, id DESC LIMIT ?",
                       {Q(buddy), Number(floor.value_or(kOldest)), std::max(recent.most, 0)},
                       [&](QSqlQuery& query) {
                           std::vector<HistoryLine> lines;
                           while (true) {
                               if (!query.next()) {
                                   // Running out of rows short of the limit means that everything
                                   // down to the floor was read. With exactly `most` rows the
                                   // limit itself may have ended the query, so that does not
                                   // count.
                                   reachedFloor = static_cast<int>(lines.size()) < recent.most;
                                   break;
                               }
                               HistoryLine line = LineOf(query);
                               // The first recent.lines lines are taken whatever their age; beyond
                               // them a line must lie within the span. With 20 lines and a span of
                               // one hour, the 21st is taken only if it was sent in the last hour.
                               if (static_cast<int>(lines.size()) >= recent.lines &&
                                   line.sentMs < nowMs - recent.spanMs) {
                                   break;
                               }
                               lines.push_back(std::move(line));
                           }
                           return lines;
                       });
    std::reverse(page.lines.begin(), page.lines.end());
    // The gap is reported only when the page reaches down to it, as otherwise stored lines still
    // come before it. A failed query leaves reachedFloor false and so reports none.
    if (!reachedFloor) {
        page.gap.reset();
    }
    return page;
}

HistoryPage HistoryStore::LinesBefore(const std::string& buddy, HistoryPosition before, int count) {
    HistoryPage page;
    const std::optional<std::int64_t> floor = GapFloor(buddy, before, &page.gap);
    page.lines = Older(buddy, before, count, floor.value_or(kOldest));
    // A full page may have more stored lines above the floor, so the gap waits: with a count of
    // 50, 50 lines drop it and 49 keep it.
    if (static_cast<int>(page.lines.size()) >= count) {
        page.gap.reset();
    }
    return page;
}

std::vector<HistoryLine> HistoryStore::LinesAfter(const std::string& buddy, HistoryPosition after,
                                                  int count) {
    return Query("SELECT " + std::string(kColumns) +
                     " FROM lines WHERE buddy = ? AND (sent, id) > (?, ?)"
                     " ORDER BY sent, id LIMIT ?",
                 {Q(buddy), Number(after.sentMs), Number(after.id), std::max(count, 0)},
                 [](QSqlQuery& query) { return Rows(query); });
}

std::vector<HistoryLine> HistoryStore::LinesAround(const std::string& buddy, HistoryPosition at,
                                                   int count) {
    // No floor applies here, so the lines around a position may lie on both sides of a gap.
    std::vector<HistoryLine> lines = Older(buddy, at, count, kOldest);
    // Stepping the id back by one makes the "greater than" of LinesAfter take in the line at the
    // position itself, and count + 1 makes room for it. For (5000, 7) the search starts after
    // (5000, 6).
    const std::vector<HistoryLine> rest = LinesAfter(buddy, {at.sentMs, at.id - 1}, count + 1);
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

bool HistoryStore::ForEachLine(const std::string& buddy,
                               const std::function<bool(const HistoryLine&)>& each) {
    // The optional tells the outcomes apart: Query's empty value means that the statement never
    // ran and becomes false, while a walk that `each` ends early counts as success. The error is
    // checked after the loop because next() also returns false when reading a row fails, which
    // Query does not look at.
    return Query(
               "SELECT " + std::string(kColumns) + " FROM lines WHERE buddy = ? ORDER BY sent, id",
               {Q(buddy)},
               [&](QSqlQuery& query) -> std::optional<bool> {
                   while (query.next()) {
                       if (!each(LineOf(query))) {
                           return true;
                       }
                   }
                   return query.lastError().type() == QSqlError::NoError;
               })
        .value_or(false);
}

std::vector<HistoryLine> HistoryStore::Search(const std::string& text, const std::string& buddy,
                                              int limit, std::optional<HistoryPosition> before) {
    return Matches(text, buddy, limit, before, false);
}

std::vector<HistoryLine> HistoryStore::SearchAfter(const std::string& text,
                                                   const std::string& buddy, int limit,
                                                   HistoryPosition after) {
    return Matches(text, buddy, limit, after, true);
}

std::vector<HistoryLine> HistoryStore::Matches(const std::string& text, const std::string& buddy,
                                               int limit, std::optional<HistoryPosition> from,
                                               bool newer) {
    const QString folded = Q(text).toCaseFolded();
    // instr finds an empty text in any line, so an empty search would match the whole history.
    if (folded.isEmpty() || limit <= 0) {
        return {};
    }
    // instr compares characters as they are, so "%" and "_" in the search text have no special
    // meaning. Each condition added below appends its values at once, since the placeholders are
    // bound by position.
    std::string sql = "SELECT " + std::string(kColumns) + " FROM lines WHERE instr(folded, ?) > 0";
    std::vector<QVariant> values{folded};
    if (!buddy.empty()) {
        sql += " AND buddy = ?";
        values.push_back(Q(buddy));
    }
    if (from) {
        sql += newer ? " AND (sent, id) > (?, ?)" : " AND (sent, id) < (?, ?)";
        values.push_back(Number(from->sentMs));
        values.push_back(Number(from->id));
    }
    sql += newer ? " ORDER BY sent, id LIMIT ?" : " ORDER BY sent DESC, id DESC LIMIT ?";
    values.push_back(limit);
    std::vector<HistoryLine> lines =
        Query(sql, values, [](QSqlQuery& query) { return Rows(query); });
    // Older matches are read newest first so that LIMIT keeps the nearest ones; turning them round
    // gives both directions the same order, oldest first.
    if (!newer) {
        std::reverse(lines.begin(), lines.end());
    }
    return lines;
}

std::vector<std::string> HistoryStore::Buddies() {
    return Query("SELECT DISTINCT buddy FROM lines ORDER BY buddy", {}, [](QSqlQuery& query) {
        std::vector<std::string> buddies;
        while (query.next()) {
            buddies.push_back(query.value(0).toString().toStdString());
        }
        return buddies;
    });
}

std::optional<ArchivePoint> HistoryStore::NewestArchived() {
    // A failed query looks like an empty result, and ArchiveCatchUp::Start then goes by its age
    // limit alone.
    return Query("SELECT archive_id, sent FROM archive_point", {},
                 [](QSqlQuery& query) -> std::optional<ArchivePoint> {
                     if (!query.next()) {
                         return std::nullopt;
                     }
                     return ArchivePoint{query.value(0).toString().toStdString(),
                                         query.value(1).toLongLong()};
                 });
}

std::optional<ArchiveGap> HistoryStore::GapBefore(const std::string& buddy,
                                                  HistoryPosition before) {
    // A gap without a buddy is shared: it counts for each conversation until gaps_taken holds a
    // row for that gap and buddy. Among the gaps that start before the position, the one with the
    // latest edge comes first, as scrolling up meets it first: of the edges 3000 and 8000, 8000 is
    // chosen. The buddy is bound twice, once for its own gaps and once for gaps_taken.
    return Query(
        "SELECT id, buddy IS NULL, start_ms, end_ms, floor_ms, before_id FROM gaps"
        " WHERE start_ms < ? AND (buddy = ? OR (buddy IS NULL AND NOT EXISTS"
        " (SELECT 1 FROM gaps_taken WHERE gap = gaps.id AND gaps_taken.buddy = ?)))"
        " ORDER BY floor_ms DESC LIMIT 1",
        {Number(before.sentMs), Q(buddy), Q(buddy)},
        [&](QSqlQuery& query) -> std::optional<ArchiveGap> {
            if (!query.next()) {
                return std::nullopt;
            }
            ArchiveGap gap;
            gap.id = query.value(0).toLongLong();
            // A shared row names no buddy, so the gap takes the one asked for, and its query
            // fetches that conversation alone.
            gap.buddy = buddy;
            gap.missingBeforeMs = query.value(4).toLongLong();
            gap.query.with = buddy;
            gap.query.startMs = query.value(2).toLongLong();
            // Every conversation's own gap pages on from where it stopped; a gap shared by
            // all is asked for up to what the history holds.
            const bool shared = query.value(1).toBool();
            gap.query.endMs = shared ? gap.missingBeforeMs : query.value(3).toLongLong();
            gap.query.before = shared ? std::string() : query.value(5).toString().toStdString();
            gap.query.max = kGapPageLines;
            return gap;
        });
}
