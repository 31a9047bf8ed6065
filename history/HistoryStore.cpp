#include "history/HistoryStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

#include "history/HistoryCheckpointer.h"
#include "history/HistoryFiles.h"
#include "roster/Jid.h"

namespace {

// "PawP": what tells our databases from any other SQLite file.
constexpr int kApplicationId = 0x50617750;
constexpr int kSchemaVersion = 1;
// Lines written between two requests for a checkpoint: about a megabyte of log.
constexpr int kCheckpointEvery = 200;
// Records per page of a query that fills a gap.
constexpr int kGapPageLines = 50;
// Which way a line was first met, as bits of the "met" column.
constexpr int kMetLive = 1;
constexpr int kMetArchive = 2;
constexpr std::int64_t kOldest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNewest = std::numeric_limits<std::int64_t>::max();

// SQLite's result codes that tell what went wrong.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteNotADatabase = 26;

const char* const kSchema[] = {
    "CREATE TABLE lines("
    " id INTEGER PRIMARY KEY,"
    " buddy TEXT NOT NULL,"
    " outgoing INTEGER NOT NULL,"
    " sender TEXT NOT NULL,"
    " body TEXT NOT NULL,"
    " folded TEXT NOT NULL,"  // the body in case-folded form, for searches in any letter case
    " sent INTEGER NOT NULL,"
    " arrived INTEGER NOT NULL,"
    " stanza_id TEXT,"
    " archive_id TEXT,"
    " delivered INTEGER NOT NULL DEFAULT 0,"
    " archived INTEGER NOT NULL DEFAULT 0,"
    " met INTEGER NOT NULL)",
    "CREATE INDEX lines_in_order ON lines(buddy, sent, id)",
    "CREATE UNIQUE INDEX lines_by_archive_id ON lines(archive_id) WHERE archive_id IS NOT NULL",
    "CREATE INDEX lines_by_stanza_id ON lines(buddy, stanza_id) WHERE stanza_id IS NOT NULL",
    // The newest archive id held; it survives deleted lines, so that they are not fetched
    // again.
    "CREATE TABLE archive_point("
    " only INTEGER PRIMARY KEY CHECK (only = 1),"
    " archive_id TEXT NOT NULL,"
    " sent INTEGER NOT NULL)",
    // Stretches of the archive not fetched: from start_ms to before floor_ms. Without a buddy
    // the gap is in every conversation but those in gaps_taken, which have one of their own;
    // end_ms and before_id are where that conversation's query pages from.
    "CREATE TABLE gaps("
    " id INTEGER PRIMARY KEY,"
    " buddy TEXT,"
    " start_ms INTEGER NOT NULL,"
    " end_ms INTEGER NOT NULL,"
    " floor_ms INTEGER NOT NULL,"
    " before_id TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE gaps_taken(gap INTEGER NOT NULL, buddy TEXT NOT NULL,"
    " PRIMARY KEY (gap, buddy)) WITHOUT ROWID",
};

const char* const kColumns =
    "id, buddy, outgoing, sender, body, sent, arrived, stanza_id, archive_id, delivered, "
    "archived";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Empty ids are stored as NULL, so that they match nothing.
QVariant Id(const std::string& id) {
    return id.empty() ? QVariant() : QVariant(Q(id));
}

QVariant Number(std::int64_t value) {
    return QVariant(static_cast<qlonglong>(value));
}

void Bind(QSqlQuery& query, const std::vector<QVariant>& values) {
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
}

HistoryLine LineOf(const QSqlQuery& row) {
    HistoryLine line;
    line.id = row.value(0).toLongLong();
    line.buddy = row.value(1).toString().toStdString();
    line.outgoing = row.value(2).toInt() != 0;
    line.from = row.value(3).toString().toStdString();
    line.body = row.value(4).toString().toStdString();
    line.sentMs = row.value(5).toLongLong();
    line.arrivedMs = row.value(6).toLongLong();
    line.stanzaId = row.value(7).toString().toStdString();
    line.archiveId = row.value(8).toString().toStdString();
    line.delivered = row.value(9).toInt() != 0;
    line.archived = row.value(10).toInt() != 0;
    return line;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string ErrorText(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.toStdString();
}

}  // namespace

struct HistoryStore::Statements {
    explicit Statements(const QSqlDatabase& db)
        : begin(db),
          commit(db),
          rollback(db),
          insert(db),
          match(db),
          byId(db),
          update(db),
          point(db) {}

