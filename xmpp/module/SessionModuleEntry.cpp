// The session module's one entry.
#include "xmpp/JabberSession.h"
#include "xmpp/module/SessionModule.h"

extern "C" __attribute__((visibility("default"))) XmppSession* PawpalioNewSession() {
    return new CJabberSession();
}
