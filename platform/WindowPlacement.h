#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Registry.h"

// A window's placement as the settings file keeps it: a 44-byte record of eleven
// little-endian signed 32-bit numbers (length 44, flags, show state, minimized position,
// maximized position, normal rectangle as left, top, right, bottom in screen coordinates).
struct WindowPlacement {
    static constexpr std::int32_t kRecordSize = 44;
    static constexpr std::int32_t kShowNormal = 1;
    static constexpr std::int32_t kShowMinimized = 2;
    static constexpr std::int32_t kShowMaximized = 3;

    std::int32_t flags = 0;
    std::int32_t showState = kShowNormal;
    std::int32_t minX = -1, minY = -1;
    std::int32_t maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const WindowPlacement&) const = default;
};

Bytes EncodePlacement(const WindowPlacement& placement);
// None unless the data is exactly one record whose length field says 44.
std::optional<WindowPlacement> DecodePlacement(const Bytes& data);

// The record stored as `name` ("Main", "Chat") in the section "Window Position". Reading
// forces the show state to normal; an absent, truncated or damaged record reads as none.
std::optional<WindowPlacement> LoadPlacement(const std::string& name);
void StorePlacement(const std::string& name, const WindowPlacement& placement);
