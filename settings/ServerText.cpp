/*
 * Splits a typed server text into host and port, and tells a missing port (5222) from an unusable
 * one (0): "host:", "host:5x" and, as the first colon splits, "a:1:2" all give 0.
 */
#include "settings/ServerText.h"

ServerAddress SplitServerText(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return {text, kDefaultPort};
    }
    ServerAddress address{text.substr(0, colon), 0};
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return address;
    }
    long port = 0;
    // The limit is checked after each digit, so port never exceeds 655359 and cannot overflow,
    // however many digits follow.
    for (const char c : digits) {
        port = port * 10 + (c - '0');
        // A number beyond the port range is as unusable as no number.
        if (port > 65535) {
            return address;
        }
    }
    address.port = static_cast<int>(port);
    return address;
}
