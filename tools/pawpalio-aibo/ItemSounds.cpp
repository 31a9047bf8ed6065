/*
 * Passes sounds from the calling thread to a worker through a queue guarded by one mutex. Play
 * copies the waves in and wakes the worker; Run takes one at a time and plays it with the lock
 * released, so callers do not wait for a sound. The destructor drops what waits and joins the
 * worker once the current sound has ended.
 */
#include "tools/pawpalio-aibo/ItemSounds.h"

#include <QTemporaryFile>

#include "platform/Sound.h"
#include "tools/pawpalio-aibo/VirtualStick.h"

// thread_ is the last member declared, so all that Run uses exists before it starts.
ItemSounds::ItemSounds() : thread_([this] { Run(); }) {}

ItemSounds::~ItemSounds() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

bool ItemSounds::Play(const std::vector<PlayedRecord>& records) {
    bool allQueued = true;
    {
        std::lock_guard lock(mutex_);
        for (const PlayedRecord& record : records) {
            if (record.type != "AUDIO" || record.entry == nullptr) {
                continue;
            }
            // The sound being played has left the queue and does not count.
            if (waiting_.size() >= MAX_WAITING) {
                allQueued = false;
                continue;
            }
            // A copy, so the archive need not outlive the call.
            const auto begin = record.archive->bytes.begin() + record.entry->offset;
            waiting_.emplace_back(begin, begin + record.entry->size);
        }
    }
    wake_.notify_all();
    return allQueued;
}

void ItemSounds::Run() {
    for (;;) {
        Bytes wave;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (ending_) {
                return;
            }
            wave = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // The sound service plays files: the entry goes through a temporary one.
        QTemporaryFile file;
        if (file.open() &&
            file.write(reinterpret_cast<const char*>(wave.data()),
                       static_cast<qint64>(wave.size())) == static_cast<qint64>(wave.size()) &&
            file.flush()) {
            PlayWaveToEnd(file.fileName().toStdString());
        }
    }
}
