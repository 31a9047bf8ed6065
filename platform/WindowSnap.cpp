#include "platform/WindowSnap.h"

#include <cstdlib>

namespace {

// The shift along one axis that puts the near side (else the far side) on the edge.
int Shift(int nearSide, int farSide, int areaNear, int areaFar, int distance) {
    if (std::abs(nearSide - areaNear) < distance) {
        return areaNear - nearSide;
    }
    if (std::abs(farSide - areaFar) < distance) {
        return areaFar - farSide;
    }
    return 0;
}

}  // namespace

QRect SnapToWorkArea(const QRect& proposed, const QRect& workArea, int distance) {
    // Right and bottom sides as the exclusive edges (left + width), like the work area's.
    const int dx = Shift(proposed.left(), proposed.left() + proposed.width(), workArea.left(),
                         workArea.left() + workArea.width(), distance);
    const int dy = Shift(proposed.top(), proposed.top() + proposed.height(), workArea.top(),
                         workArea.top() + workArea.height(), distance);
    return proposed.translated(dx, dy);
}
