#pragma once

#include <functional>
#include <memory>

using GMainContext = struct _GMainContext;

// A thread of its own with its own GLib main context and loop, for one XMPP connection:
// Loudmouth parses, handshakes and calls its handlers there, so that a stanza that costs
// seconds never holds up the window. Jobs posted from any thread run there in the order
// they were posted, ahead of socket input.
class NetworkThread {
  public:
    NetworkThread();
    ~NetworkThread();  // Stop(kStopWaitMs)
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    static constexpr int kStopWaitMs = 2000;

    GMainContext* Context() const;

    void Post(std::function<void()> job);
    // Ends the loop once the jobs posted so far have run, and waits up to waitMs for the
    // thread. One still busy then (in a name look-up, say) finishes on its own and cleans
    // up after itself; nothing waits for it. Jobs posted later are dropped.
    void Stop(int waitMs = kStopWaitMs);

  private:
    struct Shared;
    class Runner;

    std::shared_ptr<Shared> shared_;
    Runner* runner_;
};
