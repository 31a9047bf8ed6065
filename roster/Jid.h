#pragma once

// XMPP addresses: "user@server", optionally followed by "/" and a resource.

#include <string>
#include <utility>

// "user@server/resource" split at its last "/" into bare JID and resource.
std::pair<std::string, std::string> SplitJid(const std::string& jid);

// Why the text cannot be the user part of an address, as a sentence for the user; empty
// when it can. Refused: "@", "/", the other characters addresses reserve, white space,
// control characters, text that is not UTF-8, more than 1023 bytes. An empty text passes
// (callers report a missing name themselves).
std::string LocalPartProblem(const std::string& user);
