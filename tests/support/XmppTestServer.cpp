/*
 * Registers a test server's certificate fingerprint under its host name with the session class.
 */
#include "tests/support/XmppTestServer.h"

#include "xmpp/JabberSession.h"

void XmppTestServer::pinCertificate() const {
    CJabberSession::PinCertificate(host(), fingerprint());
}
