// NewSession for programs that link the session in (tests).
#include "xmpp/JabberSession.h"
#include "xmpp/module/SessionModule.h"

std::unique_ptr<XmppSession> NewSession() {
    return std::make_unique<CJabberSession>();
}