    QSqlQuery begin, commit, rollback, insert, match, byId, update, point;
};

HistoryStore::HistoryStore(ProblemHandler onProblem) : onProblem_(std::move(onProblem)) {
    static std::atomic<int> stores{0};
    connection_ = "pawpalio-history-" + std::to_string(++stores);
}

HistoryStore::~HistoryStore() {
    Close();
}

bool HistoryStore::Open(const std::string& account, const std::string& folder) {
    Close();
    account_ = NormalizeJid(account);
    folder_ = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (account_.empty() || folder_.empty()) {
        return false;
    }
    writeProblemTold_ = false;
    return Start();
}

void HistoryStore::Close() {
    Disconnect();
    path_.clear();
}

bool HistoryStore::IsOpen() const {
    return statements_ != nullptr;
}

void HistoryStore::Tell(const std::string& text) const {
    if (onProblem_) {
        onProblem_(text);
    }
}

bool HistoryStore::Start() {
    const std::string why = HistoryFiles::Distrust(folder_, true);
    if (!why.empty()) {
        const std::string aside = HistoryFiles::SetAsideFolder(folder_, "foreign");
        if (aside.empty()) {
            Tell("The folder of the conversation histories " + Quoted(folder_) +
                 " cannot be used because " + why +
                 ", and it could not be set aside: no history is kept in this session.");
            return false;
        }
        Tell("The folder of the conversation histories " + Quoted(folder_) + " was set aside as " +
             Quoted(aside) + " because " + why + ", and a new one was started.");
    }
    std::string problem;
    if (!HistoryFiles::MakeFolder(folder_, &problem)) {
        Tell("No conversation history is kept in this session: the folder " + Quoted(folder_) +
             " could not be made (" + problem + ").");
        return false;
    }
    path_ = HistoryFiles::DatabaseFor(folder_, account_);
    for (const std::string& file : HistoryFiles::FilesOf(path_)) {
        const std::string distrust = HistoryFiles::Distrust(file);
        if (!distrust.empty()) {
            if (!SetAside("foreign", "because " + distrust)) {
                return false;
            }
            break;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Made here, for the user alone: SQLite gives its log the database's own mode.
        const int fd =
            ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        } else if (errno != EEXIST) {
            Tell("No conversation history is kept in this session: " + Quoted(path_) +
                 " could not be made (" + std::strerror(errno) + ").");
            return false;
        }
        if (Connect()) {
            checkpointer_ = std::make_unique<HistoryCheckpointer>(path_);
            return true;
        }
        if (lastFault_ != Fault::Damaged || attempt > 0) {
            break;
        }
        if (!SetAside("damaged", "because it could not be read (" + lastErrorText_ + ")")) {
            return false;
        }
    }
    Tell("No conversation history is kept in this session: " + Quoted(path_) +
         " could not be opened (" + lastErrorText_ + ").");
    return false;
}

bool HistoryStore::Connect() {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", Q(connection_));
        db.setDatabaseName(Q(path_));
        // Another copy of the program writing the same history is waited for briefly only.
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=100");
        if (!db.open()) {
            Note(db.lastError());
        } else {
            statements_ = std::make_unique<Statements>(db);
            if (Prepare()) {
                return true;
            }
        }
    }
    Disconnect();
    return false;
}

