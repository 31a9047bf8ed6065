/*
 * Runs one worker thread that sleeps until a checkpoint is requested and then lets SQLite copy its
 * log into the database. Request and the destructor only set a flag under the mutex and wake the
 * thread; the connection is opened, used and closed inside Run, as Qt ties a connection to the
 * thread that made it.
 */
#include "history/HistoryCheckpointer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>

// The thread is the last member, so the mutex and both flags exist before Run touches them.
HistoryCheckpointer::HistoryCheckpointer(std::string database)
    : database_(std::move(database)), thread_([this] { Run(); }) {}

HistoryCheckpointer::~HistoryCheckpointer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HistoryCheckpointer::Request() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Requests made while a checkpoint runs merge into one further run.
        requested_ = true;
    }
    wake_.notify_one();
}

void HistoryCheckpointer::Run() {
    static std::atomic<int> connections{0};
    // Qt keeps connections in one table for the whole process, so each checkpointer needs a name
    // of its own.
    const QString name = QString("pawpalio-history-checkpoint-%1").arg(++connections);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(QString::fromStdString(database_));
        // Never waits for the writer: a checkpoint that meets a lock is simply tried later.
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        const bool open = db.open();
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) {
                break;
            }
            requested_ = false;
            // The mutex is free during the disk work, so Request does not wait for it.
            lock.unlock();
            // PASSIVE: copies what no reader still needs, and never blocks the writer.
            if (open) {
                QSqlQuery checkpoint(db);
                checkpoint.exec("PRAGMA wal_checkpoint(PASSIVE)");
            }
            lock.lock();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
