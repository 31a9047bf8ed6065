// Feeds arbitrary bytes to the ODA directory reader used for inspection.
#include <cstdint>
#include <cstdlib>

#include "formats/OdaListing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OdaListing listing;
    std::string error;
    const int result = ReadOdaListing({data, size}, listing, error);
    if ((result == 0) != error.empty() || listing.records.size() > listing.entryCount) {
        std::abort();
    }
    return 0;
}
