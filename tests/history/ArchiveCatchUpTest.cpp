#include <QTest>

#include <algorithm>

#include "history/ArchiveCatchUp.h"
#include "tests/history/HistoryFixture.h"

namespace {

constexpr std::int64_t kMinute = HistoryFixture::kMinute;
constexpr std::int64_t kDay = HistoryFixture::kDay;
constexpr std::int64_t kLogin = HistoryFixture::kNoon;
const std::string kMe = HistoryFixture::kAccount;

// A server's archive as the catch-up sees it: records oldest first, answered as a message
// archive query with a result set page would be (filters, then the `max` newest records
// before the id).
class FakeArchive {
  public:
    std::vector<ArchiveRecord> records;
    int queries = 0;

    // A record numbered n: "A<n>", with stanza id "m<n>".
    ArchiveRecord& Add(int n, const std::string& from, const std::string& to, std::int64_t sentMs) {
        records.push_back({"A" + std::to_string(n), from, to, "m" + std::to_string(n),
                           "line " + std::to_string(n), sentMs});
        return records.back();
    }

    ArchivePage Answer(const ArchiveQuery& query) {
        ++queries;
        std::vector<ArchiveRecord> found;
        for (const ArchiveRecord& r : records) {
            if (!query.before.empty() && r.archiveId == query.before) {
                break;
            }
            const bool with = query.with.empty() || r.from.rfind(query.with, 0) == 0 ||
                              r.to.rfind(query.with, 0) == 0;
            if (with && r.sentMs >= query.startMs &&
                (query.endMs == 0 || r.sentMs <= query.endMs)) {
                found.push_back(r);
            }
        }
        ArchivePage page;
        const std::size_t take = std::min<std::size_t>(query.max, found.size());
        page.records.assign(found.end() - take, found.end());
        page.complete = take == found.size();
        page.first = page.records.empty() ? "" : page.records.front().archiveId;
        return page;
    }
};

// Runs a login's catch-up against the archive to its end; the lines new to the history.
std::vector<HistoryLine> CatchUp(HistoryStore& store, FakeArchive& archive,
                                 const ArchiveCatchUp::Limits& limits = {},
                                 std::int64_t login = kLogin, ArchiveQuery* first = nullptr) {
    ArchiveCatchUp catchUp(store, kMe, login, limits);
    std::vector<HistoryLine> added;
    std::optional<ArchiveQuery> query = catchUp.Start();
    if (first && query) {
        *first = *query;
    }
    while (query && archive.queries < 1000) {
        std::vector<HistoryLine> page;
        query = catchUp.PageArrived(archive.Answer(*query), &page);
        added.insert(added.end(), page.begin(), page.end());
    }
    return added;
}

// Bob writes, and the user answers every third line from another device, one a minute up
// to `until`.
void Chat(FakeArchive& archive, int from, int to, std::int64_t until) {
    for (int n = from; n < to; ++n) {
        const std::int64_t sent = until - (to - 1 - n) * kMinute;
        if (n % 3 == 2) {
            archive.Add(n, kMe + "/phone", "bob@localhost", sent);
        } else {
            archive.Add(n, "bob@localhost/home", kMe, sent);
        }
    }
}

}  // namespace

class ArchiveCatchUpTest : public QObject {
    Q_OBJECT

