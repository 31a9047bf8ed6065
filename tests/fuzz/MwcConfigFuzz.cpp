// Feeds arbitrary bytes to the MWC.CFG parser: it must end with a result and a message of
// the documented forms, and lists that agree with the result.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/MwcConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CMwcConfig config;
    std::string message;
    const int result =
        config.ParseMwcText(std::string_view(reinterpret_cast<const char*>(data), size), message);
    const bool known =
        (result == 0 && message.empty()) ||
        (result == 1 && message.starts_with("Parse error around line ") &&
         message.ends_with("'.")) ||
        (result == 2 && message == "Warning: Totals do not match number of actions.");
    if (!known) {
        std::abort();
    }
    // Only a completed parse promises at least one entry with at least one action.
    if (result != 1 && (config.entries().empty() || config.actions().empty())) {
        std::abort();
    }
    return 0;
}
