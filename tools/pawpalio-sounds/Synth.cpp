/*
 * Turns note numbers into frequencies, mixes shaped notes into a buffer of doubles and packs that
 * buffer into a wave file held in a string. A caller adds as many notes as it likes to one vector
 * and then encodes it once, with the same rate in both steps, since the buffer does not carry its
 * rate. Overlapping notes are summed without a limit, and values beyond -1..1 are cut off only
 * during encoding.
 */
#include "tools/pawpalio-sounds/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int PENTATONIC[] = {0, 2, 4, 7, 9};  // semitones above the octave's root

// Appends the low byte first, as RIFF wants, whatever the byte order of the machine. Bits above
// the sixteenth are dropped.
void PutU16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, v & 0xffff);
    PutU16(out, v >> 16);
}

}  // namespace

// Five notes make an octave: k = 7 is one octave plus entry 2 of the table, 12 + 4 = 16 semitones,
// or about 554.4 Hz. k must not be negative, since the remainder would then index before the
// table.
double NoteFrequency(int k) {
    const int semitones = 12 * (k / 5) + PENTATONIC[k % 5];
    return 220.0 * std::pow(2.0, semitones / 12.0);
}

void AddNote(std::vector<double>& out, int rate, double start, double length, double frequency,
             Timbre timbre, double gain) {
    const auto first = static_cast<std::size_t>(start * rate);
    const auto count = static_cast<std::size_t>(length * rate);
    // The buffer grows but does not shrink, and new room is silent, so a note may start inside, at
    // the end of or beyond what is already there.
    if (out.size() < first + count) {
        out.resize(first + count, 0.0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // At 16000 samples per second the rise takes 80 samples and the fall the last 320. Both
        // factors are multiplied in below, so a very short note gets both at once.
        const double attack = std::min(1.0, t / 0.005);
        const double release = std::min(1.0, (length - t) / 0.02);
        const double phase = 2.0 * PI * frequency * t;
        double value = 0.0;
        switch (timbre) {
            case Timbre::Bell:
                value = (std::sin(phase) + 0.25 * std::sin(2.76 * phase)) * std::exp(-t * 6.0);
                break;
            case Timbre::Organ:
                value = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase);
                value *= 0.7;
                break;
            case Timbre::Pluck:
                value = (std::sin(phase) + 0.5 * std::sin(2 * phase)) * std::exp(-t * 14.0);
                break;
            case Timbre::Blip: {
                // The note, then a fifth above for its second half (the phase runs on).
                const double half = length / 2;
                // At t = half both branches give the same phase, so the wave does not jump when
                // the pitch rises to 1.5 times the frequency.
                const double blipPhase =
                    t < half ? phase : 2.0 * PI * frequency * (half + 1.5 * (t - half));
                value = std::sin(blipPhase) * std::exp(-t * 4.0);
                break;
            }
        }
        out[first + i] += gain * value * attack * release;
    }
}

std::string EncodeWave(const std::vector<double>& samples, int rate, int bits) {
    const std::uint32_t frame = bits == 8 ? 1 : 2;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * frame);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's header make 36.
    PutU32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, static_cast<std::uint32_t>(rate));
    PutU32(out, static_cast<std::uint32_t>(rate) * frame);  // bytes per second
    PutU16(out, frame);                                     // bytes per frame
    PutU16(out, static_cast<std::uint32_t>(bits));
    out += "data";
    PutU32(out, dataBytes);
    for (double s : samples) {
        const double clamped = std::clamp(s, -1.0, 1.0);
        if (bits == 8) {
            // 8-bit samples are unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes
            // 255.
            out += static_cast<char>(std::lround(clamped * 127) + 128);
        } else {
            // The cast gives the two's complement bits: -1 becomes -32767, which is 0x8001 and is
            // written as 01 80.
            PutU16(out, static_cast<std::uint16_t>(std::lround(clamped * 32767)));
        }
    }
    return out;
}
