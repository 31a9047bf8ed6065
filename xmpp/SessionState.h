#pragma once

// What the session keeps for the whole process. There is one session per process, and the
// library's callbacks find it here.

#include <loudmouth/loudmouth.h>

#include <cstdint>
#include <string>

class CJabberSession;

struct SessionState {
    LmConnection* connection = nullptr;  // the logged-in connection; none while logged out
    LmMessageHandler* messageHandler = nullptr;
    LmMessageHandler* presenceHandler = nullptr;
    LmMessageHandler* iqHandler = nullptr;
    bool connectionLost = false;  // set by the disconnection callback only
    CJabberSession* current = nullptr;
    std::uint32_t outgoingCounter = 0;  // numbers every chat message sent, never reset
    std::string ownBareJid;             // "user@server" of the login
    std::string server;
    bool busy = false;  // Connect or RegisterAccount is waiting for the network
    int waitLimitMs = 30000;
};

SessionState& State();
