#pragma once

#include <string>

// A server text as the user types it: "host" or "host:port".
struct ServerAddress {
    std::string server;
    int port = 0;  // 0: the text's port is not a number from 0 to 65535
};

inline constexpr int kDefaultPort = 5222;

// Splits at the first ":"; without one the port is 5222.
ServerAddress SplitServerText(const std::string& text);
