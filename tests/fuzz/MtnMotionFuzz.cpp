// Feeds arbitrary bytes to the motion file reader. Whatever reads must write back to a file
// that reads the same.
#include <cstdint>
#include <cstdlib>

#include "formats/MtnMotion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MtnMotion motion;
    std::string error;
    if (ReadMtn({data, size}, motion, error) != 0) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const Bytes written = WriteMtn(motion);
    MtnMotion again;
    if (ReadMtn(written, again, error) != 0 || again.joints != motion.joints ||
        again.keyframes.size() != motion.keyframes.size() || WriteMtn(again) != written) {
        std::abort();
    }
    CheckJointRanges(motion, Ers7Joints());
    return 0;
}
