/*
 * Chooses the concrete server from the environment, so callers work through the XmppTestServer
 * interface alone; an unset variable gives Prosody.
 */
#include "tests/support/TestServers.h"

#include <QtGlobal>

#include "tests/support/EjabberdServer.h"
#include "tests/support/ProsodyServer.h"

std::unique_ptr<XmppTestServer> MakeTestServer() {
    if (qEnvironmentVariable("PAWPALIO_TEST_SERVER") == "ejabberd") {
        return std::make_unique<EjabberdServer>();
    }
    return std::make_unique<ProsodyServer>();
}
