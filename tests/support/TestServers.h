#pragma once

#include <memory>

#include "tests/support/XmppTestServer.h"

// The server a program of the interoperability table runs against (tests/CMakeLists.txt
// registers it once per server, naming it in PAWPALIO_TEST_SERVER): ejabberd when that
// says "ejabberd", Prosody otherwise. With `archive` it keeps every account's messages
// (message archive management).
std::unique_ptr<XmppTestServer> MakeTestServer(bool archive = false);
