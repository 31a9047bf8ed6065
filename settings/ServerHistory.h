#pragma once

#include <string>
#include <vector>

#include "settings/SettingsStore.h"

// The servers used for the last successful logins, most recent first, as the login
// dialog offers them.
class ServerHistory {
  public:
    static constexpr std::size_t kSlots = 5;
    // A server text longer than this is never taken into the history.
    static constexpr std::size_t kMaxLength = 259;

    // Reads the stored slots.
    ServerHistory();

    void Read();
    void Write() const;

    // Moves the text to slot 1; a slot of 1 to 4 that equals it, ignoring letter case, is
    // taken out, otherwise the oldest slot falls off.
    void Add(const std::string& text);
    // Empties every slot, adds `fallback` and writes the history.
    void Reset(const std::string& fallback);
    // Takes the slot that equals the text, ignoring letter case, out of the history (those
    // after it move up) and writes the history; false when no slot holds it.
    bool Forget(const std::string& text);
    // The servers (their host names, as SplitServerText gives them) that the slots `before`
    // named and the history names no more, in any letter case or with any port: what a
    // Reset or a Forget let go.
    std::vector<std::string> Forgotten(const ServerSlots& before) const;

    const ServerSlots& Slots() const { return slots_; }

  private:
    ServerSlots slots_;
};
