// HistoryStore: writing lines and merging those met again, receipts, forgetting
// conversations, and the archive's point and gaps.
#include <QDateTime>
#include <QSqlError>

#include <algorithm>

#include "history/HistoryCheckpointer.h"
#include "history/HistorySql.h"
#include "history/HistoryStore.h"

using namespace history_sql;

namespace {

// Lines written between two requests for a checkpoint: about a megabyte of log.
constexpr int kCheckpointEvery = 200;

}  // namespace

// Every statement containing a "?" gets the whole value list, and one without gets none, so all
// statements with placeholders must take the same values in the same order. They share one
// transaction: the first to fail undoes those before it.
bool HistoryStore::RunAll(const std::vector<std::string>& statements,
                          const std::vector<QVariant>& values) {
    return Write(1, [&] {
        for (const std::string& sql : statements) {
            QSqlQuery query = NewQuery();
            const bool bound = sql.find('?') != std::string::npos;
            if (!Run(query, sql, bound ? values : std::vector<QVariant>())) {
                return false;
            }
        }
        return true;
    });
}

// Called after a commit. The count drops to zero only when a request is made: 150 lines and then
// 60 give 210, which asks for a checkpoint and starts again from 0, not 10. Without a checkpointer
// the count keeps growing, so the first write after one exists asks at once.
void HistoryStore::Written(int lines) {
    writeProblemTold_ = false;
    writesSinceCheckpoint_ += lines;
    if (writesSinceCheckpoint_ >= kCheckpointEvery && checkpointer_) {
        checkpointer_->Request();
        writesSinceCheckpoint_ = 0;
    }
}

// Commits only when work returns true; a refused commit is rolled back like failed work.
bool HistoryStore::Transaction(const std::function<bool()>& work) {
    Statements& s = *statements_;
    if (!Run(s.begin)) {
        return false;
    }
    if (work() && Run(s.commit)) {
        return true;
    }
    // The cause is saved around the rollback, so that what is read afterwards is why the work
    // failed and not what the rollback left.
    const Fault fault = lastFault_;
    const std::string text = lastErrorText_;
    s.rollback.exec();
    lastFault_ = fault;
    lastErrorText_ = text;
    return false;
}

// Work may run twice, the second time on a new database, so it must set afresh whatever it writes
// through its captures and may not count on its first pass.
template <typename Work>
bool HistoryStore::Write(int lines, Work work) {
    for (int attempt = 0; attempt < 2 && IsOpen(); ++attempt) {
        if (Transaction(work)) {
            Written(lines);
            return true;
        }
        // A damaged database is set aside and the write tried once more on the new one.
        if (!Recover(true)) {
            break;
        }
    }
    return false;
}

// An empty result means either that no line matches or that the database failed. Only failed tells
// these apart, and it is never cleared here, so the caller passes it in as false.
std::optional<HistoryLine> HistoryStore::Match(const HistoryLine& line, bool& failed) {
    Statements& s = *statements_;
    const QVariant buddy = Q(line.buddy), body = Q(line.body), outgoing = line.outgoing ? 1 : 0;
    const bool noArchiveId = line.archiveId.empty();
    // The values are bound by position and some are repeated, so this list must change together
    // with the statement's placeholders. The source bound is the opposite of the line's own: an
    // archived line is looked for among those met live, and a live one among those met in the
    // archive.
    Bind(s.match, {Id(line.archiveId), buddy, Id(line.stanzaId), outgoing, body,
                   Number(line.sentMs - kSameIdWithinMs), Number(line.sentMs + kSameIdWithinMs),
                   noArchiveId, buddy, line.archived ? kMetLive : kMetArchive,
                   Number(line.sentMs - kSameTextWithinMs), Number(line.sentMs + kSameTextWithinMs),
                   outgoing, body, noArchiveId, line.stanzaId.empty()});
    if (!Run(s.match)) {
        failed = true;
        return std::nullopt;
    }
    const std::optional<qlonglong> id =
        s.match.next() ? std::optional<qlonglong>(s.match.value(0).toLongLong()) : std::nullopt;
    // The id has been copied out by now; finishing lets go of the statement's result before the
    // next one runs.
    s.match.finish();
    if (!id) {
        return std::nullopt;
    }
    s.byId.addBindValue(*id);
    // The id was found a moment ago in the same transaction, so a row that cannot be read here
    // counts as a failure and not as "no match".
    if (!Run(s.byId) || !s.byId.next()) {
        failed = true;
        return std::nullopt;
    }
    HistoryLine found = LineOf(s.byId);
    s.byId.finish();
    return found;
}