  private slots:
    void aFirstLoginFetchesWhatTheArchiveHoldsWithinItsAge() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        FakeArchive archive;
        for (int n = 0; n < 5; ++n) {
            archive.Add(n, "bob@localhost/home", kMe, kLogin - 40 * kDay + n);
        }
        Chat(archive, 5, 255, kLogin - kMinute);
        ArchiveQuery first;
        const std::vector<HistoryLine> added = CatchUp(store, archive, {}, kLogin, &first);
        QCOMPARE(first.with, std::string());
        QCOMPARE(first.startMs, kLogin - 30 * kDay);
        QCOMPARE(first.endMs, std::int64_t(0));
        QCOMPARE(first.before, std::string());
        QCOMPARE(first.max, 100);
        QCOMPARE(archive.queries, 3);
        QCOMPARE(added.size(), std::size_t(250));
        const std::vector<HistoryLine> held = Whole(store, "bob@localhost");
        QCOMPARE(Bodies(held), Numbered(5, 255));
        for (const HistoryLine& line : held) {
            const bool mine = std::stoi(line.body.substr(5)) % 3 == 2;
            QCOMPARE(line.outgoing, mine);
            QVERIFY(line.archived);
            QCOMPARE(line.from, mine ? kMe + "/phone" : std::string("bob@localhost/home"));
        }
        QCOMPARE(held.back().sentMs, kLogin - kMinute);
        QVERIFY(!store.GapBefore("bob@localhost", {kLogin, 0}));
        QCOMPARE(store.NewestArchived()->archiveId, std::string("A254"));
    }

    void aLaterLoginFetchesOnlyWhatCameSince() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        FakeArchive archive;
        Chat(archive, 0, 150, kLogin - 3 * kDay);
        CatchUp(store, archive, {}, kLogin - 3 * kDay + kMinute);
        QCOMPARE(Whole(store, "bob@localhost").size(), std::size_t(150));

        Chat(archive, 150, 280, kLogin - kMinute);
        archive.queries = 0;
        ArchiveQuery first;
        const std::vector<HistoryLine> added = CatchUp(store, archive, {}, kLogin, &first);
        // From a day before the newest line held, for clocks that differ.
        QCOMPARE(first.startMs, kLogin - 3 * kDay - kDay);
        // The newest page, then the one that reaches the newest line held.
        QCOMPARE(archive.queries, 2);
        QCOMPARE(Bodies(added), Numbered(180, 280) + Numbered(150, 180));
        QCOMPARE(Bodies(Whole(store, "bob@localhost")), Numbered(0, 280));
        QVERIFY(!store.GapBefore("bob@localhost", {kLogin, 0}));
    }

    // Lines the user saw here (live, a carbon, a line typed here) come back from the archive
    // with the archive's ids and are kept once; addresses compare as addresses do.
    void linesMetLiveAndInTheArchiveAreKeptOnce() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        HistoryLine live = Received("bob@localhost", "line 1", kLogin - 9 * kMinute);
        live.stanzaId = "m1";
        live.archiveId = "A1";
        HistoryLine carbon = Sent("bob@localhost", "line 2", kLogin - 8 * kMinute);
        carbon.stanzaId = "m2";
        HistoryLine typed = Sent("bob@localhost", "line 3", kLogin - 7 * kMinute + 20000);
        store.AddAll({live, carbon, typed});

        FakeArchive archive;
        archive.Add(0, "bob@localhost/home", kMe, kLogin - 10 * kMinute);
        archive.Add(1, "Bob@LocalHost/Home", kMe, kLogin - 9 * kMinute);
        archive.Add(2, kMe + "/phone", "BOB@localhost", kLogin - 8 * kMinute);
        archive.Add(3, "ME@localhost/pawpalio-ab12", "bob@localhost", kLogin - 7 * kMinute);
        archive.Add(4, "carol@localhost/x", "me@LOCALHOST/pawpalio-ab12", kLogin - 6 * kMinute);
        archive.Add(5, "bob@localhost/home", kMe, kLogin - 5 * kMinute).body = "";
        archive.Add(6, "", kMe, kLogin - 4 * kMinute);
        const std::vector<HistoryLine> added = CatchUp(store, archive);
        QCOMPARE(Bodies(added), (QStringList{"line 0", "line 4"}));
        QCOMPARE(added[1].buddy, std::string("carol@localhost"));
        const std::vector<HistoryLine> bob = Whole(store, "bob@localhost");
        QCOMPARE(Bodies(bob), (QStringList{"line 0", "line 1", "line 2", "line 3"}));
        QCOMPARE(bob[3].archiveId, std::string("A3"));
        QVERIFY(bob[3].outgoing && !bob[3].archived);
        QCOMPARE(store.Buddies(), (std::vector<std::string>{"bob@localhost", "carol@localhost"}));
    }

    // The bound cuts the oldest records; scrolling up then fills what was left, page by page,
    // and a line held here from before is met once, in its place.
    void theBoundLeavesTheOldestForScrolling() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        FakeArchive archive;
        Chat(archive, 0, 500, kLogin - kMinute);
        HistoryLine typed = Sent("bob@localhost", "line 200", archive.records[200].sentMs);
        typed.stanzaId = "m200";
        typed.from = archive.records[200].from;
        store.Add(typed);
        ArchiveCatchUp::Limits limits;
        limits.lines = 120;
        limits.page = 50;
        QCOMPARE(CatchUp(store, archive, limits).size(), std::size_t(120));
        QCOMPARE(archive.queries, 3);

        HistoryPage page = store.LastLines("bob@localhost", kLogin);
        QCOMPARE(Bodies(page.lines), Numbered(380, 500));
        QVERIFY(page.gap);
        QCOMPARE(page.gap->query.with, std::string("bob@localhost"));
        QCOMPARE(page.gap->query.endMs, archive.records[380].sentMs);
        std::vector<HistoryLine> shown = page.lines;
        int fills = 0;
        while (true) {
            page = store.LinesBefore("bob@localhost", PositionOf(shown.front()), 40);
            shown.insert(shown.begin(), page.lines.begin(), page.lines.end());
            if (!page.gap) {
                if (page.lines.empty()) {
                    break;
                }
                continue;
            }
            QVERIFY(++fills < 100);
            MergeGapPage(store, *page.gap, archive.Answer(page.gap->query), kMe, kLogin);
        }
        QCOMPARE(Bodies(shown), Numbered(0, 500));
        QCOMPARE(Whole(store, "bob@localhost").size(), std::size_t(500));
        QVERIFY(!store.GapBefore("bob@localhost", {kLogin, 0}));
        QVERIFY(fills >= 380 / 50);
    }

    // A catch-up cut short, or a connection lost before any answer, leaves what it did not
    // fetch as a gap, which the next login does not fill over but scrolling does; one the
    // server refused leaves none, and the lines held show as they were.
    void aCatchUpCutShortLeavesAGapARefusedOneNone() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        FakeArchive archive;
        Chat(archive, 0, 300, kLogin - kMinute);
        {
            ArchiveCatchUp catchUp(store, kMe, kLogin);
            std::optional<ArchiveQuery> query = catchUp.Start();
            QVERIFY(catchUp.PageArrived(archive.Answer(*query), nullptr));
            catchUp.Stop();
            QVERIFY(!catchUp.PageArrived(archive.Answer(*query), nullptr));
        }
        std::optional<ArchiveGap> gap = store.GapBefore("bob@localhost", {kLogin, 0});
        QVERIFY(gap);
        QCOMPARE(gap->missingBeforeMs, archive.records[200].sentMs);
        QCOMPARE(gap->query.startMs, kLogin - 30 * kDay);

        HistoryFixture fresh;
        HistoryStore& other = fresh.open();
        ArchiveCatchUp never(other, kMe, kLogin);
        QVERIFY(never.Start());
        gap = other.GapBefore("carol@localhost", {kLogin, 0});
        QVERIFY(gap);
        QCOMPARE(gap->missingBeforeMs, kLogin);

        HistoryFixture noArchive;
        HistoryStore& local = noArchive.open();
        local.Add(Received("carol@localhost", "from yesterday", kLogin - kDay));
        ArchiveCatchUp refused(local, kMe, kLogin);
        QVERIFY(refused.Start());
        HistoryPage page = local.LastLines("carol@localhost", kLogin);
        QVERIFY(page.lines.empty() && page.gap);
        refused.Refused();
        page = local.LastLines("carol@localhost", kLogin);
        QCOMPARE(Bodies(page.lines), QStringList{"from yesterday"});
        QVERIFY(!page.gap);
    }

    // A server that gives the same page whatever is asked does not keep the catch-up going.
    void anArchiveThatRepeatsItselfEndsTheCatchUp() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        FakeArchive archive;
        Chat(archive, 0, 300, kLogin - kMinute);
        ArchiveCatchUp catchUp(store, kMe, kLogin);
        const ArchivePage newest = archive.Answer(*catchUp.Start());
        int pages = 0;
        while (catchUp.PageArrived(newest, nullptr) && pages < 10) {
            ++pages;
        }
        QCOMPARE(pages, 1);
        QVERIFY(catchUp.Done());
        QCOMPARE(Whole(store, "bob@localhost").size(), std::size_t(100));
    }

    void archivedLinesFromBeforeTheLoginAreNotNotified() {
        HistoryFixture h;
        ArchiveCatchUp catchUp(h.open(), kMe, kLogin);
        HistoryLine line = Received("bob@localhost", "hi", kLogin - 1);
        QVERIFY(catchUp.Notifies(line));
        line.archived = true;
        QVERIFY(!catchUp.Notifies(line));
        line.sentMs = kLogin + 1;
        QVERIFY(catchUp.Notifies(line));
    }

    void withoutAHistoryNothingIsFetched() {
        HistoryStore closed;
        ArchiveCatchUp catchUp(closed, kMe, kLogin);
        QVERIFY(!catchUp.Start());
        QVERIFY(catchUp.Done());
    }
};

QTEST_GUILESS_MAIN(ArchiveCatchUpTest)
#include "ArchiveCatchUpTest.moc"
