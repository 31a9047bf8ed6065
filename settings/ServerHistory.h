#pragma once

#include <string>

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

    const ServerSlots& Slots() const { return slots_; }

  private:
    ServerSlots slots_;
};