// Runs inside AddAll's transaction. No value means a database failure, which makes the caller roll
// back the whole batch; a line left out on purpose is NotKept instead. On success held describes
// the line after merging.
std::optional<HistoryStore::Added> HistoryStore::Store(const HistoryLine& given,
                                                       HistoryLine& held) {
    Statements& s = *statements_;
    HistoryLine line = given;
    // A line without a sending time takes its arrival time. This comes first because matching, the
    // forgotten mark and the stored row all use sentMs.
    if (line.sentMs == 0) {
        line.sentMs = line.arrivedMs;
    }
    bool failed = false;
    std::optional<HistoryLine> match = Match(line, failed);
    if (failed) {
        return std::nullopt;
    }
    const int met = line.archived ? kMetArchive : kMetLive;
    Added added = Added::New;
    // Only an archived line that matches nothing is checked against the mark. A live line is
    // stored whatever its time, and one already held is merged.
    if (!match && line.archived) {
        Bind(s.forgotten, {Q(line.buddy)});
        if (!Run(s.forgotten)) {
            return std::nullopt;
        }
        const QVariant until = s.forgotten.next() ? s.forgotten.value(0) : QVariant();
        s.forgotten.finish();
        // The mark itself is included: with a mark of 5000, a line sent at 5000 stays out and one
        // sent at 5001 is stored. A conversation without a mark gives null and keeps everything.
        if (!until.isNull() && line.sentMs <= until.toLongLong()) {
            added = Added::NotKept;  // deleted by the user: the archive's copy stays out
        }
    }
    if (added == Added::NotKept) {
        held = line;
    } else if (match) {
        Bind(s.update, {Id(line.archiveId), Id(line.stanzaId), line.delivered ? 1 : 0, met,
                        Number(match->id)});
        if (!Run(s.update)) {
            return std::nullopt;
        }
        // The result is worked out in memory without reading the row again. Ids already held win
        // and new ones only fill blanks: a match with stanza id "s1" and no archive id, met again
        // as "s2" and "a7", becomes "s1" and "a7". A delivered line never goes back to
        // undelivered.
        held = *match;
        held.archiveId = held.archiveId.empty() ? line.archiveId : held.archiveId;
        held.stanzaId = held.stanzaId.empty() ? line.stanzaId : held.stanzaId;
        held.delivered = held.delivered || line.delivered;
        added = Added::AlreadyHeld;
    } else {
        const QString body = Q(line.body);
        Bind(s.insert,
             {Q(line.buddy), line.outgoing ? 1 : 0, Q(line.from), body, body.toCaseFolded(),
              Number(line.sentMs), Number(line.arrivedMs), Id(line.stanzaId), Id(line.archiveId),
              line.delivered ? 1 : 0, line.archived ? 1 : 0, met});
        if (!Run(s.insert)) {
            return std::nullopt;
        }
        held = line;
        // Read before the next statement, because SQLite keeps one last row id for the connection
        // and another insert would replace it.
        held.id = s.insert.lastInsertId().toLongLong();
    }
    // Reached for all three outcomes, so even a line kept out as forgotten passes its archive id
    // and time to the point statement.
    if (!held.archiveId.empty()) {
        Bind(s.point, {Q(held.archiveId), Number(held.sentMs)});
        if (!Run(s.point)) {
            return std::nullopt;
        }
    }
    return added;
}

