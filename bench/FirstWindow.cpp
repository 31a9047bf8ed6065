// Start-up as a user sees it: starts a program on $DISPLAY and prints the milliseconds
// from its start to the first window it maps, then, after a pause in which it settles, its
// resident memory in KiB and the number of shared libraries it has loaded; then ends it.
//
//   bench_first_window [--settle MS] PROGRAM [ARGUMENTS...]     (default pause 1000 ms)

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to the limit for a top-level window to be mapped.
bool WaitForMap(Display* display, std::chrono::seconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                return true;
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval tick{0, 10000};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &tick);
    }
    return false;
}

long ResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

std::size_t Libraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
            files.insert(line.substr(path));
        }
    }
    return files.size();
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    int settle = 1000;
    if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
        settle = std::atoi(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fputs("usage: bench_first_window [--settle MS] PROGRAM [ARGUMENTS...]\n", stderr);
        return 64;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("bench_first_window: no display (set DISPLAY)\n", stderr);
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::fprintf(stderr, "bench_first_window: cannot start %s\n", argv[first]);
        return 1;
    }
    const bool mapped = WaitForMap(display, std::chrono::seconds(30));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!mapped) {
        std::fputs("bench_first_window: no window within 30 s\n", stderr);
        End(pid);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settle));
    std::printf("%.2f %ld %zu\n", ms, ResidentKib(pid), Libraries(pid));
    End(pid);
    XCloseDisplay(display);
    return 0;
}
