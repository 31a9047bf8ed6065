#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// LED files are standard MIDI files (format 0; only the first track counts): each note lights
// one LED of the robot, its velocity setting the brightness of those that have one.
struct LedNote {
    int note = 0;
    int velocity = 0;
    std::uint32_t tick = 0;  // when it starts, in the file's ticks
};

// The notes that start in the first track, in order: 0, or 2 with `error` saying what is
// wrong (the notes read so far stay).
int ReadLedNotes(std::span<const std::uint8_t> data, std::vector<LedNote>& notes,
                 std::string& error);

// The ERS-7 LED a note drives ("FaceA01", "BackTouch rear red"), or null for a note in the
// unused ranges of its table.
const char* Ers7Led(int note);
