// pawpalio-sounds FOLDER: writes the wave files that stand for emoticons on the PC —
// AU_AiboTone_ID01.wav to ID68 and AU_AiboSound_ID69.wav to ID99 — as 16 kHz 16-bit mono PCM.
// Tones are single notes of a pentatonic scale in four timbres; sounds are three-note
// arpeggios. Every file differs from every other.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/pawpalio-sounds/Synth.h"

namespace {

constexpr int RATE = 16000;

constexpr const char* USAGE =
    "Usage: pawpalio-sounds FOLDER\n"
    "Writes the wave files that stand for emoticons on the PC into FOLDER, which must exist:\n"
    "AU_AiboTone_ID01.wav to ID68 and AU_AiboSound_ID69.wav to ID99, 16 kHz 16-bit mono.\n"
    "Exits 0 when all are written, 1 when one cannot be, 64 for a wrong command line.\n";

bool WriteWave(const std::string& path, const std::vector<double>& samples) {
    const std::string bytes = EncodeWave(samples, RATE, 16);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::string Name(const char* pattern, int number) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, number);
    return name;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string argument = argc == 2 ? argv[1] : "";
    if (argument == "--help" || argument == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // An option is no folder (a folder with such a name is "./-name").
    if (argc != 2 || argument.empty() || argument[0] == '-') {
        std::fputs(USAGE, stderr);
        return 64;
    }
    const std::string folder = argument + "/";
    bool ok = true;
    // Tones 1 to 68: 17 notes in each of four timbres.
    for (int id = 1; id <= 68; ++id) {
        std::vector<double> samples;
        AddNote(samples, RATE, 0.0, 0.35, NoteFrequency((id - 1) % 17),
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
                AddNote(samples, RATE, 0.12 * step, 0.3,
                        NoteFrequency(n % 10 + PATTERNS[n / 10][step]), Timbre::Bell);
            }
        } else {
            for (int k : {0, 2, 4, 5}) {
                AddNote(samples, RATE, 0.0, 0.6, NoteFrequency(k), Timbre::Bell, 0.15);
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
