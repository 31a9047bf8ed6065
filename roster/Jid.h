#pragma once

// XMPP addresses: "user@server", optionally followed by "/" and a resource.

#include <string>
#include <utility>

// "user@server/resource" split at its first "/" into bare JID and resource (the resource
// may hold "/" itself).
std::pair<std::string, std::string> SplitJid(const std::string& jid);

// The address in the form in which addresses compare (XMPP addresses ignore letter case
// in the user part and the domain): the user part in Unicode lower case, with wide forms
// made narrow and composed (NFC); the domain in lower case without a final dot, its
// international labels in their Unicode form ("xn--bcher-kva" and "BÜCHER" both read
// "bücher"); the resource, after the first "/", as it is. Text that is not UTF-8, or a
// domain that is no valid name, keeps its bytes apart from ASCII letters in lower case.
std::string NormalizeJid(const std::string& jid);

// Whether the two texts name the same address (or bare address).
bool SameJid(const std::string& a, const std::string& b);

// Why the text cannot be the user part of an address, as a sentence for the user; empty
// when it can. Refused: "@", "/", the other characters addresses reserve, white space,
// control characters, text that is not UTF-8, more than 1023 bytes. An empty text passes
// (callers report a missing name themselves).
std::string LocalPartProblem(const std::string& user);

// Why the text cannot be a buddy's address, as a sentence for the user; empty when it can.
// A buddy's address is a bare JID with a user part: "user@server", the user part as
// LocalPartProblem takes it (its text naming the buddy's user name), a server name of dot-separated
// parts (or an address in brackets) without white space, controls or reserved characters, and no
// resource.
std::string BuddyJidProblem(const std::string& jid);
