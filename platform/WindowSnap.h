#pragma once

#include <QRect>

// How far from an edge of the work area a dragged window is pulled onto it.
inline constexpr int SNAP_DISTANCE = 10;

// Where a window dragged to `proposed` goes: shifted, never resized, onto an edge of the
// work area (the screen less its panels and docks) that it came nearer to than `distance`
// pixels. The left edge wins over the right and the top over the bottom. It keeps nothing
// between calls, so a snapped window comes free as soon as the drag takes it out of reach.
QRect SnapToWorkArea(const QRect& proposed, const QRect& workArea, int distance = SNAP_DISTANCE);
