// How long the GUI thread goes without running its events while the session takes in what
// a server sends: a stranger's message of many empty children (a freeze of seconds when it
// was parsed on the GUI thread) and a roster of many items. A 2 ms timer on the GUI thread
// notes the longest gap between its ticks, from the end of the login until the last stanza
// has arrived; the time that took is printed too. Then a first and a second login to a
// roster of that many items where the server offers roster versioning.
//
//   bench_session_gap [children [items]]     (default: 60000 20000)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/GapProbe.h"
#include "tests/support/HostileServer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

void Measure(const char* what, const std::string& mode, int count,
             const std::function<bool(CJabberSession&)>& arrived) {
    HostileServer server(mode, count);
    if (!server.start()) {
        std::printf("%s: the server did not start\n", what);
        return;
    }
    server.pinCertificate();
    CJabberSession session;
    if (session.Connect("localhost", server.port(), "alice", "secret") !=
        XmppSession::ConnectResult::Ok) {
        std::printf("%s: no login (%s)\n", what, session.FailureReason().c_str());
        return;
    }
    QElapsedTimer clock;
    clock.start();
    GapProbe probe;
    const bool done = QTest::qWaitFor([&] { return arrived(session); }, 120000);
    std::printf("%-32s %s after %6lld ms, longest GUI gap %5lld ms\n", what,
                done ? "arrived" : "MISSING", static_cast<long long>(clock.elapsed()),
                static_cast<long long>(probe.longest()));
    session.Disconnect();
}

// A login to a filled roster against a server that offers roster versioning: the first
// fetches every item, the second shows the cache and gets an empty answer.
void MeasureLogins(int items) {
    HostileServer server("rosterver", items);
    if (!server.start()) {
        return;
    }
    server.pinCertificate();
    CJabberSession session;
    for (const char* which : {"first login", "second login"}) {
        QElapsedTimer clock;
        clock.start();
        if (session.Connect("localhost", server.port(), "alice", "secret") !=
            XmppSession::ConnectResult::Ok) {
            std::printf("%s: no login\n", which);
            return;
        }
        const bool filled = QTest::qWaitFor(
            [&] { return session.Roster().count() == static_cast<std::size_t>(items); }, 120000);
        const qint64 toFilled = clock.elapsed();
        SessionEvent event;
        const bool answered = QTest::qWaitFor([&] { return session.PopEvent(event) == 0; }, 120000);
        std::printf("%-32s %s after %6lld ms (login to filled roster), %s after %lld ms\n",
                    (std::to_string(items) + "-item roster, " + which).c_str(),
                    filled ? "filled" : "MISSING", static_cast<long long>(toFilled),
                    answered ? "answered" : "NO ANSWER", static_cast<long long>(clock.elapsed()));
        session.Disconnect();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempConfigHome home;
    const int children = argc > 1 ? std::atoi(argv[1]) : 60000;
    const int items = argc > 2 ? std::atoi(argv[2]) : 20000;
    CJabberSession::SetWaitLimit(30000);

    Measure((std::to_string(children) + "-child message").c_str(), "wide", children,
            [](CJabberSession& session) {
                SessionEvent event;
                while (session.PopEvent(event) == 0) {
                    if (event.body == "after") {
                        return true;
                    }
                }
                return false;
            });
    Measure((std::to_string(items) + "-item roster").c_str(), "roster", items,
            [items](CJabberSession& session) {
                return session.Roster().count() == static_cast<std::size_t>(items);
            });
    MeasureLogins(items);
    return 0;
}
