#pragma once

// Test programs have the session linked in (xmpp/module/LinkedSession.cpp): the session a
// dispatcher makes is a CJabberSession, and what only the session itself offers (its
// handlers, its outlet) takes it as such.

#include "xmpp/JabberSession.h"

inline CJabberSession& Linked(XmppSession& session) {
    return static_cast<CJabberSession&>(session);
}
