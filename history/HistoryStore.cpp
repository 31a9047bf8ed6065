// HistoryStore: opening, checking and setting aside the database, and running statements
// (HistoryWriting.cpp writes and merges lines, HistoryQueries.cpp reads them).
#include "history/HistoryStore.h"

#include <QSqlError>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "history/HistoryCheckpointer.h"
#include "history/HistoryFiles.h"
#include "history/HistorySql.h"
#include "roster/Jid.h"

using namespace history_sql;

namespace {

// "PawP": what tells our databases from any other SQLite file.
constexpr int kApplicationId = 0x50617750;
constexpr int kSchemaVersion = 2;

// SQLite's result codes that tell what went wrong.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteNotADatabase = 26;

// Conversations the user deleted (an empty buddy: all of them), and until when: the
// archive's copies of their lines are not kept again.
const char* const kForgottenTable =
    "CREATE TABLE forgotten(buddy TEXT PRIMARY KEY, before_ms INTEGER NOT NULL) WITHOUT ROWID";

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
    "CREATE INDEX lines_by_meeting ON lines(buddy, met, sent)",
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
    kForgottenTable,
};

// What schema 2 added to schema 1.
const char* const kSinceVersion1[] = {kForgottenTable};

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string ErrorText(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.toStdString();
}

}  // namespace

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
        registered_ = true;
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

// Settings of the connection, the schema (made in a new database, checked in an old one and
// brought up to date)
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
    if (!fresh && (application != kApplicationId || version < 1 || version > kSchemaVersion)) {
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
    if (fresh || version < kSchemaVersion) {
        bool made = Run(query, "BEGIN IMMEDIATE");
        if (fresh) {
            for (const char* statement : kSchema) {
                made = made && Run(query, statement);
            }
        } else {
            for (const char* statement : kSinceVersion1) {
                made = made && Run(query, statement);
            }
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
               // Only lines met the other way alone are looked at, so that a flood of lines
               // met live costs no more than a few.
               " UNION ALL SELECT * FROM (SELECT id FROM lines INDEXED BY lines_by_meeting"
               "  WHERE buddy = ? AND met = ? AND sent BETWEEN ? AND ? AND outgoing = ?"
               "  AND body = ? AND (archive_id IS NULL OR ?) AND (stanza_id IS NULL OR ?)"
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
               " sent = excluded.sent WHERE excluded.sent >= archive_point.sent") &&
           s.forgotten.prepare("SELECT max(before_ms) FROM forgotten WHERE buddy IN (?, '')");
}

void HistoryStore::Disconnect() {
    // The checkpointer goes first; the last connection to close folds the rest of the log.
    checkpointer_.reset();
    statements_.reset();
    // A store that never opened leaves Qt SQL alone (it may be gone when a static one goes).
    if (registered_) {
        QSqlDatabase::database(Q(connection_), false).close();
        QSqlDatabase::removeDatabase(Q(connection_));
        registered_ = false;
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

bool HistoryStore::RemoveFiles(const std::string& account, const std::string& folder) {
    const std::string database = HistoryFiles::DatabaseFor(folder, account);
    std::vector<std::string> files = HistoryFiles::FilesOf(database);
    for (std::string& copy : HistoryFiles::SetAsideCopies(database)) {
        files.push_back(std::move(copy));
    }
    bool removed = true;
    for (const std::string& file : files) {
        removed = (::unlink(file.c_str()) == 0 || errno == ENOENT) && removed;
    }
    return removed;
}
