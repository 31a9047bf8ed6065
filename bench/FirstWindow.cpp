// Start-up as a user sees it: starts a program on $DISPLAY and prints the milliseconds
// from its start to the first window it maps and to the first drawing into that window
// (the X server's damage report: what the program paints, not the server's own exposure),
// then, after a pause in which it settles, its resident and proportional set sizes in KiB
// and the number of shared libraries it has loaded; then ends it.
//
//   bench_first_window [--settle MS] PROGRAM [ARGUMENTS...]     (default pause 3000 ms)
//
// prints "MAP_MS PAINT_MS RSS_KIB PSS_KIB LIBRARIES".

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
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
#include <optional>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Shown {
    std::optional<Clock::time_point> mapped;
    std::optional<Clock::time_point> painted;
};

// Watches the top-level windows from their creation: each gets a damage report, so that
// the first drawing into the first mapped one is seen however soon it comes.
Shown WaitForPaint(Display* display, int damageEvent, std::chrono::seconds limit) {
    Shown shown;
    Window first = None;
    std::set<Window> damaged;  // windows drawn into before the first map
    const Clock::time_point end = Clock::now() + limit;
    while (!shown.painted && Clock::now() < end) {
        while (XPending(display) > 0 && !shown.painted) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify) {
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && first == None) {
                shown.mapped = Clock::now();
                first = event.xmap.window;
                if (damaged.count(first) != 0) {
                    shown.painted = shown.mapped;
                }
            } else if (event.type == damageEvent + XDamageNotify) {
                const Window window = reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable;
                if (window == first) {
                    shown.painted = Clock::now();
                } else if (first == None) {
                    damaged.insert(window);
                }
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval tick{0, 2000};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &tick);
    }
    return shown;
}

// A field of /proc/PID/status or /proc/PID/smaps_rollup, in KiB; -1 when there is none.
long KibOf(const std::string& file, const char* field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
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

// A window may be gone before its damage report is made: nothing to watch then.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    int settle = 3000;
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
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fputs("bench_first_window: the display has no DAMAGE extension\n", stderr);
        return 1;
    }
    XSetErrorHandler(&IgnoreError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::fprintf(stderr, "bench_first_window: cannot start %s\n", argv[first]);
        return 1;
    }
    const Shown shown = WaitForPaint(display, damageEvent, std::chrono::seconds(60));
    if (!shown.painted) {
        std::fputs(shown.mapped ? "bench_first_window: no drawing within 60 s\n"
                                : "bench_first_window: no window within 60 s\n",
                   stderr);
        End(pid);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settle));
    const std::string proc = "/proc/" + std::to_string(pid);
    std::printf("%.2f %.2f %ld %ld %zu\n", MsBetween(start, *shown.mapped),
                MsBetween(start, *shown.painted), KibOf(proc + "/status", "VmRSS:"),
                KibOf(proc + "/smaps_rollup", "Pss:"), Libraries(pid));
    End(pid);
    XCloseDisplay(display);
    return 0;
}
