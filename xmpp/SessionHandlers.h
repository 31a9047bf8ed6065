#pragma once

// The session's stanza handlers and its disconnection callback, as Loudmouth calls them.
// Each gets the session as user data and consumes its stanza. Kept apart so that tests can
// hand them stanzas directly.

#include <loudmouth/loudmouth.h>

#include <cstdint>
#include <string>

struct SessionHandlers {
    static LmHandlerResult Message(LmMessageHandler* handler, LmConnection* connection,
                                   LmMessage* message, gpointer session);
    static LmHandlerResult Presence(LmMessageHandler* handler, LmConnection* connection,
                                    LmMessage* message, gpointer session);
    static LmHandlerResult Iq(LmMessageHandler* handler, LmConnection* connection,
                              LmMessage* message, gpointer session);
    static void Disconnected(LmConnection* connection, LmDisconnectReason reason, gpointer session);
};

// The action's "id": an optional sign and leading decimal digits (none reads as 0), taken
// as an unsigned 32-bit number.
std::uint32_t ReadMessageNumber(const char* text);
