#pragma once

// The session lives in a module of the program's own (pawpalio-session.so, found from the
// program's folder), linked normally to Loudmouth, its TLS stack and libcrypto: a start
// loads none of them, and the program opens the module when it first needs the session
// (the first login). What it uses of the libraries below it (roster, platform) it takes
// from the program's library, libpawpalio.so, which it links: one copy of each runs.
//
// NewSession has two definitions: pawpalio_session_loader opens the module (the program),
// pawpalio_session_linked makes the session in the same program (test programs, which link
// pawpalio_xmpp).

#include <memory>
#include <string>

#include "xmpp/XmppSession.h"

// A new session. When the module or a library it needs cannot be loaded, one that cannot
// go online: its FailureReason names what is missing from the start (a new session's is
// empty otherwise), and Connect answers ConnectResult::NoSession.
std::unique_ptr<XmppSession> NewSession();

// pawpalio_session_loader only: a session from the module at that path.
std::unique_ptr<XmppSession> NewSessionFrom(const std::string& modulePath);

// The one function the module exports: a new session, owned by the caller.
extern "C" XmppSession* PawpalioNewSession();