// Settings of the connection, the schema (made in a new database, checked in an old one)
// and the statements every write uses.
bool HistoryStore::Prepare() {
    QSqlQuery query = NewQuery();
    // Looked at before anything is changed: a database that is not ours stays as it was.
    if (!Run(query, "PRAGMA application_id") || !query.next()) {
        return false;
    }
    const int application = query.value(0).toInt();
    if (!Run(query, "PRAGMA user_version") || !query.next()) {
        return false;
    }
    const int version = query.value(0).toInt();
    if (!Run(query, "SELECT count(*) FROM sqlite_master") || !query.next()) {
        return false;
    }
    const int objects = query.value(0).toInt();
    query.finish();
    const bool fresh = application == 0 && version == 0 && objects == 0;
    if (!fresh && (application != kApplicationId || version != kSchemaVersion)) {
        lastFault_ = Fault::Damaged;
        lastErrorText_ = "it is not a conversation history of this program";
        return false;
    }
    // A commit appends to the log and returns; only checkpoints wait for the disk.
    for (const char* setting :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA wal_autocheckpoint=0",
          "PRAGMA secure_delete=ON", "PRAGMA foreign_keys=OFF"}) {
        if (!Run(query, setting)) {
            return false;
        }
    }
    if (fresh) {
        bool made = Run(query, "BEGIN IMMEDIATE");
        for (const char* statement : kSchema) {
            made = made && Run(query, statement);
        }
        made = made && Run(query, "PRAGMA application_id=" + std::to_string(kApplicationId)) &&
               Run(query, "PRAGMA user_version=" + std::to_string(kSchemaVersion)) &&
               Run(query, "COMMIT");
        if (!made) {
            const Fault fault = lastFault_;
            const std::string text = lastErrorText_;
            Run(query, "ROLLBACK");
            lastFault_ = fault;
            lastErrorText_ = text;
            return false;
        }
    }
    Statements& s = *statements_;
    const std::string columns = kColumns;
    return s.begin.prepare("BEGIN IMMEDIATE") && s.commit.prepare("COMMIT") &&
           s.rollback.prepare("ROLLBACK") &&
           s.insert.prepare(
               "INSERT INTO lines(buddy, outgoing, sender, body, folded, sent, arrived, "
               "stanza_id, archive_id, delivered, archived, met) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") &&
           // The three ways a line is found again, tried in turn: one statement, as each
           // costs more to run than to search. Only the id comes back: finds are rare.
           s.match.prepare(
               "SELECT id FROM lines WHERE archive_id = ?"
               " UNION ALL SELECT * FROM (SELECT id FROM lines INDEXED BY lines_by_stanza_id"
               "  WHERE buddy = ? AND stanza_id = ? AND outgoing = ? AND body = ?"
               "  AND sent BETWEEN ? AND ? AND (archive_id IS NULL OR ?) LIMIT 1)"
               " UNION ALL SELECT * FROM (SELECT id FROM lines"
               "  WHERE buddy = ? AND outgoing = ? AND body = ? AND sent BETWEEN ? AND ?"
               "  AND (met & ?) = 0 AND (archive_id IS NULL OR ?) AND (stanza_id IS NULL OR ?)"
               "  LIMIT 1)"
               " LIMIT 1") &&
           s.byId.prepare(Q("SELECT " + columns + " FROM lines WHERE id = ?")) &&
           s.update.prepare(
               "UPDATE lines SET archive_id = coalesce(archive_id, ?),"
               " stanza_id = coalesce(stanza_id, ?), delivered = max(delivered, ?),"
               " met = met | ? WHERE id = ?") &&
           s.point.prepare(
               "INSERT INTO archive_point(only, archive_id, sent) VALUES(1, ?, ?)"
               " ON CONFLICT(only) DO UPDATE SET archive_id = excluded.archive_id,"
               " sent = excluded.sent WHERE excluded.sent >= archive_point.sent");
}

