// Login to a filled buddy tree against a real Prosody whose account has ITEMS roster items:
// the main window logs in, then logs out and in again (a second login may reuse what the
// first one kept); the floor is slixmpp doing the same, its second login asking with the
// roster version it kept. Both announce their presence, and both begin the second login
// once the server has done what the first session's end gave it to do (its presence to
// every buddy): that work belongs to no login.
//
//   bench_login pawpalio ITEMS    prints "FIRST_MS SECOND_MS"
//   bench_login slixmpp ITEMS     prints the floor's "FIRST_MS SECOND_MS"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/ui/MainWindowDlg.h"
#include "platform/NestedWait.h"
#include "roster/ui/RosterTreeCtrl.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

// The account's roster as Prosody keeps it, written before the account logs in.
bool WriteRoster(const ProsodyServer& prosody, int items) {
    const QString folder = prosody.folder() + "/data/localhost/roster";
    QFile file(folder + "/alice.dat");
    if (!QDir().mkpath(folder)) {
        return false;
    }
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray text = "return {\n\t[false] = { [\"version\"] = 1; };\n";
    for (int i = 0; i < items; ++i) {
        char entry[200];
        std::snprintf(entry, sizeof entry,
                      "\t[\"buddy%05d@localhost\"] = { [\"subscription\"] = \"both\"; "
                      "[\"name\"] = \"Buddy %d\"; [\"groups\"] = { [\"Group %d\"] = true; }; };\n",
                      i, i, i % 10);
        text += entry;
    }
    text += "};\n";
    return file.write(text) == text.size();
}

int BuddiesInTree(const CMainWindowDlg& window) {
    int count = 0;
    for (int i = 0; i < window.RosterTree()->topLevelItemCount(); ++i) {
        count += window.RosterTree()->topLevelItem(i)->childCount();
    }
    return count;
}

// Milliseconds from the login's start to a tree that shows every buddy.
double LogIn(CMainWindowDlg& window, const ProsodyServer& prosody, int items) {
    QElapsedTimer timer;
    timer.start();
    if (window.dispatcher().ConnectAndAnnounce(prosody.host(), prosody.port(), "alice", "secret",
                                               false, false) != XmppSession::ConnectResult::Ok) {
        return -1;
    }
    while (BuddiesInTree(window) < items && timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window.dispatcher().Tick();
    }
    return BuddiesInTree(window) < items ? -1 : timer.nsecsElapsed() / 1e6;
}

// The CPU time the process has used, in clock ticks; -1 when it cannot be read.
long long CpuTicks(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::atoll(field.c_str());  // user and system time
        }
    }
    return ticks;
}

// Waits (at most a minute) until the server has used no CPU for a quarter of a second.
void WaitUntilIdle(const ProsodyServer& prosody) {
    QFile file(prosody.folder() + "/prosody.pid");
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const std::string pid = file.readAll().trimmed().toStdString();
    QElapsedTimer timer;
    timer.start();
    for (long long last = -2; timer.elapsed() < 60000;) {
        const long long now = CpuTicks(pid);
        if (now == last) {
            return;
        }
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: bench_login pawpalio|slixmpp ITEMS\n", stderr);
        return 64;
    }
    const std::string mode = argv[1];
    const int items = std::atoi(argv[2]);
    TempConfigHome home;
    ProsodyServer prosody;
    if (!prosody.start() || !prosody.addUser("alice", "secret") || !WriteRoster(prosody, items)) {
        std::fprintf(stderr, "bench_login: %s\n", qPrintable(prosody.error()));
        return 1;
    }
    if (mode == "slixmpp") {
        QProcess floor;
        floor.start("/usr/bin/python3",
                    {QStringLiteral(PAWPALIO_BENCH_DIR "/roster_floor.py"), "alice@localhost",
                     "secret", QString::number(prosody.port()), prosody.certificateFile(),
                     QString::number(items), prosody.folder() + "/prosody.pid"});
        if (!floor.waitForFinished(180000) || floor.exitCode() != 0) {
            std::fprintf(stderr, "bench_login: %s\n", floor.readAllStandardError().constData());
            return 1;
        }
        std::fputs(floor.readAllStandardOutput().constData(), stdout);
        return 0;
    }
    prosody.pinCertificate();
    CJabberSession::SetWaitLimit(120000);
    double first = -1;
    double second = -1;
    CMainWindowDlg window;
    QTimer::singleShot(0, &window, [&] {
        first = LogIn(window, prosody, items);
        window.dispatcher().Logout();
        window.dispatcher().Tick();
        WaitUntilIdle(prosody);
        second = LogIn(window, prosody, items);
        window.reject();
    });
    window.exec();
    SetApplicationEnding(false);
    if (first < 0 || second < 0) {
        std::fputs("bench_login: the tree was not filled\n", stderr);
        return 1;
    }
    std::printf("%.2f %.2f\n", first, second);
    return 0;
}
