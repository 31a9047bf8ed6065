/*
 * Creates the server chosen by the environment at each call, passes the archive choice through its
 * options and leaves calling start() to the caller, who owns it.
 */
#include "tests/support/TestServers.h"

#include <QtGlobal>

#include "tests/support/EjabberdServer.h"
#include "tests/support/ProsodyServer.h"

std::unique_ptr<XmppTestServer> MakeTestServer(bool archive) {
    if (qEnvironmentVariable("PAWPALIO_TEST_SERVER") == "ejabberd") {
        EjabberdServer::Options options;
        options.archive = archive;
        return std::make_unique<EjabberdServer>(options);
    }
    ProsodyServer::Options options;
    options.archive = archive;
    return std::make_unique<ProsodyServer>(options);
}
