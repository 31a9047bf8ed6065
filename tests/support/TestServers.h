#pragma once

#include <memory>

#include "tests/support/XmppTestServer.h"

// The server a program of the interoperability table runs against (tests/CMakeLists.txt
// registers it once per server, naming it in PAWPALIO_TEST_SERVER): ejabberd when that
// says "ejabberd", Prosody otherwise.
std::unique_ptr<XmppTestServer> MakeTestServer();
