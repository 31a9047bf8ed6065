// Feeds arbitrary bytes to the binary MWC loader. Whatever loads must save back to the very
// bytes it came from (unpacked, when they were gzip-compressed), except the record total,
// which saving recomputes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "formats/MwcFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CMwcFile file;
    const int result = file.LoadMwcBytes({data, size});
    if (result != 0) {
        if (result != 2 || file.loaded()) {
            std::abort();
        }
        return 0;
    }
    Bytes unpacked;
    if (file.gzip()) {
        if (Gunzip({data, size}, GZIP_EXPANDED_LIMIT, unpacked) != GunzipResult::Ok) {
            std::abort();
        }
        data = unpacked.data();
        size = unpacked.size();
    }
    const Bytes saved = file.Serialize();
    if (saved.size() > size || !std::equal(saved.begin(), saved.begin() + 12, data) ||
        !std::equal(saved.begin() + 16, saved.end(), data + 16)) {
        std::abort();
    }
    return 0;
}
