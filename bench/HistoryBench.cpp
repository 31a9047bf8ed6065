// What the conversation history costs the thread that writes and reads it: a conversation of
// 100,000 lines written a line at a time, as a chat writes them (each write a transaction of
// its own), beside the floor of a bare SQLite insert of the same row in the same settings;
// a tick's burst of 1,000 lines; archive pages merged; opening the full history; and the
// queries a window makes (opening, scrolling up and down, a search, "Save as...").
//
//   bench_history [LINES] [FOLDER]     FOLDER: where the databases go (default: a temporary
//                                      folder; give one on the disk you care about)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "history/ArchiveCatchUp.h"
#include "history/HistoryStore.h"

namespace {

const std::string kBuddy = "bob@localhost";
// A fixed start instead of the clock, so each run writes the same rows.
constexpr std::int64_t kStart = 1700000000000;

HistoryLine Line(int i) {
    HistoryLine line;
    line.buddy = kBuddy;
    line.outgoing = i % 3 == 2;
    line.from = line.outgoing ? "me@localhost/pawpalio-ab12" : kBuddy + "/home";
    line.body = "line " + std::to_string(i) + " of a long talk, with a few words :-) in it";
    line.sentMs = line.arrivedMs = kStart + std::int64_t(i) * 20000;
    line.stanzaId = "m" + std::to_string(i);
    if (!line.outgoing) {
        line.archiveId = "A" + std::to_string(i);
    }
    return line;
}

struct Spread {
    double median = 0, p99 = 0, p999 = 0, max = 0, total = 0;
    int over1 = 0, over4 = 0;  // calls that took longer than 1 ms, 4 ms
};

// Sorts its own copy and picks values by index, rounding down: 1,000 values give index 500 for the
// median, 990 for p99 and 999 for p99.9. With 200 values p99.9 is already the maximum. An empty
// list returns zeros before anything is indexed.
Spread SpreadOf(std::vector<double> ms) {
    Spread s;
    if (ms.empty()) {
        return s;
    }
    for (double m : ms) {
        s.total += m;
        // The two counts overlap: a call of 5 ms is in both.
        s.over1 += m > 1 ? 1 : 0;
        s.over4 += m > 4 ? 1 : 0;
    }
    std::sort(ms.begin(), ms.end());
    s.median = ms[ms.size() / 2];
    s.p99 = ms[ms.size() * 99 / 100];
    s.p999 = ms[ms.size() * 999 / 1000];
    s.max = ms.back();
    return s;
}

void PrintSpread(const char* what, const Spread& s) {
    std::printf(
        "%-40s median %6.3f  p99 %6.3f  p99.9 %6.3f  max %7.3f  total %7.0f ms; > 1 ms: %d, "
        "> 4 ms: %d\n",
        what, s.median, s.p99, s.p999, s.max, s.total, s.over1, s.over4);
}

double Time(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The median of `runs` runs.
double Median(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        ms.push_back(Time(work));
    }
    return SpreadOf(ms).median;
}

// The floor: the same rows, in the same kind of table with the same indexes and the same
// settings, inserted with one prepared statement and no look-up first.
Spread BareInserts(const QString& path, int count) {
    std::vector<double> ms;
    {
        // The connection and its queries live in a block of their own, because removeDatabase
        // below needs them destroyed first; Qt otherwise warns that the connection is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "floor");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        // Run one by one, as the SQLite driver takes a single statement per exec. The indexes
        // exist before the first row, so each insert pays for their upkeep.
        for (const char* sql :
             {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
              "CREATE TABLE lines(id INTEGER PRIMARY KEY, buddy TEXT, outgoing INTEGER,"
              " sender TEXT, body TEXT, folded TEXT, sent INTEGER, arrived INTEGER,"
              " stanza_id TEXT, archive_id TEXT, delivered INTEGER, archived INTEGER, met INTEGER)",
              "CREATE INDEX a ON lines(buddy, sent, id)",
              "CREATE UNIQUE INDEX b ON lines(archive_id) WHERE archive_id IS NOT NULL",
              "CREATE INDEX c ON lines(buddy, stanza_id) WHERE stanza_id IS NOT NULL"}) {
            q.exec(sql);
        }
        QSqlQuery insert(db);
        // The NULL lets SQLite number the row, the nine placeholders run from buddy to archive_id,
        // and the constants fill delivered, archived and met.
        insert.prepare("INSERT INTO lines VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 1)");
        for (int i = 0; i < count; ++i) {
            // Built outside the timed part; the conversion to Qt strings, the insert and the
            // commit are inside it.
            const HistoryLine line = Line(i);
            ms.push_back(Time([&] {
                db.transaction();
                const QString body = QString::fromStdString(line.body);
                // Values bind by position, so their order must follow the columns. A line without
                // an archive id binds NULL, which keeps it out of the partial unique index; empty
                // strings would collide there from the second outgoing line on.
                for (const QVariant& v :
                     {QVariant(QString::fromStdString(line.buddy)), QVariant(line.outgoing),
                      QVariant(QString::fromStdString(line.from)), QVariant(body),
                      QVariant(body.toCaseFolded()), QVariant(qlonglong(line.sentMs)),
                      QVariant(qlonglong(line.arrivedMs)),
                      QVariant(QString::fromStdString(line.stanzaId)),
                      line.archiveId.empty() ? QVariant()
                                             : QVariant(QString::fromStdString(line.archiveId))}) {
                    insert.addBindValue(v);
                }
                insert.exec();
                db.commit();
            }));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("floor");
    return SpreadOf(ms);
}

// The archive's view of the same lines: each record has an archive id, also the outgoing ones, for
// which Line sets none. Record 5 goes from us to the buddy, record 4 the other way.
ArchivePage Page(int from, int count) {
    ArchivePage page;
    for (int i = from; i < from + count; ++i) {
        const HistoryLine line = Line(i);
        page.records.push_back({"A" + std::to_string(i), line.from,
                                line.outgoing ? kBuddy : "me@localhost", line.stanzaId, line.body,
                                line.sentMs});
    }
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir temp;
    // Ends in a slash because the paths below are made by appending to it.
    const std::string folder =
        argc > 2 ? std::string(argv[2]) + "/" : temp.path().toStdString() + "/";
    if (count < 2000) {
        std::fprintf(stderr, "usage: bench_history [LINES >= 2000] [FOLDER]\n");
        return 2;
    }
    // A folder given by the user may hold the files of an earlier run, whose lines would carry the
    // same ids as the ones written now.
    HistoryStore::RemoveFiles("me@localhost", folder + "history/");
    HistoryStore::RemoveFiles("bench@localhost", folder + "history/");
    std::printf("%d lines in one conversation, in %s\n\n", count, folder.c_str());

    HistoryStore store([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    store.Open("me@localhost", folder + "history/");
    std::vector<double> ms;
    ms.reserve(count);
    for (int i = 0; i < count; ++i) {
        const HistoryLine line = Line(i);
        ms.push_back(Time([&] { store.Add(line); }));
    }
    PrintSpread("Add, a line at a time", SpreadOf(ms));
    const QString floorPath = QString::fromStdString(folder + "floor.sqlite");
    // In WAL mode SQLite keeps two more files beside the database, so all three go before the
    // floor creates its table.
    QFile::remove(floorPath);
    QFile::remove(floorPath + "-wal");
    QFile::remove(floorPath + "-shm");
    PrintSpread("floor: bare insert, a transaction each", BareInserts(floorPath, count));

    std::vector<HistoryLine> burst;
    // Numbered on from the lines already written, so the burst's ids are new to the store.
    for (int i = count; i < count + 1000; ++i) {
        burst.push_back(Line(i));
    }
    std::printf("%-52s %8.2f ms\n", "AddAll, a tick's 1,000 lines in one transaction",
                Time([&] { store.AddAll(burst); }));
    // With 100,000 lines, the known page covers 99,900 to 99,999, written by the first loop, and
    // the fresh one 101,000 to 101,099, right after the burst.
    const ArchivePage known = Page(count - 100, 100), fresh = Page(count + 1000, 100);
    std::printf("%-52s %8.2f ms\n", "an archive page of 100 lines already held",
                Time([&] { MergeArchivePage(store, known, "me@localhost", kStart); }));
    std::printf("%-52s %8.2f ms\n", "an archive page of 100 new lines",
                Time([&] { MergeArchivePage(store, fresh, "me@localhost", kStart); }));
    const int total = count + 1100;

    // Closed first, so that the time is that of opening a database already filled.
    store.Close();
    std::printf("%-52s %8.2f ms\n", "opening the history",
                Time([&] { store.Open("me@localhost", folder + "history/"); }));

    // The time of the line after the last one stored, 20 seconds later than the newest, so the
    // whole conversation lies before it.
    const std::int64_t now = Line(total).sentMs;
    std::vector<HistoryLine> all;
    // Copying the lines into the vector is part of this time. The copy also supplies the middle
    // position and the number of lines printed at the end.
    std::printf("%-52s %8.2f ms\n", "ForEachLine, the whole conversation (Save as...)", Time([&] {
                    store.ForEachLine(kBuddy, [&](const HistoryLine& line) {
                        all.push_back(line);
                        return true;
                    });
                }));
    // Half-way through the conversation, so the queries before, after and around it have far more
    // than 50 lines on either side.
    const HistoryPosition middle = PositionOf(all[all.size() / 2]);
    std::printf("%-52s %8.3f ms\n", "LastLines (window opens), median of 200",
                Median(200, [&] { store.LastLines(kBuddy, now); }));
    std::printf("%-52s %8.3f ms\n", "LinesBefore 50 in the middle, median of 200",
                Median(200, [&] { store.LinesBefore(kBuddy, middle, 50); }));
    std::printf("%-52s %8.3f ms\n", "LinesAfter 50 in the middle, median of 200",
                Median(200, [&] { store.LinesAfter(kBuddy, middle, 50); }));
    std::printf("%-52s %8.3f ms\n", "LinesAround 25 a search result, median of 200",
                Median(200, [&] { store.LinesAround(kBuddy, middle, 25); }));
    std::printf("%-52s %8.3f ms\n", "MarkDelivered, median of 200",
                Median(200, [&] { store.MarkDelivered(kBuddy, "m" + std::to_string(total - 3)); }));
    // The trailing space keeps numbers such as 123450 from matching, which leaves one line. A run
    // of fewer than 12,346 lines has none to find. The capitals differ from the stored text.
    std::printf("%-52s %8.2f ms\n", "Search in the conversation, a rare word, median of 20",
                Median(20, [&] { store.Search("LINE 12345 ", kBuddy, 200); }));
    // The word is in the body of each line, so the limit of 200 bounds the result.
    std::printf("%-52s %8.2f ms\n", "Search in all, a common word, newest 200, median of 20",
                Median(20, [&] { store.Search("TALK", "", 200); }));
    std::printf("\n%d lines held; database %.1f MiB\n", static_cast<int>(all.size()),
                QFileInfo(QString::fromStdString(store.DatabasePath())).size() / 1048576.0);
    // The store lets go of its files before they are deleted. A folder given by the user is not
    // removed at exit as the temporary one is, so the databases are deleted by name.
    store.Close();
    HistoryStore::RemoveFiles("me@localhost", folder + "history/");
    QFile::remove(floorPath);
    return 0;
}
