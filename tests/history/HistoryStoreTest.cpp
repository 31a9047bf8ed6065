/*
 * Runs HistoryStore and HistoryFiles against real files and compares what comes back with what was
 * put in. Qt Test calls each private slot as a test; a slot ending in _data fills a table first,
 * and its namesake then runs once for each row. Most tests make a HistoryFixture of their own, so
 * no store or folder passes from one to the next, and several close and reopen it to see what
 * reached the disk. The full disk is tried in a separate program, whose printed report is checked
 * here.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "history/HistoryFiles.h"
#include "tests/history/HistoryFixture.h"
#include "tests/support/ProgramRun.h"

// Test tables carry these types inside QVariant, so addColumn and QFETCH need them known to the
// meta-type system. The declarations have to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(HistoryLine)
Q_DECLARE_METATYPE(HistoryStore::Added)
Q_DECLARE_METATYPE(HistoryStore::Recent)

namespace {

constexpr std::int64_t kNoon = HistoryFixture::kNoon;
constexpr std::int64_t kMinute = HistoryFixture::kMinute;
constexpr std::int64_t kDay = HistoryFixture::kDay;

// A file that can't be opened gives empty bytes, so a missing file and an empty one look alike to
// the caller.
QByteArray Read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. A check that fails in here marks the test as failed but returns
// from this helper only; the caller goes on.
void Write(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// lstat looks at a link itself, not at its target. The mask drops the file type, so a private file
// gives plain 0600; -1 for a failed call equals no real mode.
int Mode(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The files in the folder whose names match the pattern.
QStringList Matching(const std::string& folder, const QString& pattern) {
    // Folders are listed too, since a whole folder may be set aside. QDir sorts by name by
    // default, and the exact list comparisons below rely on that order.
    return QDir(QString::fromStdString(folder))
        .entryList({pattern}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// Lines for bob, one a minute, ending at noon.
std::vector<HistoryLine> Conversation(int count, std::int64_t spacingMs = kMinute) {
    std::vector<HistoryLine> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(Received("bob@localhost", "line " + std::to_string(i),
                                 kNoon - (count - 1 - i) * spacingMs));
    }
    return lines;
}

// A history as another program (or an older copy of this one) might have left it.
void MakeForeignSqlite(const std::string& path) {
    {
        // The inner block ends the life of the query and the connection before removeDatabase,
        // which complains of a connection still in use as long as either exists.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        db.setDatabaseName(QString::fromStdString(path));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("CREATE TABLE notes(text TEXT)"));
        QVERIFY(query.exec("INSERT INTO notes VALUES('someone else''s')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
}

bool IsRoot() {
    return ::geteuid() == 0;
}

}  // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT

  private slots:
    void linesComeBackWithAllTheyCarriedAfterReopening() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        QVERIFY(store.IsOpen());
        HistoryLine delayed =
            Received("bob@localhost", "sent while you were away", kNoon - 5 * kMinute);
        // Sent and arrival times differ by five minutes, so a store that mixed them up would fail
        // the checks after reopening.
        delayed.arrivedMs = kNoon;
        delayed.stanzaId = "m1";
        delayed.archiveId = "A1";
        HistoryLine mine = Sent("bob@localhost", "and my answer", kNoon + kMinute);
        mine.stanzaId = "p1";
        QCOMPARE(store.Add(delayed), HistoryStore::Added::New);
        QCOMPARE(store.Add(mine), HistoryStore::Added::New);
        QCOMPARE(store.Add(Received("carol@localhost", "hello", kNoon)), HistoryStore::Added::New);
        // Marks the stored row, not the local copy, so finding it delivered after reopening shows
        // that the mark itself was written to disk.
        QVERIFY(store.MarkDelivered("bob@localhost", "p1"));
        h.close();

        HistoryStore& again = h.open();
        const std::vector<HistoryLine> lines =
            again.LastLines("bob@localhost", kNoon + 2 * kMinute).lines;
        QCOMPARE(lines.size(), std::size_t(2));
        const HistoryLine& first = lines[0];
        QCOMPARE(first.buddy, std::string("bob@localhost"));
        QCOMPARE(first.from, std::string("bob@localhost/home"));
        QCOMPARE(first.body, delayed.body);
        QVERIFY(!first.outgoing);
        QCOMPARE(first.sentMs, kNoon - 5 * kMinute);
        QCOMPARE(first.arrivedMs, kNoon);
        QCOMPARE(first.stanzaId, std::string("m1"));
        QCOMPARE(first.archiveId, std::string("A1"));
        QVERIFY(!first.archived);
        const HistoryLine& second = lines[1];
        QVERIFY(second.outgoing);
        QVERIFY(second.delivered);
        QCOMPARE(second.from, mine.from);
        QCOMPARE(second.stanzaId, std::string("p1"));
        QVERIFY(second.archiveId.empty());
        // Ids grow in the order of adding, and the delayed line was added first.
        QVERIFY(second.id > first.id);
        QCOMPARE(again.Buddies(), (std::vector<std::string>{"bob@localhost", "carol@localhost"}));
        // Opening, closing and opening again must all pass without a problem being told.
        QCOMPARE(h.told(), QString());
    }

    // An offline message arrives after a live one but was sent before it; lines sent in the
    // same millisecond keep the order they came in.
    void linesAreOrderedBySentTimeThenArrival() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        // Added out of sent order on purpose: 12:00, 11:50, 12:00, 12:01. The two noon lines tie,
        // so only the order of adding can place "same moment" after "live".
        store.Add(Received("bob@localhost", "live", kNoon));
        store.Add(Received("bob@localhost", "delayed", kNoon - 10 * kMinute));
        store.Add(Received("bob@localhost", "same moment", kNoon));
        store.Add(Sent("bob@localhost", "answer", kNoon + kMinute));
        const QStringList expected{"delayed", "live", "same moment", "answer"};
        QCOMPARE(Bodies(store.LastLines("bob@localhost", kNoon + kMinute).lines), expected);
        QCOMPARE(Bodies(Whole(store, "bob@localhost")), expected);
        const std::vector<HistoryLine> all = Whole(store, "bob@localhost");
        // A position leaves out its own line: before the last one there are three, after the first
        // one there are three. Asking for 10 gives what exists.
        QCOMPARE(Bodies(store.LinesBefore("bob@localhost", PositionOf(all[3]), 10).lines),
                 expected.mid(0, 3));
        QCOMPARE(Bodies(store.LinesAfter("bob@localhost", PositionOf(all[0]), 10)),
                 expected.mid(1));
    }

    void aWindowOpensWithFiftyLinesOrTheLastDay_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("spacing");
        QTest::addColumn<HistoryStore::Recent>("recent");
        QTest::addColumn<int>("shown");
        const HistoryStore::Recent normal;
        QTest::newRow("a quiet week: the last fifty")
            << 170 << qint64(60 * kMinute) << normal << 50;
        // 200 lines five minutes apart span 995 minutes, less than a day, so the day gives more
        // than fifty and wins.
        QTest::newRow("a busy day: all of it") << 200 << qint64(5 * kMinute) << normal << 200;
        // The oldest line is 270 days back and still shown: the fifty are counted without regard
        // to age.
        QTest::newRow("fewer than fifty, long ago") << 10 << qint64(30 * kDay) << normal << 10;
        HistoryStore::Recent bounded;
        bounded.most = 120;
        QTest::newRow("a busy day, but never more than the most")
            << 200 << qint64(kMinute) << bounded << 120;
    }

    void aWindowOpensWithFiftyLinesOrTheLastDay() {
        QFETCH(int, count);
        QFETCH(qint64, spacing);
        QFETCH(HistoryStore::Recent, recent);
        QFETCH(int, shown);
        HistoryFixture h;
        HistoryStore& store = h.open();
        store.AddAll(Conversation(count, spacing));
        // Another buddy's line at the very time of bob's newest: a query that forgot the buddy
        // would show it in the page.
        store.Add(Received("carol@localhost", "not bob's", kNoon));
        const HistoryPage page = store.LastLines("bob@localhost", kNoon + kMinute, recent);
        QCOMPARE(Bodies(page.lines), Numbered(count - shown, count));
        QVERIFY(!page.gap);
    }

    void pagingWalksTheWholeConversationBothWays() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        std::vector<HistoryLine> lines = Conversation(230);
        // Puts 33 of carol's lines at the same times as some of bob's. Pages and positions must
        // count bob's lines alone, or a page of 40 would come up short or hold her text.
        for (int i = 0; i < 230; i += 7) {
            lines.push_back(Received("carol@localhost", "carol's", kNoon - i * kMinute));
        }
        store.AddAll(lines);

        std::vector<HistoryLine> seen = store.LastLines("bob@localhost", kNoon + kDay).lines;
        QCOMPARE(seen.size(), std::size_t(50));
        // Starting from 50 lines, pages of 40 bring the total to 90, 130, 170 and 210, the next 20
        // make 230, and an empty page ends the walk.
        while (true) {
            const HistoryPage older =
                store.LinesBefore("bob@localhost", PositionOf(seen.front()), 40);
            QVERIFY(!older.gap);
            if (older.lines.empty()) {
                break;
            }
            // A short page is accepted only when it reaches the oldest line; anywhere else it
            // would mean lines were skipped.
            QVERIFY(older.lines.size() == 40 || seen.size() + older.lines.size() == 230);
            // Each page comes oldest first, so it goes in front as a whole, and the new front is
            // the position for the next step back.
            seen.insert(seen.begin(), older.lines.begin(), older.lines.end());
        }
        QCOMPARE(Bodies(seen), Numbered(0, 230));

        // The way down starts with the oldest line alone. Pages of 60 make 61, 121 and 181, then
        // 49 complete the 230. A line lost or repeated at a page border would show in the
        // comparison.
        std::vector<HistoryLine> down{seen.front()};
        for (std::vector<HistoryLine> newer;
             !(newer = store.LinesAfter("bob@localhost", PositionOf(down.back()), 60)).empty();) {
            down.insert(down.end(), newer.begin(), newer.end());
        }
        QCOMPARE(Bodies(down), Numbered(0, 230));

        QCOMPARE(Bodies(store.LinesAround("bob@localhost", PositionOf(seen[100]), 3)),
                 Numbered(97, 104));
        QCOMPARE(Bodies(store.LinesAround("bob@localhost", PositionOf(seen[1]), 3)),
                 Numbered(0, 5));
    }

    void theSameLineMetTwiceIsKeptOnce_data() {
        QTest::addColumn<HistoryLine>("first");
        QTest::addColumn<HistoryLine>("second");
        QTest::addColumn<HistoryStore::Added>("added");
        QTest::addColumn<QString>("archiveId");  // of the first line as held afterwards
        const auto line = [](bool outgoing, const char* body, std::int64_t sent,
                             const char* stanzaId, const char* archiveId, bool archived) {
            HistoryLine l = outgoing ? Sent("bob@localhost", body, sent)
                                     : Received("bob@localhost", body, sent);
            l.stanzaId = stanzaId;
            l.archiveId = archiveId;
            l.archived = archived;
            return l;
        };
        const auto Held = HistoryStore::Added::AlreadyHeld;
        const auto New = HistoryStore::Added::New;
        const std::int64_t t = kNoon;
        // The archive id is the only id the two have in common; the clocks differ by two seconds.
        QTest::newRow("live, then the archive: by archive id")
            << line(false, "hi", t, "m1", "A1", false)
            << line(false, "hi", t + 2000, "", "A1", true) << Held << "A1";
        // The line sent here has no archive id of its own. It is recognised by its stanza id and
        // takes A2 from the archive's record.
        QTest::newRow("sent here, then the archive: by stanza id")
            << line(true, "hi", t, "p1", "", false) << line(true, "hi", t + 3000, "p1", "A2", true)
            << Held << "A2";
        QTest::newRow("a carbon, then the archive")
            << line(true, "hi", t, "c1", "A3", false) << line(true, "hi", t, "c1", "A3", true)
            << Held << "A3";
        QTest::newRow("the archive, then live")
            << line(false, "hi", t, "m4", "A4", true) << line(false, "hi", t + 500, "m4", "", false)
            << Held << "A4";
        // With no id to compare, the same text and direction a minute apart are enough for an
        // archive record to match a live line, which then gains its archive id.
        QTest::newRow("no ids, clocks a minute apart")
            << line(false, "hi", t, "", "", false)
            << line(false, "hi", t + kMinute, "m5", "A5", true) << Held << "A5";
        // Two hours are too far apart for a match on text alone, so the first line stays without
        // an archive id.
        QTest::newRow("no ids, hours apart")
            << line(false, "hi", t, "", "", false)
            << line(false, "hi", t + 120 * kMinute, "m6", "A6", true) << New << "";
        // An equal stanza id is not enough by itself: the text has to agree as well.
        QTest::newRow("the same id with other text")
            << line(false, "hi", t, "m7", "", false)
            << line(false, "bye", t + 1000, "m7", "", false) << New << "";
        // Ids may be used again by a client that counts from the start each run, so even the same
        // id and text make a new line after three days.
        QTest::newRow("the same id and text days apart")
            << line(false, "hi", t, "m8", "", false)
            << line(false, "hi", t + 3 * kDay, "m8", "", false) << New << "";
        // Two different archive ids mean two messages, however alike the text and close the times.
        QTest::newRow("two archive records alike")
            << line(false, "ok", t, "", "A9", true) << line(false, "ok", t + 1000, "", "A10", true)
            << New << "A9";
        // Somebody may well say "ok" twice within a second. The loose match on text is for a live
        // line against an archive record, not for two live lines.
        QTest::newRow("two live lines alike")
            << line(false, "ok", t, "", "", false) << line(false, "ok", t + 1000, "", "", false)
            << New << "";
        // Each side picks its own stanza ids, so an equal one in the other direction says nothing
        // about the message.
        QTest::newRow("the same id the other way")
            << line(false, "ok", t, "m11", "", false)
            << line(true, "ok", t + 1000, "m11", "", false) << New << "";
        // Both lines have a stanza id and the two disagree, which outweighs the same text one
        // second apart.
        QTest::newRow("stanza ids that differ")
            << line(false, "ok", t, "m12", "", false)
            << line(false, "ok", t + 1000, "m13", "A12", true) << New << "";
    }

    void theSameLineMetTwiceIsKeptOnce() {
        QFETCH(HistoryLine, first);
        QFETCH(HistoryLine, second);
        QFETCH(HistoryStore::Added, added);
        QFETCH(QString, archiveId);
        HistoryFixture h;
        HistoryStore& store = h.open();
        HistoryLine stored;
        // Add fills in the line as the store holds it. When the second line is already held, that
        // must be this first row, so its id is noted for comparison.
        QCOMPARE(store.Add(first, &stored), HistoryStore::Added::New);
        const std::int64_t firstId = stored.id;
        QCOMPARE(store.Add(second, &stored), added);
        const std::vector<HistoryLine> lines = Whole(store, "bob@localhost");
        QCOMPARE(lines.size(), std::size_t(added == HistoryStore::Added::New ? 2 : 1));
        // No row gives the second line an earlier time than the first, so the front of the
        // conversation is the first line in each case.
        QCOMPARE(QString::fromStdString(lines.front().archiveId), archiveId);
        if (added == HistoryStore::Added::AlreadyHeld) {
            QCOMPARE(stored.id, firstId);
            // A match may fill in the archive id but leaves this flag as it was: a line first met
            // live stays unarchived.
            QCOMPARE(stored.archived, first.archived);
        }
    }

    // One line seen here, two alike in the archive: one of them is that line, the other not.
    void eachLineHeldMatchesOneArchiveRecordOnly() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        store.Add(Sent("bob@localhost", "ok", kNoon));
        // The copy is taken before the ids are set, so the two records differ only in archive id
        // and in time: 1 and 31 seconds after the line sent here.
        HistoryLine one = Sent("bob@localhost", "ok", kNoon + 1000), two = one;
        one.archiveId = "A1";
        two.archiveId = "A2";
        two.sentMs += 30000;
        one.archived = two.archived = true;
        // The first record takes the held line and gives it A1. The second has the same text only
        // 31 seconds away, but that line now belongs to another record, so it is added.
        QCOMPARE(store.AddAll({one, two}),
                 (std::vector<HistoryStore::Added>{HistoryStore::Added::AlreadyHeld,
                                                   HistoryStore::Added::New}));
        // Given again, both are found by their archive ids and the count stays at two.
        QCOMPARE(store.AddAll({one, two}),
                 (std::vector<HistoryStore::Added>{HistoryStore::Added::AlreadyHeld,
                                                   HistoryStore::Added::AlreadyHeld}));
        QCOMPARE(Whole(store, "bob@localhost").size(), std::size_t(2));
    }

    void receiptsMarkTheNewestSentLineWithTheirId() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        HistoryLine received = Received("bob@localhost", "yours?", kNoon);
        received.stanzaId = "m1";
        // Three days between them keep these two from being taken for one line, although text and
        // stanza id are equal.
        HistoryLine older = Sent("bob@localhost", "hello", kNoon - 3 * kDay), newer = older;
        older.stanzaId = newer.stanzaId = "p1";  // a client that counts its ids from 1 each run
        newer.sentMs = kNoon;
        store.AddAll({received, older, newer});
        // A receipt is for a line sent to that buddy: the id of a received line, the right id
        // under another buddy and an empty id all mark nothing.
        QVERIFY(!store.MarkDelivered("bob@localhost", "m1"));
        QVERIFY(!store.MarkDelivered("carol@localhost", "p1"));
        QVERIFY(!store.MarkDelivered("bob@localhost", ""));
        QVERIFY(store.MarkDelivered("bob@localhost", "p1"));
        std::vector<bool> delivered;
        for (const HistoryLine& line : Whole(store, "bob@localhost")) {
            delivered.push_back(line.delivered);
        }
        // Oldest first, these are the older "hello", "yours?" and the newer "hello". The last two
        // are both at noon and stand in the order of adding. Only the newest line with the id p1
        // is marked.
        QCOMPARE(delivered, (std::vector<bool>{false, false, true}));
    }

    void onlyLinesAreKept() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        HistoryLine noBuddy = Received("", "from nowhere", kNoon);
        // The results stand in the order of the input, one for each line. A line without text or
        // without a buddy is refused by itself and does not stop the batch: "two" after them is
        // still kept.
        const std::vector<HistoryStore::Added> added = store.AddAll(
            {Received("bob@localhost", "one", kNoon), Received("bob@localhost", "", kNoon), noBuddy,
             Received("bob@localhost", "two", kNoon)});
        using A = HistoryStore::Added;
        QCOMPARE(added, (std::vector<A>{A::New, A::NotKept, A::NotKept, A::New}));
        QCOMPARE(Bodies(Whole(store, "bob@localhost")), (QStringList{"one", "two"}));
        QCOMPARE(store.Buddies(), std::vector<std::string>{"bob@localhost"});
    }

    void searchFindsTextInAnyLetterCase() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        store.AddAll({Received("bob@localhost", "Привет, Rex", kNoon - 5 * kMinute),
                      Received("bob@localhost", "ÄPFEL und Birnen", kNoon - 4 * kMinute),
                      Received("carol@localhost", "äpfel for carol", kNoon - 3 * kMinute),
                      Sent("bob@localhost", "100% sure", kNoon - 2 * kMinute),
                      Sent("bob@localhost", "100 ways", kNoon - kMinute),
                      Received("carol@localhost", "nothing here", kNoon)});
        // Cyrillic and umlauts are searched in the other letter case because SQLite by itself
        // folds only ASCII letters, so such a search needs more than a plain LIKE.
        QCOMPARE(Bodies(store.Search("ПРИВЕТ", "bob@localhost", 10)), QStringList{"Привет, Rex"});
        QCOMPARE(Bodies(store.Search("äpfel", "", 10)),
                 (QStringList{"ÄPFEL und Birnen", "äpfel for carol"}));
        QCOMPARE(Bodies(store.Search("Äpfel", "carol@localhost", 10)),
                 QStringList{"äpfel for carol"});
        // In a LIKE pattern the percent sign and the underscore are wildcards. Here they must
        // count as plain characters: "100%" must not find "100 ways", and "_" occurs in none of
        // the texts.
        QCOMPARE(Bodies(store.Search("100%", "bob@localhost", 10)), QStringList{"100% sure"});
        QCOMPARE(Bodies(store.Search("_", "", 10)), QStringList{});
        // An empty search finds nothing, not everything.
        QVERIFY(store.Search("", "", 10).empty());

        // The newest first, and the next page before it; each result opens a window there.
        const std::vector<HistoryLine> newest = store.Search("e", "", 2);
        // Five of the six lines hold an "e"; "100 ways" does not. The limit of 2 takes the newest
        // two but lists them oldest first, so front() is the position for the page before.
        QCOMPARE(Bodies(newest), (QStringList{"100% sure", "nothing here"}));
        const std::vector<HistoryLine> next = store.Search("e", "", 2, PositionOf(newest.front()));
        QCOMPARE(Bodies(next), (QStringList{"ÄPFEL und Birnen", "äpfel for carol"}));
        // And back towards the newest, the oldest first.
        QCOMPARE(Bodies(store.SearchAfter("e", "", 2, PositionOf(next.front()))),
                 (QStringList{"äpfel for carol", "100% sure"}));
        // Carol's line lies between the two but is left out by the buddy, and the limit of 5 is
        // not filled.
        QCOMPARE(Bodies(store.SearchAfter("e", "bob@localhost", 5, PositionOf(next.front()))),
                 QStringList{"100% sure"});
        // The window uses the buddy of the result itself, since a search over all buddies mixes
        // them. Its neighbours are bob's, and carol's line in between is passed over.
        QCOMPARE(Bodies(store.LinesAround(next.front().buddy, PositionOf(next.front()), 1)),
                 (QStringList{"Привет, Rex", "ÄPFEL und Birnen", "100% sure"}));
    }

    void deletedConversationsLeaveNoTextOnDisk() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        std::vector<HistoryLine> lines;
        for (int i = 0; i < 300; ++i) {
            lines.push_back(
                Received("bob@localhost", "Zebrafish secret " + std::to_string(i), kNoon + i));
            lines.push_back(
                Received("carol@localhost", "carol keeps " + std::to_string(i), kNoon + i));
        }
        // The last line is one of carol's and the only one with an archive id, so it is what
        // NewestArchived must still give once everything is deleted.
        lines.back().archiveId = "A1";
        store.AddAll(lines);
        // Reads the raw bytes of the database and the files that go with it, not the rows: SQLite
        // may leave deleted text in free pages or in its log, where no query would show it.
        const auto onDisk = [&](const QByteArray& text) {
            bool found = false;
            for (const std::string& file : HistoryFiles::FilesOf(h.database())) {
                found = found || Read(file).contains(text);
            }
            return found;
        };
        // The lines were written with a capital Z, so finding the small letters shows that a
        // lowered copy of the text is on disk too. It also proves that the search of the bytes can
        // find text at all before its absence is checked.
        QVERIFY(onDisk("zebrafish secret"));

        QVERIFY(store.DeleteConversation("bob@localhost"));
        // Both spellings must be gone, the text as written and the lowered copy.
        QVERIFY(!onDisk("Zebrafish secret"));
        QVERIFY(!onDisk("zebrafish secret"));
        QCOMPARE(Whole(store, "carol@localhost").size(), std::size_t(300));
        QCOMPARE(store.Buddies(), std::vector<std::string>{"carol@localhost"});

        QVERIFY(store.DeleteAll());
        QVERIFY(!onDisk("carol keeps"));
        h.close();
        HistoryStore& again = h.open();
        QVERIFY(again.Buddies().empty());
        // What the archive holds of them is not fetched again at the next login.
        QCOMPARE(again.NewestArchived()->archiveId, std::string("A1"));
        h.close();
        // The store is closed before its files are removed, and then nothing at all may be left in
        // the folder.
        QVERIFY(HistoryStore::RemoveFiles(HistoryFixture::kAccount, h.folder()));
        QVERIFY(Matching(h.folder(), "*").isEmpty());
    }

    // A deleted conversation stays deleted when the server's archive gives its lines again
    // (the next catch-up looks back before the newest line held); what the buddy sends
    // afterwards, and a delayed line met live, are kept. A history of the schema before the
    // mark existed is brought up to date, not set aside.
    void theArchiveDoesNotBringDeletedLinesBack() {
        HistoryFixture h;
        HistoryStore& store = h.open();
        // Takes the line by value, so the caller's line stays as it was and only the returned copy
        // counts as an archive record.
        const auto archived = [](HistoryLine line, const std::string& id) {
            line.archived = true;
            line.archiveId = id;
            return line;
        };
        std::vector<HistoryLine> lines;
        // The order matters below: index 0 is bob's "before", 1 the answer to him, 2 carol's
        // "before" and 3 the answer to her. The answers have no archive id yet.
        for (const char* buddy : {"bob@localhost", "carol@localhost"}) {
            lines.push_back(archived(Received(buddy, "before", kNoon), std::string(buddy) + "-1"));
            lines.push_back(Sent(buddy, "my answer", kNoon + kMinute));
        }
        store.AddAll(lines);
        h.close();
        {
            // Made by the program before deleted conversations were marked.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
            db.setDatabaseName(QString::fromStdString(h.folder() + "me@localhost.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Without this table and with the version set back to 1, the file looks like one of
            // the earlier schema. The next open has to bring it up to date without telling a
            // problem.
            QVERIFY(query.exec("DROP TABLE forgotten"));
            QVERIFY(query.exec("PRAGMA user_version=1"));
            db.close();
        }
        QSqlDatabase::removeDatabase("older");
        HistoryStore& older = h.open();
        QVERIFY2(h.problems.empty(), qPrintable(h.told()));
        QCOMPARE(older.Buddies().size(), std::size_t(2));

        QVERIFY(older.DeleteConversation("bob@localhost"));
        // The deletion happens at the real time of the test run, and noon of the fixture is long
        // past by then. A minute ahead of the clock therefore counts as sent after the deletion.
        const std::int64_t later = QDateTime::currentMSecsSinceEpoch() + kMinute;
        using A = HistoryStore::Added;
        const std::vector<HistoryLine> again{
            archived(lines[0], "bob@localhost-1"), archived(lines[1], "bob@localhost-2"),
            archived(lines[2], "carol@localhost-1"),
            archived(Received("bob@localhost", "after", later), "bob@localhost-3"),
            Received("bob@localhost", "delayed, met live", kNoon + 2 * kMinute)};
        // Bob's two archive records are from before the deletion and are refused. Carol's is found
        // by its archive id, as she was not deleted. "after" is late enough, and the last line is
        // old but not from the archive, so the deletion does not hold it back.
        QCOMPARE(older.AddAll(again),
                 (std::vector<A>{A::NotKept, A::NotKept, A::AlreadyHeld, A::New, A::New}));
        QCOMPARE(Bodies(Whole(older, "bob@localhost")),
                 (QStringList{"delayed, met live", "after"}));
        // The catch-up stops at the archive's newest line, kept or not.
        QCOMPARE(older.NewestArchived()->archiveId, std::string("bob@localhost-3"));

        QVERIFY(older.DeleteAll());
        h.close();
        HistoryStore& reopened = h.open();
        // The second of these is bob's "after", dated ahead of the clock when everything was
        // deleted. It must be refused as well, so the present time alone can't be the bound of
        // what is forgotten.
        QCOMPARE(reopened.AddAll({again[2], again[3]}), (std::vector<A>{A::NotKept, A::NotKept}));
        QVERIFY(reopened.Buddies().empty());
        // A record one minute later than the newest line deleted is kept again.
        QCOMPARE(reopened.Add(archived(Received("carol@localhost", "new", later + kMinute), "c2")),
                 A::New);
    }

    // Forgetting an account: its database is found by the server it is on, and removing it
    // takes the copies set aside with it, and nothing of another account.
    void anAccountsFilesAreFoundAndRemovedWhole() {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        // Four files are ann's: the database, its log and two copies set aside, one of them only a
        // log. The rest are near misses: a longer server name, another server, a name without a
        // user, and a text file that begins with her address.
        for (const char* name :
             {"ann@example.org.sqlite", "ann@example.org.sqlite-wal",
              "ann@example.org.damaged-20240305-120000.sqlite",
              "ann@example.org.foreign-20240305-120000-2.sqlite-wal", "bob@example.org.sqlite",
              "carol@example.org.uk.sqlite", "dan@other.example.sqlite", "example.org.sqlite",
              "ann@example.org.notes.txt"}) {
            Write(folder + name, "x");
        }
        // The server is given in mixed case while the file names are in small letters. Ann must
        // come once despite her four files, and "example.org.uk" must not pass for "example.org".
        // Sorting makes the comparison independent of the order returned.
        std::vector<std::string> accounts = HistoryFiles::AccountsOn(folder, "Example.ORG");
        std::sort(accounts.begin(), accounts.end());
        QCOMPARE(accounts, (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
        // A folder that doesn't exist simply holds no accounts.
        QVERIFY(HistoryFiles::AccountsOn(folder + "missing/", "example.org").empty());

        // The address is in mixed case here too. Her four files go; the notes stay, because
        // sharing the beginning of the name is not enough.
        QVERIFY(HistoryStore::RemoveFiles("Ann@example.org", folder));
        QCOMPARE(Matching(folder, "*"),
                 (QStringList{"ann@example.org.notes.txt", "bob@example.org.sqlite",
                              "carol@example.org.uk.sqlite", "dan@other.example.sqlite",
                              "example.org.sqlite"}));
    }

    void historiesLiveInTheUsersOwnDataFolder() {
        const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
        // qgetenv gives an empty array for an unset variable and for an empty one, so whether it
        // was set is remembered separately to put back the same state.
        const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        QCOMPARE(HistoryFiles::DefaultFolder(),
                 (dir.path() + "/data/kennelco-pawpalio/history/").toStdString());
        // With this variable unset the folder has to come from HOME, under .local/share.
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", dir.path().toUtf8());
        const std::string folder = HistoryFiles::DefaultFolder();
        QCOMPARE(folder, (dir.path() + "/.local/share/kennelco-pawpalio/history/").toStdString());
        // The folder is already held as a full path, so the environment can be put back before the
        // store is opened there.
        qputenv("HOME", home);
        if (hadData) {
            qputenv("XDG_DATA_HOME", data);
        }

        // Missing folders are made for the user alone, and so is the database.
        HistoryStore store;
        QVERIFY(store.Open("Bob@LocalHost", folder));
        // The address was given in mixed case and the file name is in small letters, so two
        // spellings of one account lead to one history.
        QCOMPARE(store.DatabasePath(), folder + "bob@localhost.sqlite");
        for (const char* made : {"/.local", "/.local/share", "/.local/share/kennelco-pawpalio",
                                 "/.local/share/kennelco-pawpalio/history"}) {
            // Holds for each folder made on the way, not just the last one. Folders made with the
            // usual umask would be readable by others.
            QCOMPARE(Mode(dir.path().toStdString() + made), 0700);
        }
        QCOMPARE(Mode(store.DatabasePath()), 0600);
        // No address leaves the folder.
        const std::string odd = HistoryFiles::DatabaseFor("/h/", "../../x@y/../z");
        // The last slash must be the one that ends "/h/", at index 2, so none from the address got
        // into the file name. The length shows that more than an empty or very short name is left
        // after those three characters.
        QVERIFY2(odd.rfind('/') == 2 && odd.size() > 10, odd.c_str());
    }

    void aDamagedDatabaseIsSetAsideAndANewOneStarted_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("foundByWriting");
        QTest::newRow("not a database") << "garbage" << false;
        QTest::newRow("another program's database") << "other" << false;
        QTest::newRow("pages overwritten, found by a read") << "pages" << false;
        QTest::newRow("pages overwritten, found by a write") << "pages" << true;
    }

    void aDamagedDatabaseIsSetAsideAndANewOneStarted() {
        QFETCH(QString, damage);
        QFETCH(bool, foundByWriting);
        HistoryFixture h;
        const std::string path = HistoryFiles::DatabaseFor(h.folder(), HistoryFixture::kAccount);
        if (damage == "garbage") {
            // No store has been opened yet, so the folder has to be made before a file can be put
            // into it.
            QVERIFY(HistoryFiles::MakeFolder(h.folder()));
            Write(path, QByteArray("this is no database. ").repeated(400));
        } else if (damage == "other") {
            QVERIFY(HistoryFiles::MakeFolder(h.folder()));
            MakeForeignSqlite(path);
        } else {
            h.open().AddAll(Conversation(500));
            h.close();
            QByteArray bytes = Read(path);
            // Makes sure the 500 lines filled several pages, so that there is enough past the
            // first 4096 bytes to spoil.
            QVERIFY(bytes.size() > 8 * 4096);
            // Keeps the first 4096 bytes, which begin with SQLite's file header, and overwrites
            // the rest without changing the length. The file still begins like a database, which
            // leaves the damage for a later read or write to meet.
            bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, 'Z'));
            Write(path, bytes);
        }
        // Taken just before opening: the copy set aside must equal this byte for byte.
        const QByteArray before = Read(path);

        HistoryStore& store = h.open();
        HistoryLine line = Received("bob@localhost", "after the damage", kNoon + kDay);
        // Decides which call meets the spoiled pages first. In this branch it is Add, which has to
        // start the new database and still keep the line it was given. In the other the reads come
        // first, and their results are not checked.
        if (foundByWriting) {
            QCOMPARE(store.Add(line), HistoryStore::Added::New);
        } else {
            store.LastLines("bob@localhost", kNoon);
            store.ForEachLine("bob@localhost", [](const HistoryLine&) { return true; });
            QCOMPARE(store.Add(line), HistoryStore::Added::New);
        }
        QVERIFY(store.IsOpen());
        QCOMPARE(Bodies(store.LastLines("bob@localhost", kNoon + kDay).lines),
                 QStringList{"after the damage"});

        const QStringList aside = Matching(h.folder(), "me@localhost.damaged-*.sqlite");
        // Several calls follow the damage, but there must be one copy and one problem told, not
        // one for each call.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(Read(h.folder() + aside.front().toStdString()), before);
        QCOMPARE(h.problems.size(), std::size_t(1));
        const QString told = QString::fromStdString(h.problems.front());
        QVERIFY2(told.contains(QString::fromStdString(path)) && told.contains(aside.front()) &&
                     told.contains("could not be read") && told.contains("a new one was started"),
                 qPrintable(told));
    }

    void aForeignDatabaseIsSetAside_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("because");
        QTest::addColumn<bool>("needsRoot");
        QTest::newRow("the file is writable by others") << "file 0666"
                                                        << "others can change it" << false;
        QTest::newRow("the folder is writable by others") << "folder 0777"
                                                          << "others can change it" << false;
        QTest::newRow("the file is a link") << "link"
                                            << "it is a link" << false;
        QTest::newRow("the file belongs to another user") << "file owner"
                                                          << "it belongs to another user" << true;
        QTest::newRow("its log belongs to another user") << "log owner"
                                                         << "it belongs to another user" << true;
    }

    void aForeignDatabaseIsSetAside() {
        QFETCH(QString, setup);
        QFETCH(QString, because);
        QFETCH(bool, needsRoot);
        // Only root may give a file to another user, so without it these two rows are skipped, not
        // failed.
        if (needsRoot && !IsRoot()) {
            QSKIP("Giving a file to another user takes root.");
        }
        HistoryFixture h;
        // The database is sound in itself. Only what is done to its file or folder below may lead
        // to its being refused, and then this line must not show up.
        h.open().Add(Received("bob@localhost", "planted by someone else", kNoon));
        const std::string path = h.database();
        h.close();
        // Without the slash at the end the folder itself can be named, and adding to the name
        // gives a path beside it: "history-elsewhere.sqlite" lands next to the folder, not in it.
        const std::string folder = h.folder().substr(0, h.folder().size() - 1);
        if (setup == "file 0666") {
            QCOMPARE(::chmod(path.c_str(), 0666), 0);
        } else if (setup == "folder 0777") {
            QCOMPARE(::chmod(folder.c_str(), 0777), 0);
        } else if (setup == "link") {
            const std::string elsewhere = folder + "-elsewhere.sqlite";
            // The same good database stays reachable through the link, so the link alone must be
            // the reason for setting it aside.
            QCOMPARE(std::rename(path.c_str(), elsewhere.c_str()), 0);
            QCOMPARE(::symlink(elsewhere.c_str(), path.c_str()), 0);
        } else if (setup == "file owner") {
            // This row runs as root, so any other user id makes the file a stranger's.
            QCOMPARE(::chown(path.c_str(), 65534, 65534), 0);
        } else {
            // Only the log changes hands and the database stays the user's own: the files beside
            // it have to be looked at as well.
            Write(path + "-wal", "");
            QCOMPARE(::chown((path + "-wal").c_str(), 65534, 65534), 0);
        }

        HistoryStore& store = h.open();
        QVERIFY(store.IsOpen());
        // The planted line must not be read, while a new line is kept as usual.
        QVERIFY(store.LastLines("bob@localhost", kNoon).lines.empty());
        QCOMPARE(store.Add(Received("bob@localhost", "mine", kNoon)), HistoryStore::Added::New);
        QCOMPARE(h.problems.size(), std::size_t(1));
        const QString told = QString::fromStdString(h.problems.front());
        QVERIFY2(told.contains("set aside") && told.contains(because), qPrintable(told));
        // Others could put files into such a folder at will, so it is moved aside whole. The copy
        // is therefore looked for in the parent, and a new private folder must stand in its place.
        // In the other cases just the database is moved within the folder.
        if (setup == "folder 0777") {
            const QStringList aside =
                Matching(QFileInfo(QString::fromStdString(folder)).path().toStdString(),
                         "history.foreign-*");
            QCOMPARE(aside.size(), 1);
            QVERIFY(told.contains(aside.front()));
            QCOMPARE(Mode(folder), 0700);
        } else {
            QCOMPARE(Matching(h.folder(), "me@localhost.foreign-*.sqlite").size(), 1);
        }
    }

    void withoutAFolderTheChatGoesOnWithoutAHistory() {
        QTemporaryDir dir;
        // A plain file where a folder is needed stops even root from making the folder, which
        // missing permissions would not.
        Write(dir.filePath("file").toStdString(), "a file, not a folder");
        std::vector<std::string> problems;
        HistoryStore store([&](const std::string& text) { problems.push_back(text); });
        QVERIFY(!store.Open(HistoryFixture::kAccount, dir.filePath("file/history/").toStdString()));
        QVERIFY(!store.IsOpen());
        QCOMPARE(problems.size(), std::size_t(1));
        const QString told = QString::fromStdString(problems.front());
        QVERIFY2(told.contains("No conversation history is kept"), qPrintable(told));
        // From here on each call must give its empty or refusing answer without an open database,
        // so that callers need not ask IsOpen first.
        QCOMPARE(store.Add(Received("bob@localhost", "hi", kNoon)), HistoryStore::Added::NotKept);
        QVERIFY(!store.MarkDelivered("bob@localhost", "p1"));
        QVERIFY(store.LastLines("bob@localhost", kNoon).lines.empty());
        QVERIFY(store.LinesBefore("bob@localhost", {kNoon, 1}, 10).lines.empty());
        QVERIFY(store.Search("hi", "", 10).empty());
        QVERIFY(!store.ForEachLine("bob@localhost", [](const HistoryLine&) { return true; }));
        QVERIFY(!store.NewestArchived());
        // The failed opening was told once; none of the calls since may tell it again.
        QCOMPARE(problems.size(), std::size_t(1));
    }

    void aFullDiskIsToldOnceAndNothingStoredIsLost() {
        // A trial run that does nothing else: making a mount namespace takes rights that not every
        // machine grants.
        if (RunProgram("unshare", {"--mount", "true"}).exitCode != 0) {
            QSKIP("This machine gives no mount namespace for a small file system.");
        }
        QTemporaryDir dir;
        // Mounts a file system of one megabyte over the temporary folder in a mount namespace of
        // its own. Private propagation keeps the mount from the rest of the system. The "sh" after
        // the script becomes $0, so $1 is the folder and $2 the probe, and exec makes the probe's
        // exit code the one checked below.
        const ProgramRun run =
            RunProgram("unshare",
                       {"--mount", "--propagation", "private", "/bin/sh", "-c",
                        "mount -t tmpfs -o size=1m tmpfs \"$1\" && exec \"$2\" \"$1\"", "sh",
                        dir.path(), PAWPALIO_FULL_DISK_PROBE},
                       QProcessEnvironment::systemEnvironment(), 120000);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errText() + run.outText()));
        QMap<QString, QString> said;
        // The probe reports in lines such as "kept: 40". Cutting at the first colon and space
        // leaves any later ones in the value, and lines without a name are passed over.
        for (const QByteArray& line : run.outLines()) {
            const int colon = line.indexOf(": ");
            if (colon > 0) {
                said[QString::fromUtf8(line.left(colon))] = QString::fromUtf8(line.mid(colon + 2));
            }
        }
        const QString report = run.outText();
        // A missing or unreadable number turns into 0 here, so a probe that reported nothing fails
        // the next check.
        const int kept = said["kept"].toInt();
        QVERIFY2(kept > 10, qPrintable(report));
        QCOMPARE(said["refused"].toInt(), 25);
        // Told once, in words about the disk, while every later line failed too.
        QCOMPARE(said["told while full"].toInt(), 1);
        QVERIFY2(said["told"].contains("The disk is full"), qPrintable(report));
        // Reading must go on while writing fails, with each line kept so far still there.
        QCOMPARE(said["read while full"].toInt(), kept);
        QCOMPARE(said["after room"], QString("new"));
        // One more than was kept: the line that was stored after room had been made.
        QCOMPARE(said["reopened"].toInt(), kept + 1);
        QCOMPARE(said["told in all"].toInt(), 1);
    }
};

// Makes a main with a QCoreApplication, so no display is needed. The moc file is included after it
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "HistoryStoreTest.moc"
