#pragma once

// Date and time as XMPP writes them ("2024-05-01T18:30:00Z", with fractions and an offset
// allowed; the older form "20240501T18:30:00" of delayed messages too).

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// The moment a stamp names, in seconds since 1970 (UTC); none when it is no such stamp.
std::optional<std::time_t> ParseXmppStamp(const std::string& stamp);
// The same in milliseconds, with the stamp's fraction of a second.
std::optional<std::int64_t> ParseXmppStampMs(const std::string& stamp);

// The whole seconds of a moment in milliseconds, rounded down (also before 1970).
inline std::time_t WholeSeconds(std::int64_t ms) {
    return static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

// The moment in UTC: "2024-05-01T18:30:00Z".
std::string XmppUtcStamp(std::time_t moment);

// The local time zone's offset from UTC at that moment: "+02:00", "-05:30", "+00:00".
std::string XmppZoneOffset(std::time_t moment);
