// pawpalio-sounds FOLDER: writes the wave files that stand for emoticons on the PC —
// AU_AiboTone_ID01.wav to ID68 and AU_AiboSound_ID69.wav to ID99 — as 16 kHz 16-bit mono PCM.
// Tones are single notes of a pentatonic scale in four timbres; sounds are three-note
// arpeggios. Every file differs from every other.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 16000;
constexpr double PI = 3.14159265358979323846;
constexpr int PENTATONIC[] = {0, 2, 4, 7, 9};  // semitones above the octave's root

// The k-th note of the pentatonic scale above A3 (220 Hz).
double NoteFrequency(int k) {
    const int semitones = 12 * (k / 5) + PENTATONIC[k % 5];
    return 220.0 * std::pow(2.0, semitones / 12.0);
}

enum class Timbre { Bell, Organ, Pluck, Blip };

// Adds one note starting at `start` seconds; the envelope rises in 5 ms and fades out by
// its end, so there are no clicks.
void AddNote(std::vector<double>& out, double start, double length, double frequency, Timbre timbre,
             double gain = 0.35) {
    const int first = static_cast<int>(start * RATE);
    const int count = static_cast<int>(length * RATE);
    if (out.size() < static_cast<std::size_t>(first + count)) {
        out.resize(first + count, 0.0);
    }
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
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
                const double blipPhase =
                    t < half ? phase : 2.0 * PI * frequency * (half + 1.5 * (t - half));
                value = std::sin(blipPhase) * std::exp(-t * 4.0);
                break;
            }
        }
        out[first + i] += gain * value * attack * release;
    }
}

bool WriteWave(const std::string& path, const std::vector<double>& samples) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(samples.size());
    for (double s : samples) {
        pcm.push_back(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767)));
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::ofstream file(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        file.write(b, 4);
    };
    auto u16 = [&](std::uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        file.write(b, 2);
    };
    file.write("RIFF", 4);
    u32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(RATE);
    u32(RATE * 2);  // bytes per second
    u16(2);         // bytes per frame
    u16(16);        // bits per sample
    file.write("data", 4);
    u32(dataBytes);
    for (std::int16_t v : pcm) {
        u16(static_cast<std::uint16_t>(v));
    }
    return static_cast<bool>(file);
}

std::string Name(const char* pattern, int number) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, number);
    return name;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pawpalio-sounds FOLDER\n");
        return 64;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    // Tones 1 to 68: 17 notes in each of four timbres.
    for (int id = 1; id <= 68; ++id) {
        std::vector<double> samples;
        AddNote(samples, 0.0, 0.35, NoteFrequency((id - 1) % 17),
                static_cast<Timbre>((id - 1) / 17));
        ok = WriteWave(folder + Name("AU_AiboTone_ID%02d.wav", id), samples) && ok;
    }
    // Sounds 69 to 99: rising, falling and turning arpeggios on ten roots, and one chord.
    constexpr int PATTERNS[3][3] = {{0, 2, 4}, {4, 2, 0}, {0, 4, 2}};
    for (int id = 69; id <= 99; ++id) {
        const int n = id - 69;
        std::vector<double> samples;
        if (n < 30) {
            for (int step = 0; step < 3; ++step) {
                AddNote(samples, 0.12 * step, 0.3, NoteFrequency(n % 10 + PATTERNS[n / 10][step]),
                        Timbre::Bell);
            }
        } else {
            for (int k : {0, 2, 4, 5}) {
                AddNote(samples, 0.0, 0.6, NoteFrequency(k), Timbre::Bell, 0.15);
            }
        }
        ok = WriteWave(folder + Name("AU_AiboSound_ID%02d.wav", id), samples) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "pawpalio-sounds: cannot write to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
