#pragma once

#include <glib.h>

// Loudmouth leaves Nagle's algorithm on its socket, and its writes come in pieces (a TLS
// record, then a stream header): against a peer that delays its acknowledgements, as
// Linux does, each such step of a login waited 40 ms, about 45 ms of a login on loopback.
// The library gives no access to its socket, but a connection's context polls no other
// TCP socket: this turns the delay off for the TCP sockets the context polls. Call it on
// the context's own thread once the connection is open.
void SetTcpNoDelay(GMainContext* context);