// A batch of one. The caller's stored line is left untouched when the result is NotKept.
HistoryStore::Added HistoryStore::Add(const HistoryLine& line, HistoryLine* stored) {
    std::vector<HistoryLine> held;
    const Added added = AddAll({line}, stored ? &held : nullptr).front();
    if (stored && added != Added::NotKept) {
        *stored = held.front();
    }
    return added;
}

// The batch is one transaction, and results and stored lines have the same indexes as the input. A
// line without text or buddy is skipped without failing the others: with the second of three
// blank, the results can be New, NotKept, New.
std::vector<HistoryStore::Added> HistoryStore::AddAll(const std::vector<HistoryLine>& lines,
                                                      std::vector<HistoryLine>* stored) {
    std::vector<Added> results(lines.size(), Added::NotKept);
    std::vector<HistoryLine> held(lines.size());
    const bool written = Write(static_cast<int>(lines.size()), [&] {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Clears what an earlier attempt may have left, since Write can run this twice.
            results[i] = Added::NotKept;
            if (lines[i].body.empty() || lines[i].buddy.empty()) {
                continue;
            }
            const std::optional<Added> added = Store(lines[i], held[i]);
            if (!added) {
                return false;
            }
            results[i] = *added;
        }
        return true;
    });
    if (!written) {
        // The rollback took back the lines stored before the failure too, so their results must
        // not stand.
        std::fill(results.begin(), results.end(), Added::NotKept);
    }
    if (stored) {
        *stored = std::move(held);
    }
    return results;
}

// Marks the newest outgoing line with this id, in case the id occurs more than once. SQLite counts
// a row as changed even when it was already delivered, so a repeated receipt also gives true.
bool HistoryStore::MarkDelivered(const std::string& buddy, const std::string& stanzaId) {
    if (stanzaId.empty()) {
        return false;
    }
    int changed = 0;
    Write(1, [&] {
        QSqlQuery query = NewQuery();
        if (!Run(query,
                 "UPDATE lines SET delivered = 1 WHERE id = (SELECT id FROM lines"
                 " INDEXED BY lines_by_stanza_id WHERE buddy = ? AND stanza_id = ?"
                 " AND outgoing = 1 ORDER BY sent DESC, id DESC LIMIT 1)",
                 {Q(buddy), Q(stanzaId)})) {
            return false;
        }
        changed = query.numRowsAffected();
        return true;
    });
    return changed > 0;
}

