#pragma once

// Waiting for what the session hands over: each wait runs the event loop (so the session
// keeps working) and ends after timeoutMs.

#include <QTest>

#include <functional>
#include <optional>
#include <variant>

#include "xmpp/JabberSession.h"

// The next line (PopEvent).
inline std::optional<SessionEvent> NextLine(CJabberSession& session, int timeoutMs = 10000) {
    SessionEvent line;
    if (QTest::qWaitFor([&] { return session.PopEvent(line) == 0; }, timeoutMs)) {
        return line;
    }
    return std::nullopt;
}

// The next peer event of that kind (that matches, when match is given); the others on the
// way are passed over.
template <typename Event>
std::optional<Event> NextPeerEvent(CJabberSession& session,
                                   const std::function<bool(const Event&)>& match = {},
                                   int timeoutMs = 10000) {
    std::optional<Event> found;
    const bool arrived = QTest::qWaitFor(
        [&] {
            PeerEvent event;
            while (!found && session.PopPeerEvent(event) == 0) {
                if (const Event* e = std::get_if<Event>(&event); e && (!match || match(*e))) {
                    found = *e;
                }
            }
            return found.has_value();
        },
        timeoutMs);
    return arrived ? found : std::nullopt;
}