void HistoryStore::Disconnect() {
    // The checkpointer goes first; the last connection to close folds the rest of the log.
    checkpointer_.reset();
    statements_.reset();
    if (QSqlDatabase::contains(Q(connection_))) {
        QSqlDatabase::database(Q(connection_), false).close();
        QSqlDatabase::removeDatabase(Q(connection_));
    }
    writesSinceCheckpoint_ = 0;
}

bool HistoryStore::SetAside(const std::string& kind, const std::string& why) {
    Disconnect();
    const std::string aside = HistoryFiles::SetAside(path_, kind);
    if (aside.empty()) {
        Tell("The conversation history " + Quoted(path_) + " cannot be used " + why +
             ", and it could not be set aside: no history is kept in this session.");
        return false;
    }
    Tell("The conversation history " + Quoted(path_) + " was set aside as " + Quoted(aside) + " " +
         why + ", and a new one was started.");
    return true;
}

void HistoryStore::Note(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt();
    lastFault_ = code == kSqliteFull                                     ? Fault::Full
                 : code == kSqliteCorrupt || code == kSqliteNotADatabase ? Fault::Damaged
                                                                         : Fault::Other;
    lastErrorText_ = ErrorText(error);
}

bool HistoryStore::Run(QSqlQuery& query) {
    if (query.exec()) {
        return true;
    }
    Note(query.lastError());
    return false;
}

bool HistoryStore::Run(QSqlQuery& query, const std::string& statement) {
    query.setForwardOnly(true);
    if (query.exec(Q(statement))) {
        return true;
    }
    Note(query.lastError());
    return false;
}

QSqlQuery HistoryStore::NewQuery() const {
    QSqlQuery query(QSqlDatabase::database(Q(connection_), false));
    query.setForwardOnly(true);
    return query;
}

bool HistoryStore::Run(QSqlQuery& query, const std::string& sql,
                       const std::vector<QVariant>& values) {
    if (!query.prepare(Q(sql))) {
        Note(query.lastError());
        return false;
    }
    Bind(query, values);
    return Run(query);
}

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

bool HistoryStore::Recover(bool writing) {
    if (lastFault_ == Fault::Damaged) {
        return SetAside("damaged", "because it could not be read (" + lastErrorText_ + ")") &&
               Start();
    }
    if (writing && !writeProblemTold_) {
        writeProblemTold_ = true;
        Tell(lastFault_ == Fault::Full
                 ? "The disk is full: new lines are not kept in the conversation history " +
                       Quoted(path_) + " until there is room again. The chat goes on."
                 : "New lines could not be kept in the conversation history " + Quoted(path_) +
                       " (" + lastErrorText_ + "). The chat goes on.");
    }
    return false;
}

void HistoryStore::Written(int lines) {
    writeProblemTold_ = false;
    writesSinceCheckpoint_ += lines;
    if (writesSinceCheckpoint_ >= kCheckpointEvery && checkpointer_) {
        checkpointer_->Request();
        writesSinceCheckpoint_ = 0;
    }
}

bool HistoryStore::Transaction(const std::function<bool()>& work) {
    Statements& s = *statements_;
    if (!Run(s.begin)) {
        return false;
    }
    if (work() && Run(s.commit)) {
        return true;
    }
    const Fault fault = lastFault_;
    const std::string text = lastErrorText_;
    s.rollback.exec();
    lastFault_ = fault;
    lastErrorText_ = text;
    return false;
}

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

std::vector<HistoryLine> HistoryStore::Rows(QSqlQuery& query) {
    std::vector<HistoryLine> lines;
    while (query.next()) {
        lines.push_back(LineOf(query));
    }
    return lines;
}

