#pragma once

#include <functional>
#include <string>

// Loudmouth says why a connection failed or a stream broke only in its log (a refused
// connection, a name that did not resolve, SASL refusing the login, XML that is not
// well-formed). This taps that log: each network thread may listen to what the library
// logs on it. LM_DEBUG still prints the trace as the library would.
namespace LibraryLog {

// level: Loudmouth's log level bits (0x100 verbose, 0x200 net, 0x400 parser, ...).
using Listener = std::function<void(unsigned level, const std::string& text)>;

// For the calling thread; an empty listener stops listening.
void ListenOnThisThread(Listener listener);

}  // namespace LibraryLog
