/*
 * Turns a MIDI file into a list of note starts, and note numbers into LED names. ReadLedNotes
 * checks the header, copies the first track out and walks its events with a second reader that
 * ends where the track ends. Between events it carries the running tick and the last status byte;
 * events that start no note are stepped over. Ers7Led is a separate lookup in fixed tables.
 */
#include "formats/LedNotes.h"

#include <array>

#include "formats/ByteIo.h"

namespace {

// The tables are indexed by a note's distance from the first note of its range, so the order of
// the names is the mapping itself.
constexpr std::array<const char*, 14> FACE_B = {
    "FaceB01", "FaceB02", "FaceB03", "FaceB04", "FaceB05", "FaceB06", "FaceB07",
    "FaceB08", "FaceB09", "FaceB10", "FaceB11", "FaceB12", "FaceB13", "FaceB14"};
constexpr std::array<const char*, 14> FACE_A = {
    "FaceA01", "FaceA02", "FaceA03", "FaceA04", "FaceA05", "FaceA06", "FaceA07",
    "FaceA08", "FaceA09", "FaceA10", "FaceA11", "FaceA12", "FaceA13", "FaceA14"};
constexpr std::array<const char*, 4> MODE = {"Mode R", "Mode G", "Mode B", "Wireless"};
constexpr std::array<const char*, 2> HEAD = {"HeadTouch amber", "HeadTouch white"};
constexpr std::array<const char*, 6> BACK = {"BackTouch front blue",    "BackTouch front white",
                                             "BackTouch middle yellow", "BackTouch middle white",
                                             "BackTouch rear red",      "BackTouch rear white"};

// MIDI's numbers are big-endian.
bool ReadBig(ByteReader& reader, std::size_t bytes, std::uint32_t& value) {
    // Each byte shifts the earlier ones up: 00 00 01 E0 gives 480. Four bytes are the most that
    // fit.
    value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        std::uint8_t byte = 0;
        if (!reader.ReadU8(byte)) {
            return false;
        }
        value = value << 8 | byte;
    }
    return true;
}

// Each byte carries seven bits, the highest group first, and its top bit says that another
// follows: 81 48 gives 1 * 128 + 72 = 200. A fourth byte that still announces another is refused,
// like a number cut short.
bool ReadVariable(ByteReader& reader, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t byte = 0;
        if (!reader.ReadU8(byte)) {
            return false;
        }
        value = value << 7 | (byte & 0x7f);
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char* Ers7Led(int note) {
    if (note >= 24 && note <= 37) {
        return FACE_B[static_cast<std::size_t>(note - 24)];
    }
    if (note >= 48 && note <= 61) {
        // Note 50 gives index 2, "FaceA03".
        return FACE_A[static_cast<std::size_t>(note - 48)];
    }
    if (note >= 72 && note <= 75) {
        return MODE[static_cast<std::size_t>(note - 72)];
    }
    if (note >= 82 && note <= 83) {
        return HEAD[static_cast<std::size_t>(note - 82)];
    }
    if (note >= 84 && note <= 89) {
        return BACK[static_cast<std::size_t>(note - 84)];
    }
    return nullptr;
}

int ReadLedNotes(std::span<const std::uint8_t> data, std::vector<LedNote>& notes,
                 std::string& error) {
    notes.clear();
    error.clear();
    ByteReader reader(data);
    std::array<char, 4> tag{};
    std::uint32_t length = 0;
    std::uint32_t format = 0;
    // The test for less than 6 must come before length - 2, which would wrap for smaller values.
    // The two bytes taken off are the format just read; a longer header is skipped whole.
    if (!reader.ReadTag(tag) || tag != MakeTag("MThd") || !ReadBig(reader, 4, length) ||
        length < 6 || !ReadBig(reader, 2, format) || !reader.Skip(length - 2)) {
        error = "no MIDI header";
        return 2;
    }
    if (!reader.ReadTag(tag) || tag != MakeTag("MTrk") || !ReadBig(reader, 4, length) ||
        length > reader.remaining()) {
        error = "no first track";
        return 2;
    }
    std::string bytes;
    // Cannot fall short, since length was compared with the bytes left.
    reader.ReadBytes(length, bytes);
    // Only views bytes, which must stay unchanged while the track is read.
    ByteReader track(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::uint32_t tick = 0;
    std::uint8_t status = 0;
    while (track.remaining() > 0) {
        std::uint32_t delta = 0;
        std::uint8_t byte = 0;
        if (!ReadVariable(track, delta) || !track.ReadU8(byte)) {
            error = "the track ends inside an event";
            return 2;
        }
        // Every event's delta counts, also that of an event skipped below; otherwise later notes
        // would start too early.
        tick += delta;
        // These events carry their own length. Only FF has a type byte before it.
        if (byte == 0xff || byte == 0xf0 || byte == 0xf7) {
            std::uint8_t type = 0;
            std::uint32_t size = 0;
            if ((byte == 0xff && !track.ReadU8(type)) || !ReadVariable(track, size) ||
                !track.Skip(size)) {
                error = "the track ends inside an event";
                return 2;
            }
            if (byte == 0xff && type == 0x2f) {
                return 0;  // end of track
            }
            continue;
        }
        // A byte without the top bit is already the first data byte of an event that reuses the
        // previous status: after 90 18 7F, the bytes 00 19 40 start note 25 with no second 90.
        std::uint8_t first = byte;
        if ((byte & 0x80) != 0) {
            status = byte;
            if (!track.ReadU8(first)) {
                error = "the track ends inside an event";
                return 2;
            }
        } else if (status == 0) {
            error = "a data byte without a status";
            return 2;
        }
        // Drops the channel, so notes of every channel are taken. Kinds C0 and D0 have one data
        // byte, and second stays 0 for them.
        const std::uint8_t kind = status & 0xf0;
        std::uint8_t second = 0;
        if (kind != 0xc0 && kind != 0xd0 && !track.ReadU8(second)) {
            error = "the track ends inside an event";
            return 2;
        }
        if (((first | second) & 0x80) != 0) {
            error = "a status byte where an event's data belongs";
            return 2;
        }
        // In MIDI a note-on with velocity 0 ends a note, so it is no start.
        if (kind == 0x90 && second > 0) {
            notes.push_back({first, second, tick});
        }
    }
    // A track that stops after a whole event is accepted without an end marker.
    return 0;
}