// The statements must commit before the log is emptied, or the log would still be needed for them.
// When they fail, the checkpointer is left running.
bool HistoryStore::Forget(const std::vector<std::string>& statements,
                          const std::vector<QVariant>& values) {
    if (!RunAll(statements, values)) {
        return false;
    }
    // The log still holds the pages as they were: fold it in and empty it now, with the
    // checkpointer out of the way (a checkpoint under way would make this one give up).
    checkpointer_.reset();
    {
        // The inner block ends the query before a new checkpointer starts on the same path.
        QSqlQuery query = NewQuery();
        Run(query, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    checkpointer_ = std::make_unique<HistoryCheckpointer>(path_);
    return true;
}

// Lines of the archive sent until then are not kept again (see Store): the next catch-up
// looks back a little before the newest line it holds, and would bring them back.
std::string HistoryStore::ForgetArchived(const std::string& buddies) {
    const std::string now = std::to_string(QDateTime::currentMSecsSinceEpoch());
    // With the clock at 1000 and a line sent at 1200, the mark is 1200; an older mark of 1500
    // would stay. The coalesce is needed because max of a null is null, and "WHERE true" keeps
    // SQLite from reading ON CONFLICT as part of a join.
    return "INSERT INTO forgotten(buddy, before_ms)"
           " SELECT b, max(" +
           now + ", coalesce((SELECT max(sent) FROM lines WHERE " + buddies +
           "), 0)) FROM (SELECT ? AS b) WHERE true"
           " ON CONFLICT(buddy) DO UPDATE SET before_ms = max(before_ms, excluded.before_ms)";
}

// Gaps shared by all conversations stay for the others; this buddy is only noted as having taken
// them.
bool HistoryStore::DeleteConversation(const std::string& buddy) {
    return Forget({ForgetArchived("buddy = b"), "DELETE FROM lines WHERE buddy = ?",
                   "DELETE FROM gaps WHERE buddy = ?",
                   "INSERT OR IGNORE INTO gaps_taken SELECT id, ? FROM gaps WHERE buddy IS NULL"},
                  {Q(buddy)});
}

bool HistoryStore::DeleteAll() {
    // The mark without a buddy stands for every conversation.
    return Forget(
        {ForgetArchived("true"), "DELETE FROM lines", "DELETE FROM gaps", "DELETE FROM gaps_taken"},
        {Q(std::string())});
}

// A gap without a buddy is shared by all conversations. Its floor starts at the end, as nothing of
// it has been fetched yet.
std::int64_t HistoryStore::AddGap(std::int64_t startMs, std::int64_t endMs) {
    std::int64_t gap = 0;
    Write(1, [&] {
        QSqlQuery query = NewQuery();
        if (!Run(query, "INSERT INTO gaps(buddy, start_ms, end_ms, floor_ms) VALUES(NULL, ?, ?, ?)",
                 {Number(startMs), Number(endMs), Number(endMs)})) {
            return false;
        }
        gap = query.lastInsertId().toLongLong();
        return true;
    });
    return gap;
}

bool HistoryStore::NarrowGap(std::int64_t gap, std::int64_t endMs, bool done) {
    if (done) {
        return RunAll({"DELETE FROM gaps WHERE id = ?", "DELETE FROM gaps_taken WHERE gap = ?"},
                      {Number(gap)});
    }
    // The floor only moves down: from 5000, a call with 3000 gives 3000, and a later one with 4000
    // changes nothing.
    return RunAll({"UPDATE gaps SET floor_ms = min(floor_ms, ?) WHERE id = ?"},
                  {Number(endMs), Number(gap)});
}

bool HistoryStore::GapFetched(const ArchiveGap& gap, const ArchivePage& page) {
    std::int64_t floor = kNewest;
    // The oldest dated record sets the floor: times 0, 4000 and 3500 give 3500. A time of 0 means
    // no date and would otherwise pull the floor to the bottom.
    for (const ArchiveRecord& record : page.records) {
        if (record.sentMs != 0) {
            floor = std::min(floor, record.sentMs);
        }
    }
    const std::string first =
        !page.first.empty() || page.records.empty() ? page.first : page.records.front().archiveId;
    // A page that brings nothing ends the gap too, or it would be asked for again and again.
    const bool done = page.complete || page.records.empty();
    return Write(1, [&] {
        QSqlQuery query = NewQuery();
        if (!Run(query, "SELECT buddy IS NULL FROM gaps WHERE id = ?", {Number(gap.id)})) {
            return false;
        }
        // The gap may have been removed since the page was asked for; there is nothing left to
        // note, and that is no failure.
        if (!query.next()) {
            return true;
        }
        const bool shared = query.value(0).toBool();
        query.finish();
        std::int64_t own = gap.id;
        // The shared row stays as it is for the other conversations. The insert into gaps must
        // come last, because own takes its row id. When the page ends the gap, the new row is
        // deleted again below and the note in gaps_taken remains.
        if (shared) {
            // The conversation takes its part of a gap shared by all as a gap of its own.
            if (!Run(query, "INSERT OR IGNORE INTO gaps_taken(gap, buddy) VALUES(?, ?)",
                     {Number(gap.id), Q(gap.buddy)}) ||
                !Run(query,
                     "INSERT INTO gaps(buddy, start_ms, end_ms, floor_ms) VALUES(?, ?, ?, ?)",
                     {Q(gap.buddy), Number(gap.query.startMs), Number(gap.query.endMs),
                      Number(gap.query.endMs)})) {
                return false;
            }
            own = query.lastInsertId().toLongLong();
        }
        return done ? Run(query, "DELETE FROM gaps WHERE id = ?", {Number(own)})
                    : Run(query,
                          "UPDATE gaps SET floor_ms = min(floor_ms, ?), before_id = ? WHERE id = ?",
                          {Number(floor), Q(first), Number(own)});
    });
}
