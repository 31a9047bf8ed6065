#pragma once

#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Where a window whose frame (title bar and borders included) is `frame` goes so that all of
// it lies in one work area: the one it overlaps most, else the nearest (the first of equals:
// list the primary screen's first). It is moved, and shrunk where it is larger than the work
// area, though never below `minimum` (the frame's least size); one that cannot fit even so
// keeps its top-left corner, and with it the title bar, in the work area. Without work areas
// it stays as it is.
QRect FitIntoWorkArea(const QRect& frame, const std::vector<QRect>& workAreas,
                      const QSize& minimum = QSize());

// Where the frame, of `size`, of the next window of a cascade goes: `step` pixels right of
// and below `last` (the frame of the window that came before it), starting again at the work
// area's left or top edge where it would go beyond it there.
QRect CascadeFrame(const QRect& last, const QSize& size, const QRect& workArea, int step);
