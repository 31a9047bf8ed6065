#pragma once

// The session's stanza handlers, as Loudmouth calls them on the connection's network
// thread: each reads its stanza into plain values there and hands them to the GUI thread,
// where they change the session's queue and roster list. Called on the GUI thread (as tests
// do, with stanzas built there) they apply what they read at once. Each gets the session
// as user data and consumes its stanza. Nothing here recurses over the stanza: what they
// read is the direct child of the stanza (or of a child read so) by name and namespace.

#include <loudmouth/loudmouth.h>

#include <cstdint>

#include "xmpp/StanzaReadings.h"

class CJabberSession;

struct SessionHandlers {
    static LmHandlerResult Message(LmMessageHandler* handler, LmConnection* connection,
                                   LmMessage* message, gpointer session);
    static LmHandlerResult Presence(LmMessageHandler* handler, LmConnection* connection,
                                    LmMessage* message, gpointer session);
    static LmHandlerResult Iq(LmMessageHandler* handler, LmConnection* connection,
                              LmMessage* message, gpointer session);

    static void Apply(CJabberSession& session, const MessageReading& reading);
    static void Apply(CJabberSession& session, const PresenceReading& reading);
    static void Apply(CJabberSession& session, const IqReading& reading);
    static void Apply(CJabberSession& session, const RosterReading& reading);
};

MessageReading ReadMessage(LmMessageNode* message);
PresenceReading ReadPresence(LmMessageNode* presence);
RosterReading ReadRoster(LmMessageNode* iq);
IqReading ReadIq(LmMessageNode* iq);

// The action's "id": an optional sign and leading decimal digits (none reads as 0), taken
// as an unsigned 32-bit number.
std::uint32_t ReadMessageNumber(const char* text);
