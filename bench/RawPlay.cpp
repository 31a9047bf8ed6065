// The floor of `pawpalio-aibo play`: the same conversation with the robot over a plain
// socket, each command one write: connect and wait for the greeting, RUN, the pause the
// robot's program needs, the watchdog on, the emoticon, the watchdog off, close; each
// command waits for the robot's answer.
//
//   bench_raw_play NUMBER ADDRESS PORT

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool Answered(int fd) {
    char buffer[512];
    return read(fd, buffer, sizeof buffer) > 0;
}

bool Command(int fd, const std::string& text) {
    const std::string line = text + "\n";
    return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && Answered(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: bench_raw_play NUMBER ADDRESS PORT\n", stderr);
        return 64;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[3])));
    if (inet_pton(AF_INET, argv[2], &address.sin_addr) != 1) {
        return 64;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !Answered(fd)) {
        return 2;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d", std::atoi(argv[1]));
    bool done = Command(fd, "RUN");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    done = done && Command(fd, "SET:__cmrcode_connectionWatchdog:1") &&
           Command(fd, std::string("SET:__cmrcode_emoticonToPlay:") + number) &&
           Command(fd, "SET:__cmrcode_connectionWatchdog:0");
    close(fd);
    return done ? 0 : 3;
}