std::optional<HistoryLine> HistoryStore::Match(const HistoryLine& line, bool& failed) {
    Statements& s = *statements_;
    const QVariant buddy = Q(line.buddy), body = Q(line.body), outgoing = line.outgoing ? 1 : 0;
    const bool noArchiveId = line.archiveId.empty();
    Bind(s.match, {Id(line.archiveId), buddy, Id(line.stanzaId), outgoing, body,
                   Number(line.sentMs - kSameIdWithinMs), Number(line.sentMs + kSameIdWithinMs),
                   noArchiveId, buddy, outgoing, body, Number(line.sentMs - kSameTextWithinMs),
                   Number(line.sentMs + kSameTextWithinMs), line.archived ? kMetArchive : kMetLive,
                   noArchiveId, line.stanzaId.empty()});
    if (!Run(s.match)) {
        failed = true;
        return std::nullopt;
    }
    const std::optional<qlonglong> id =
        s.match.next() ? std::optional<qlonglong>(s.match.value(0).toLongLong()) : std::nullopt;
    s.match.finish();
    if (!id) {
        return std::nullopt;
    }
    s.byId.addBindValue(*id);
    if (!Run(s.byId) || !s.byId.next()) {
        failed = true;
        return std::nullopt;
    }
    HistoryLine found = LineOf(s.byId);
    s.byId.finish();
    return found;
}

std::optional<HistoryStore::Added> HistoryStore::Store(const HistoryLine& given,
                                                       HistoryLine& held) {
    Statements& s = *statements_;
    HistoryLine line = given;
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
    if (match) {
        Bind(s.update, {Id(line.archiveId), Id(line.stanzaId), line.delivered ? 1 : 0, met,
                        Number(match->id)});
        if (!Run(s.update)) {
            return std::nullopt;
        }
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
        held.id = s.insert.lastInsertId().toLongLong();
    }
    if (!held.archiveId.empty()) {
        Bind(s.point, {Q(held.archiveId), Number(held.sentMs)});
        if (!Run(s.point)) {
            return std::nullopt;
        }
    }
    return added;
}

HistoryStore::Added HistoryStore::Add(const HistoryLine& line, HistoryLine* stored) {
    std::vector<HistoryLine> held;
    const Added added = AddAll({line}, stored ? &held : nullptr).front();
    if (stored && added != Added::NotKept) {
        *stored = held.front();
    }
    return added;
}

std::vector<HistoryStore::Added> HistoryStore::AddAll(const std::vector<HistoryLine>& lines,
                                                      std::vector<HistoryLine>* stored) {
    std::vector<Added> results(lines.size(), Added::NotKept);
    std::vector<HistoryLine> held(lines.size());
    const bool written = Write(static_cast<int>(lines.size()), [&] {
        for (std::size_t i = 0; i < lines.size(); ++i) {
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
        std::fill(results.begin(), results.end(), Added::NotKept);
    }
    if (stored) {
        *stored = std::move(held);
    }
    return results;
}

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
    Note(query.lastError());
    query = QSqlQuery();
    Recover(false);
    return Result{};
}

std::optional<std::int64_t> HistoryStore::GapFloor(const std::string& buddy, HistoryPosition before,
                                                   std::optional<ArchiveGap>* gap) {
    *gap = GapBefore(buddy, before);
    return *gap ? std::optional<std::int64_t>((*gap)->missingBeforeMs) : std::nullopt;
}

std::vector<HistoryLine> HistoryStore::Older(const std::string& buddy, HistoryPosition before,
                                             int count, std::int64_t floorMs) {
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
                                   reachedFloor = static_cast<int>(lines.size()) < recent.most;
                                   break;
                               }
                               HistoryLine line = LineOf(query);
                               if (static_cast<int>(lines.size()) >= recent.lines &&
                                   line.sentMs < nowMs - recent.spanMs) {
                                   break;
                               }
                               lines.push_back(std::move(line));
                           }
                           return lines;
                       });
    std::reverse(page.lines.begin(), page.lines.end());
    if (!reachedFloor) {
        page.gap.reset();
    }
    return page;
}

