/*
 * Turns window placements into fixed-size binary records and back, and keeps them by name in the
 * registry. Encoding and decoding walk one shared field list, so their layouts cannot drift apart.
 */
#include "platform/WindowPlacement.h"

#include <array>

namespace {

const char* const kSection = "Window Position";

// The fields in record order after the length.
std::array<std::int32_t*, 10> Fields(WindowPlacement& p) {
    // Reordering these would make records already stored decode into the wrong fields.
    return {&p.flags, &p.showState, &p.minX, &p.minY,  &p.maxX,
            &p.maxY,  &p.left,      &p.top,  &p.right, &p.bottom};
}

void PutInt(Bytes& out, std::int32_t value) {
    // Unsigned, so negative values split into plain bytes: -1 gives four 0xFF bytes, 44 gives 2C
    // 00 00 00.
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}

// The caller must ensure that four bytes exist from offset on.
std::int32_t GetInt(const Bytes& data, std::size_t offset) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) {
        u = (u << 8) | data[offset + static_cast<std::size_t>(i)];
    }
    return static_cast<std::int32_t>(u);
}

}  // namespace

Bytes EncodePlacement(const WindowPlacement& placement) {
    // Fields needs a mutable object, hence the copy.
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
    // The size test comes first, so the length is read only from a full record.
    if (data.size() != static_cast<std::size_t>(WindowPlacement::kRecordSize) ||
        GetInt(data, 0) != WindowPlacement::kRecordSize) {
        return std::nullopt;
    }
    WindowPlacement placement;
    // Skips the length; the ten fields then start at 4, 8 and so on up to 40.
    std::size_t offset = 4;
    for (std::int32_t* field : Fields(placement)) {
        *field = GetInt(data, offset);
        offset += 4;
    }
    return placement;
}

std::optional<WindowPlacement> LoadPlacement(const std::string& name) {
    const std::optional<Bytes> data = CRegistry().ReadBinary(kSection, name);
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

// The show state is written as given; only loading resets it.
void StorePlacement(const std::string& name, const WindowPlacement& placement) {
    CRegistry().WriteBinary(kSection, name, EncodePlacement(placement));
}
