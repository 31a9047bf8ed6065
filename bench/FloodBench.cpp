// The main window against a hostile server's floods, on the window's own event loop and
// ticks: COUNT buddies who each send one line at once, one buddy's line of BYTES bytes, and
// a stranger's message nested DEPTH elements deep (which ends the session). For each: the
// longest time the GUI thread went without running its events from the login until the
// last line is shown (or the session is gone), how long that took, how many chat windows
// were open, and the resident memory then and once the session has ended.
//
//   bench_flood [buddies [bytes [depth]]]     (default: 3000 10485760 2000000)

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/ui/MainWindowDlg.h"
#include "bench/GapProbe.h"
#include "bench/ResidentMemory.h"
#include "platform/NestedWait.h"
#include "tests/support/HostileServer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

// Logs the window in to the server in `mode` and runs its event loop until `done` (or ten
// minutes: 3,000 windows take 200 s at three a tick); then logs out and lets one tick see it.
void Measure(const char* what, const std::string& mode, int count,
             const std::function<bool(CMainWindowDlg&, int received)>& done) {
    HostileServer server(mode, count);
    if (!server.start()) {
        std::printf("%s: the server did not start\n", what);
        return;
    }
    server.pinCertificate();
    CMainWindowDlg window;
    int received = 0;
    QObject::connect(
        &window.dispatcher(), &Dispatcher::LineAdded, &window,
        [&](const ChatLine& line) { received += line.kind == ChatLine::Kind::Received; });
    const long before = ResidentKiB();
    QTimer::singleShot(0, &window, [&] {
        if (window.dispatcher().ConnectAndAnnounce("localhost", server.port(), "alice", "secret",
                                                   false,
                                                   false) != XmppSession::ConnectResult::Ok) {
            std::printf("%s: no login\n", what);
            window.reject();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        GapProbe probe;
        while (!done(window, received) && clock.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const qint64 took = clock.elapsed();
        const qint64 gap = probe.longest();
        const long during = ResidentKiB();
        const std::size_t windows = window.ChatWindows().size();
        window.dispatcher().Logout();
        window.dispatcher().Tick();
        const long after = ResidentKiB();
        // The connection's thread may still be letting go of what it read.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        std::printf(
            "%-30s %s after %6lld ms, longest GUI gap %5lld ms, %zu chat windows, "
            "%ld MiB before, %ld MiB then, %ld MiB once logged out, %ld MiB 3 s later\n",
            what, done(window, received) ? "done" : "NOT DONE", static_cast<long long>(took),
            static_cast<long long>(gap), windows, before / 1024, during / 1024, after / 1024,
            ResidentKiB() / 1024);
        window.reject();
    });
    window.exec();
    SetApplicationEnding(false);
}

}  // namespace

int main(int argc, char** argv) {
    // Measured as the launchers start the program (GLib reads this before main).
    if (qEnvironmentVariable("G_SLICE") != QStringLiteral("always-malloc")) {
        setenv("G_SLICE", "always-malloc", 1);
        execv("/proc/self/exe", argv);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TempConfigHome home;
    const int buddies = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int bytes = argc > 2 ? std::atoi(argv[2]) : 10 << 20;
    const int depth = argc > 3 ? std::atoi(argv[3]) : 2000000;
    CJabberSession::SetWaitLimit(60000);

    Measure((std::to_string(buddies) + " buddies, a line each").c_str(), "burst", buddies,
            [buddies](CMainWindowDlg&, int received) { return received >= buddies; });
    Measure((std::to_string(bytes) + "-byte line").c_str(), "big-body", bytes,
            [](CMainWindowDlg&, int received) { return received >= 2; });
    Measure(
        (std::to_string(depth) + "-deep stanza").c_str(), "deep", depth,
        [](CMainWindowDlg& window, int) { return !window.dispatcher().Session().IsConnected(); });
    return 0;
}
