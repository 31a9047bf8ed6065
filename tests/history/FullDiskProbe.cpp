// Writes a history onto a small file system until it is full (the test mounts one for it in
// a mount namespace of its own), then makes room, and says what happened, one "what: value"
// a line: the lines kept, the lines refused, what the user was told and when, what could be
// read back while the disk was full, and after reopening.
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

#include "history/HistoryStore.h"

namespace {

int Count(HistoryStore& store) {
    int count = 0;
    store.ForEachLine("bob@localhost", [&](const HistoryLine&) {
        ++count;
        return true;
    });
    return count;
}

HistoryLine Line(int i) {
    HistoryLine line;
    line.buddy = "bob@localhost";
    line.from = "bob@localhost/home";
    line.body = "line " + std::to_string(i) + " " + std::string(1500, 'x');
    line.sentMs = line.arrivedMs = 1709640000000 + i;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    // Room held back, to be given back once the disk has been full.
    const QString room = QString::fromStdString(root + "/room");
    {
        QFile file(room);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(192 * 1024, 'r')) <= 0) {
            std::fprintf(stderr, "no room file\n");
            return 2;
        }
    }
    std::vector<std::string> told;
    HistoryStore store([&](const std::string& text) { told.push_back(text); });
    if (!store.Open("me@localhost", root + "/history/")) {
        std::fprintf(stderr, "not opened: %s\n", told.empty() ? "" : told.front().c_str());
        return 2;
    }
    int kept = 0, refused = 0, i = 0;
    for (; i < 5000 && refused < 25; ++i) {
        const HistoryStore::Added added = store.Add(Line(i));
        kept += added == HistoryStore::Added::New ? 1 : 0;
        refused += added == HistoryStore::Added::NotKept ? 1 : 0;
        if (refused > 0 && added != HistoryStore::Added::NotKept) {
            std::printf("kept after refusal: %d\n", i);
        }
    }
    std::printf("kept: %d\nrefused: %d\n", kept, refused);
    std::printf("told while full: %zu\n", told.size());
    std::printf("told: %s\n", told.empty() ? "" : told.front().c_str());
    std::printf("read while full: %d\n", Count(store));

    QFile::remove(room);
    const HistoryStore::Added after = store.Add(Line(i));
    std::printf("after room: %s\n", after == HistoryStore::Added::New ? "new" : "not new");
    store.Close();
    store.Open("me@localhost", root + "/history/");
    std::printf("reopened: %d\n", Count(store));
    std::printf("told in all: %zu\n", told.size());
    return 0;
}
