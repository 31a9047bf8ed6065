#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Starts a program (by its full path) before any QApplication exists, with its output
// going nowhere except the file descriptor `keep`, which stays open for it. It gets
// SIGKILL when the test process ends, however that ends. -1 when it cannot start.
inline pid_t Spawn(std::vector<std::string> args, int keep = -1) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int nowhere = open("/dev/null", O_RDWR);
        dup2(nowhere, 0);
        dup2(nowhere, 1);
        dup2(nowhere, 2);
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keep) {
                close(fd);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

inline void StopSpawned(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Spawns a program that writes a line to a file descriptor it is told of once it is
// ready (Xvfb's -displayfd, dbus-daemon's --print-address): "{fd}" in the arguments stands
// for it. The line, without its end; empty when none came within timeoutMs.
inline std::string SpawnAndReadLine(std::vector<std::string> args, pid_t& pid, int timeoutMs) {
    int ends[2];
    if (pipe(ends) != 0) {
        return std::string();
    }
    for (std::string& arg : args) {
        const std::size_t at = arg.find("{fd}");
        if (at != std::string::npos) {
            arg.replace(at, 4, std::to_string(ends[1]));
        }
    }
    pid = Spawn(std::move(args), ends[1]);
    close(ends[1]);
    std::string line;
    pollfd ready{ends[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, timeoutMs) == 1 && read(ends[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(ends[0]);
    return line;
}
