#pragma once

// What the session keeps for the whole process. There is one session per process, and the
// stanza handlers find it here. Only the GUI thread writes it; the handlers, which run on
// the connection's network thread, only compare `current`.

#include <atomic>
#include <cstdint>
#include <string>

class CJabberSession;

struct SessionState {
    bool connectionLost = false;  // set when the connection ended; the next IsConnected closes
    std::atomic<CJabberSession*> current{nullptr};
    std::uint32_t outgoingCounter = 0;  // numbers every chat message sent, never reset
    std::uint64_t stanzaCounter = 0;    // numbers the ids of the session's own stanzas
    std::string ownBareJid;             // "user@server" of the login
    std::string ownFullJid;             // the address the server bound for the login
    std::string server;
    int port = 0;
    bool busy = false;  // Connect or RegisterAccount is waiting for the network
    int waitLimitMs = 30000;
    int pingIntervalMs = 10000;  // a ping after this long without a word from the server
    int pingLimitMs = 20000;     // and the connection is lost when it gets no answer in time
};

SessionState& State();
