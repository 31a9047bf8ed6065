#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/ByteIo.h"

struct PlayedRecord;

// Plays the sounds of the items the virtual AIBO plays, one after the other on a thread of
// its own, so that the console keeps answering meanwhile.
class ItemSounds {
  public:
    // Sounds waiting beyond this many are dropped (a program that plays in a tight loop).
    static constexpr std::size_t MAX_WAITING = 8;

    ItemSounds();
    ~ItemSounds();
    ItemSounds(const ItemSounds&) = delete;
    ItemSounds& operator=(const ItemSounds&) = delete;

    // Queues the WAV data of every AUDIO record found in its archive. False when some had
    // to be dropped.
    bool Play(const std::vector<PlayedRecord>& records);

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Bytes> waiting_;
    bool ending_ = false;
    std::thread thread_;
};