HistoryPage HistoryStore::LinesBefore(const std::string& buddy, HistoryPosition before, int count) {
    HistoryPage page;
    const std::optional<std::int64_t> floor = GapFloor(buddy, before, &page.gap);
    page.lines = Older(buddy, before, count, floor.value_or(kOldest));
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
    std::vector<HistoryLine> lines = Older(buddy, at, count, kOldest);
    const std::vector<HistoryLine> rest = LinesAfter(buddy, {at.sentMs, at.id - 1}, count + 1);
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

bool HistoryStore::ForEachLine(const std::string& buddy,
                               const std::function<bool(const HistoryLine&)>& each) {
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
    const QString folded = Q(text).toCaseFolded();
    if (folded.isEmpty() || limit <= 0) {
        return {};
    }
    std::string sql = "SELECT " + std::string(kColumns) + " FROM lines WHERE instr(folded, ?) > 0";
    std::vector<QVariant> values{folded};
    if (!buddy.empty()) {
        sql += " AND buddy = ?";
        values.push_back(Q(buddy));
    }
    if (before) {
        sql += " AND (sent, id) < (?, ?)";
        values.push_back(Number(before->sentMs));
        values.push_back(Number(before->id));
    }
    sql += " ORDER BY sent DESC, id DESC LIMIT ?";
    values.push_back(limit);
    std::vector<HistoryLine> lines =
        Query(sql, values, [](QSqlQuery& query) { return Rows(query); });
    std::reverse(lines.begin(), lines.end());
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

bool HistoryStore::Forget(const std::vector<std::string>& statements,
                          const std::vector<QVariant>& values) {
    if (!RunAll(statements, values)) {
        return false;
    }
    // The log still holds the pages as they were: fold it in and empty it now, with the
    // checkpointer out of the way (a checkpoint under way would make this one give up).
    checkpointer_.reset();
    {
        QSqlQuery query = NewQuery();
        Run(query, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    checkpointer_ = std::make_unique<HistoryCheckpointer>(path_);
    return true;
}

bool HistoryStore::DeleteConversation(const std::string& buddy) {
    return Forget({"DELETE FROM lines WHERE buddy = ?", "DELETE FROM gaps WHERE buddy = ?",
                   "INSERT OR IGNORE INTO gaps_taken SELECT id, ? FROM gaps WHERE buddy IS NULL"},
                  {Q(buddy)});
}

bool HistoryStore::DeleteAll() {
    return Forget({"DELETE FROM lines", "DELETE FROM gaps", "DELETE FROM gaps_taken"}, {});
}

bool HistoryStore::RemoveFiles(const std::string& account, const std::string& folder) {
    bool removed = true;
    for (const std::string& file :
         HistoryFiles::FilesOf(HistoryFiles::DatabaseFor(folder, account))) {
        removed = (::unlink(file.c_str()) == 0 || errno == ENOENT) && removed;
    }
    return removed;
}

std::optional<ArchivePoint> HistoryStore::NewestArchived() {
    return Query("SELECT archive_id, sent FROM archive_point", {},
                 [](QSqlQuery& query) -> std::optional<ArchivePoint> {
                     if (!query.next()) {
                         return std::nullopt;
                     }
                     return ArchivePoint{query.value(0).toString().toStdString(),
                                         query.value(1).toLongLong()};
                 });
}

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
    return RunAll({"UPDATE gaps SET floor_ms = min(floor_ms, ?) WHERE id = ?"},
                  {Number(endMs), Number(gap)});
}

std::optional<ArchiveGap> HistoryStore::GapBefore(const std::string& buddy,
                                                  HistoryPosition before) {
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

bool HistoryStore::GapFetched(const ArchiveGap& gap, const ArchivePage& page) {
    std::int64_t floor = kNewest;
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
        if (!query.next()) {
            return true;
        }
        const bool shared = query.value(0).toBool();
        query.finish();
        std::int64_t own = gap.id;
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
