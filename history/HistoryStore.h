#pragma once

// The conversation history of one account: every line a chat window shows as a line, sent or
// received, kept in a SQLite database (Qt SQL) in the user's data folder (see
// HistoryFiles). Every call runs on the thread that opened the history and returns at once:
// each write is a small transaction whose commit only appends to the database's log, and
// the log is folded into the database, with its waits for the disk, on a thread of its own.
//
// Problems never stop the chat: a damaged or foreign database is set aside and a new one
// started, a full disk makes writes fail softly, and either is told to the user once through
// the problem handler, in words the caller shows as they are.
//
// Its parts live in files of their own: HistoryStore.cpp (opening, checking and setting
// aside the database), HistoryWriting.cpp (lines written and merged, receipts, forgetting,
// the archive's point and gaps) and HistoryQueries.cpp (pages, searches, what the catch-up
// asks).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/ArchiveGap.h"
#include "history/HistoryLine.h"
#include "xmpp/ArchiveQuery.h"

class HistoryCheckpointer;
class QSqlError;
class QSqlQuery;
class QVariant;

// A stretch of one conversation for a window: its lines, oldest first, and, when the lines
// stop at a stretch of the server's archive not fetched yet, that stretch (what is older
// shows once it has been fetched).
struct HistoryPage {
    std::vector<HistoryLine> lines;
    std::optional<ArchiveGap> gap;
};

// The newest line the history holds from the server's archive (or with the archive's id).
struct ArchivePoint {
    std::string archiveId;
    std::int64_t sentMs = 0;
};

class HistoryStore {
  public:
    using ProblemHandler = std::function<void(const std::string& text)>;

    enum class Added {
        New,          // stored as a new line
        AlreadyHeld,  // the same line was stored before (live, by a carbon or from the archive)
        // not stored: no history open, the disk full, not a line, or the archive's copy of
        // a line the user deleted
        NotKept,
    };

    // How much a window opens with: the last `lines` lines or those of the last `spanMs`
    // before now, whichever are more, but never more than `most`, so that a window stays
    // small after the busiest day (scrolling up brings the rest).
    struct Recent {
        int lines = 50;
        std::int64_t spanMs = 24 * 3600 * 1000;
        int most = 1000;
    };

    // Lines met twice count once when they agree in buddy, direction and text and were sent
    // this close together: with the same stanza id, or (one of them from the archive, the
    // other not, and no ids that tell them apart) without.
    static constexpr std::int64_t kSameIdWithinMs = 24 * 3600 * 1000;
    static constexpr std::int64_t kSameTextWithinMs = 10 * 60 * 1000;

