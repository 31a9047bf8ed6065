/*
 * Turns window placements into fixed-size records and back, keeps them in the settings, and works
 * out where window frames go on the screen. Storing encodes and then writes; loading reads,
 * decodes and then resets the show state. The geometry functions use only their arguments and are
 * independent of the records.
 */
#include "platform/WindowPlacement.h"

#include <algorithm>
#include <array>

namespace {

const char* const kSection = "Window Position";

// The fields in record order after the length.
std::array<std::int32_t*, 10> Fields(WindowPlacement& p) {
    // This order is the stored format, shared by encoding and decoding: changing it would misread
    // records already kept.
    return {&p.flags, &p.showState, &p.minX, &p.minY,  &p.maxX,
            &p.maxY,  &p.left,      &p.top,  &p.right, &p.bottom};
}

// Lowest byte first, whatever the machine's own order: 44 becomes 2C 00 00 00, and -1 becomes four
// FF bytes.
void PutInt(Bytes& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}

// The caller must make sure that four bytes follow `offset`; nothing is checked here.
std::int32_t GetInt(const Bytes& data, std::size_t offset) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) {
        u = (u << 8) | data[offset + static_cast<std::size_t>(i)];
    }
    return static_cast<std::int32_t>(u);
}

// The square of the distance between two rectangles (0 when they overlap or touch).
qint64 DistanceSquared(const QRect& a, const QRect& b) {
    // Left plus width is the exclusive edge, which QRect::right() is not. A frame spanning 0 to
    // 100 and an area starting at 150 are 50 apart. The 64-bit sums cannot overflow.
    const qint64 dx = std::max<qint64>({0, qint64(a.left()) - (qint64(b.left()) + b.width()),
                                        qint64(b.left()) - (qint64(a.left()) + a.width())});
    const qint64 dy = std::max<qint64>({0, qint64(a.top()) - (qint64(b.top()) + b.height()),
                                        qint64(b.top()) - (qint64(a.top()) + a.height())});
    return dx * dx + dy * dy;
}

qint64 Overlap(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// The start of a stretch of `length` along an axis, moved as little as it takes to lie in
// [areaStart, areaStart + areaLength); at areaStart when it is longer.
int Within(int start, int length, int areaStart, int areaLength) {
    // The last start that still fits. In an area from 0 to 1920, a length of 300 gives 1620, so a
    // start of 1800 moves to 1620; a length of 2000 gives -80, so the start becomes 0.
    const qint64 last = qint64(areaStart) + areaLength - length;
    return last < areaStart ? areaStart : int(std::clamp<qint64>(start, areaStart, last));
}

}  // namespace

QRect FitIntoWorkArea(const QRect& frame, const std::vector<QRect>& workAreas,
                      const QSize& minimum) {
    if (workAreas.empty()) {
        return frame;
    }
    const QRect* area = &workAreas.front();
    for (const QRect& candidate : workAreas) {
        if (Overlap(frame, candidate) > Overlap(frame, *area)) {
            area = &candidate;
        }
    }
    // Without any overlap the loop above has kept the first area, from which the search for the
    // nearest starts.
    if (Overlap(frame, *area) == 0) {
        for (const QRect& candidate : workAreas) {
            if (DistanceSquared(frame, candidate) < DistanceSquared(frame, *area)) {
                area = &candidate;
            }
        }
    }
    // The minimum is applied last so that it wins over the area's size. The default QSize() is -1
    // by -1 and so enlarges nothing.
    const QSize size = frame.size().boundedTo(area->size()).expandedTo(minimum);
    return QRect(Within(frame.left(), size.width(), area->left(), area->width()),
                 Within(frame.top(), size.height(), area->top(), area->height()), size.width(),
                 size.height());
}

QRect CascadeFrame(const QRect& last, const QSize& size, const QRect& workArea, int step) {
    int left = last.left() + step;
    int top = last.top() + step;
    // Each axis starts again on its own. With an area from 0 to 1920, a last left of 1600, a step
    // of 30 and a width of 300, the right edge would be 1930, so left returns to 0 while top may
    // go on.
    if (qint64(left) + size.width() > qint64(workArea.left()) + workArea.width()) {
        left = workArea.left();
    }
    if (qint64(top) + size.height() > qint64(workArea.top()) + workArea.height()) {
        top = workArea.top();
    }
    return QRect(QPoint(left, top), size);
}

Bytes EncodePlacement(const WindowPlacement& placement) {
    // Fields hands out pointers to non-const members, hence the copy.
    WindowPlacement copy = placement;
    Bytes out;
    out.reserve(WindowPlacement::kRecordSize);
    PutInt(out, WindowPlacement::kRecordSize);
    for (const std::int32_t* field : Fields(copy)) {
        PutInt(out, *field);
    }
    return out;
}

std::optional<WindowPlacement> DecodePlacement(const Bytes& data) {
    // The size is tested first, since GetInt would otherwise read past the end of short data.
    if (data.size() != static_cast<std::size_t>(WindowPlacement::kRecordSize) ||
        GetInt(data, 0) != WindowPlacement::kRecordSize) {
        return std::nullopt;
    }
    WindowPlacement placement;
    // Skips the length; ten fields of four bytes then end exactly at 44.
    std::size_t offset = 4;
    for (std::int32_t* field : Fields(placement)) {
        *field = GetInt(data, offset);
        offset += 4;
    }
    return placement;
}

std::optional<WindowPlacement> LoadPlacement(const std::string& name) {
    const std::optional<Bytes> data = Registry().ReadBinary(kSection, name);
    if (!data) {
        return std::nullopt;
    }
    std::optional<WindowPlacement> placement = DecodePlacement(*data);
    if (placement) {
        // A window is never brought back minimized or maximized.
        placement->showState = WindowPlacement::kShowNormal;
    }
    return placement;
}

// The show state is written as given; it is LoadPlacement that resets it.
void StorePlacement(const std::string& name, const WindowPlacement& placement) {
    Registry().WriteBinary(kSection, name, EncodePlacement(placement));
}
