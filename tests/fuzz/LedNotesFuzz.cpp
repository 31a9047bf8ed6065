// Feeds arbitrary bytes to the LED file (MIDI) reader.
#include <cstdint>
#include <cstdlib>

#include "formats/LedNotes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<LedNote> notes;
    std::string error;
    const int result = ReadLedNotes({data, size}, notes, error);
    // Zero must come with an empty message, and any other result with a non-empty one.
    if ((result == 0) != error.empty()) {
        std::abort();
    }
    // Notes left by a failed read are checked too.
    for (const LedNote& note : notes) {
        if (note.note < 0 || note.note > 127 || note.velocity < 1 || note.velocity > 127) {
            std::abort();
        }
        // Result ignored: the call just has to survive every note from 0 to 127.
        Ers7Led(note.note);
    }
    return 0;
}