    explicit HistoryStore(ProblemHandler onProblem = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (or starts) the account's history in the folder (HistoryFiles::DefaultFolder()
    // for the program). False when no history can be kept (the user has been told why):
    // every write is then NotKept and every query empty, and the chat goes on without one.
    bool Open(const std::string& account, const std::string& folder);
    void Close();
    bool IsOpen() const;
    // Where the open database is.
    const std::string& DatabasePath() const { return path_; }

    // Stores a line unless the history holds it already: the same archive id always counts
    // once, and otherwise the two windows above hold, each line held standing for one line
    // met again at most. A line met again gains what the second meeting knew (its archive
    // id, its stanza id, its receipt). `stored`, when given, receives the line as held. The
    // buddy is a bare JID as NormalizeJid gives it; a line without a body or a buddy is no
    // line and is not kept.
    Added Add(const HistoryLine& line, HistoryLine* stored = nullptr);
    // The same for many lines, in one transaction.
    std::vector<Added> AddAll(const std::vector<HistoryLine>& lines,
                              std::vector<HistoryLine>* stored = nullptr);
    // A receipt: the newest line sent to the buddy with that stanza id was delivered.
    bool MarkDelivered(const std::string& buddy, const std::string& stanzaId);

    // The lines a window opens with (see Recent).
    HistoryPage LastLines(const std::string& buddy, std::int64_t nowMs, const Recent& recent);
    HistoryPage LastLines(const std::string& buddy, std::int64_t nowMs) {
        return LastLines(buddy, nowMs, Recent());
    }
    // Up to `count` lines just before the position, for scrolling up.
    HistoryPage LinesBefore(const std::string& buddy, HistoryPosition before, int count);
    // Up to `count` lines just after the position, for scrolling back down.
    std::vector<HistoryLine> LinesAfter(const std::string& buddy, HistoryPosition after, int count);
    // A window opened at a line (a search result): up to `count` lines before it, the line,
    // and up to `count` lines after it.
    std::vector<HistoryLine> LinesAround(const std::string& buddy, HistoryPosition at, int count);
    // Every line of the conversation, oldest first, until `each` answers false; false when
    // the history could not be read to its end.
    bool ForEachLine(const std::string& buddy, const std::function<bool(const HistoryLine&)>& each);
    // The lines whose text holds `text` in any letter case, in one conversation (or, with an
    // empty buddy, in all): the newest `limit` of them before the position (none: of all),
    // oldest first.
    std::vector<HistoryLine> Search(const std::string& text, const std::string& buddy, int limit,
                                    std::optional<HistoryPosition> before = std::nullopt);
    // The same for the oldest `limit` of them after the position.
    std::vector<HistoryLine> SearchAfter(const std::string& text, const std::string& buddy,
                                         int limit, HistoryPosition after);
    // The buddy of every conversation held, in order.
    std::vector<std::string> Buddies();

    // Forget one conversation, or all of them: the lines are overwritten on disk, and what
    // the server's archive holds of them is not kept again (lines sent since are).
    bool DeleteConversation(const std::string& buddy);
    bool DeleteAll();
    // Removes the account's history from the folder, with any copies of it set aside; false
    // when a file stays. Not while it is open.
    static bool RemoveFiles(const std::string& account, const std::string& folder);

    // The server archive's side, for ArchiveCatchUp.
    std::optional<ArchivePoint> NewestArchived();
    // An unfetched stretch of the archive, in every conversation: nothing sent from `startMs`
    // to before `endMs` has been fetched. 0 when it could not be kept.
    std::int64_t AddGap(std::int64_t startMs, std::int64_t endMs);
    // What is unfetched of it now ends before `endMs`; with `done`, nothing is.
    bool NarrowGap(std::int64_t gap, std::int64_t endMs, bool done);
    // The unfetched stretch of one conversation that lies before the position, if any.
    std::optional<ArchiveGap> GapBefore(const std::string& buddy, HistoryPosition before);
    // A page of the gap's query came (its lines already added): what is missing of that
    // conversation now ends before the page, or, when the page was the last, nothing is.
    bool GapFetched(const ArchiveGap& gap, const ArchivePage& page);

  private:
    struct Statements;
    enum class Fault { Full, Damaged, Other };

    bool Start();
    bool Connect();
    bool Prepare();
    void Disconnect();
    // Renames the database aside (`why` finishes the message: "because ...") and tells so.
    bool SetAside(const std::string& kind, const std::string& why);

    // The failure of the last statement, kept by Note for Recover.
    void Note(const QSqlError& error);
    bool Run(QSqlQuery& query);
    bool Run(QSqlQuery& query, const std::string& statement);
    // Prepares the statement, binds the values in order and runs it.
    bool Run(QSqlQuery& query, const std::string& sql, const std::vector<QVariant>& values);
    QSqlQuery NewQuery() const;
    // The statements in one write, each given the values when it takes any.
    bool RunAll(const std::vector<std::string>& statements, const std::vector<QVariant>& values);
    // After a failure: a damaged database is set aside and a new one started (true: try
    // again); a failed write is told once, until a write succeeds again.
    bool Recover(bool writing);
    void Written(int lines);
    void Tell(const std::string& text) const;
    bool Transaction(const std::function<bool()>& work);
    template <typename Work>
    bool Write(int lines, Work work);
    template <typename Read>
    auto Query(const std::string& sql, const std::vector<QVariant>& values, Read read);
    bool Forget(const std::vector<std::string>& statements, const std::vector<QVariant>& values);
    // The statement that marks conversations deleted now; `buddies` picks their lines, by
    // the column "buddy" and the deleted buddy "b" (bound to the one value).
    static std::string ForgetArchived(const std::string& buddies);

    std::optional<Added> Store(const HistoryLine& line, HistoryLine& held);
    std::optional<HistoryLine> Match(const HistoryLine& line, bool& failed);
    static std::vector<HistoryLine> Rows(QSqlQuery& query);
    std::optional<std::int64_t> GapFloor(const std::string& buddy, HistoryPosition before,
                                         std::optional<ArchiveGap>* gap);
    std::vector<HistoryLine> Matches(const std::string& text, const std::string& buddy, int limit,
                                     std::optional<HistoryPosition> from, bool newer);
    std::vector<HistoryLine> Older(const std::string& buddy, HistoryPosition before, int count,
                                   std::int64_t floorMs);

    ProblemHandler onProblem_;
    std::string account_, folder_, path_, connection_;
    std::unique_ptr<Statements> statements_;
    std::unique_ptr<HistoryCheckpointer> checkpointer_;
    int writesSinceCheckpoint_ = 0;
    bool registered_ = false;  // Qt SQL knows the connection
    bool writeProblemTold_ = false;
    Fault lastFault_ = Fault::Other;
    std::string lastErrorText_;
};
