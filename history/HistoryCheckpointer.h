#pragma once

// Folds a database's write-ahead log back into the database on a thread of its own, with a
// connection of its own, so that the waits for the disk this takes never fall on the thread
// that writes lines (whose commits then only append to the log). A checkpoint that fails
// (a full disk) leaves the log as it is, and the next one tries again.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class HistoryCheckpointer {
  public:
    explicit HistoryCheckpointer(std::string database);
    // Waits for a checkpoint under way, then closes the thread's connection.
    ~HistoryCheckpointer();
    HistoryCheckpointer(const HistoryCheckpointer&) = delete;
    HistoryCheckpointer& operator=(const HistoryCheckpointer&) = delete;

    // Asks for a checkpoint soon; returns at once.
    void Request();

  private:
    void Run();

    const std::string database_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
