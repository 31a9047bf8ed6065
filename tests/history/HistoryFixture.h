/*
 * Gives a test a HistoryStore over a temporary folder, collects the problems that store reports
 * and builds lines to feed it. open() makes the store and starts it on the fixed account; close()
 * drops it but leaves the folder, so a second open() reads what the first one left. Problems pile
 * up across reopenings. store() dereferences the pointer unchecked, so it needs an open() with no
 * close() since.
 */
#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "history/HistoryStore.h"

// A history in a temporary folder of its own, the problems it told, and lines to write.
class HistoryFixture {
  public:
    static constexpr const char* kAccount = "me@localhost";
    // 2024-03-05 12:00:00 UTC
    static constexpr std::int64_t kNoon = 1709640000000;
    static constexpr std::int64_t kMinute = 60 * 1000;
    static constexpr std::int64_t kDay = 24 * 60 * kMinute;

    std::string folder() const { return dir_.path().toStdString() + "/history/"; }
    std::string database() const { return store_ ? store_->DatabasePath() : std::string(); }

    HistoryStore& open() {
        // The callback holds this fixture's address, so the fixture must not move while the store
        // lives. A store still open is destroyed by the assignment, before Open runs on the new
        // one.
        store_ = std::make_unique<HistoryStore>(
            [this](const std::string& text) { problems.push_back(text); });
        store_->Open(kAccount, folder());
        return *store_;
    }
    HistoryStore& store() { return *store_; }
    void close() { store_.reset(); }

    std::vector<std::string> problems;
    // Everything told so far, one problem a line.
    QString told() const {
        QStringList lines;
        for (const std::string& problem : problems) {
            lines << QString::fromStdString(problem);
        }
        return lines.join('\n');
    }

  private:
    // Declared before the store and so destroyed after it: the store is gone by the time the
    // folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<HistoryStore> store_;
};

inline HistoryLine Received(const std::string& buddy, const std::string& body,
                            std::int64_t sentMs) {
    HistoryLine line;
    line.buddy = buddy;
    line.from = buddy + "/home";
    line.body = body;
    line.sentMs = sentMs;
    line.arrivedMs = sentMs;
    return line;
}

inline HistoryLine Sent(const std::string& buddy, const std::string& body, std::int64_t sentMs) {
    HistoryLine line = Received(buddy, body, sentMs);
    line.outgoing = true;
    line.from = std::string(HistoryFixture::kAccount) + "/pawpalio-ab12";
    return line;
}

// The texts of the lines, in order, as a list that failed comparisons print.
inline QStringList Bodies(const std::vector<HistoryLine>& lines) {
    QStringList bodies;
    for (const HistoryLine& line : lines) {
        bodies << QString::fromStdString(line.body);
    }
    return bodies;
}

// "line FROM" ... "line TO-1".
inline QStringList Numbered(int from, int to) {
    QStringList bodies;
    for (int i = from; i < to; ++i) {
        bodies << QString("line %1").arg(i);
    }
    return bodies;
}

// The whole conversation, oldest first.
inline std::vector<HistoryLine> Whole(HistoryStore& store, const std::string& buddy) {
    std::vector<HistoryLine> lines;
    store.ForEachLine(buddy, [&](const HistoryLine& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}
