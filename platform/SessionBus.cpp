/*
 * Judges from the environment and one socket on disk whether a session bus can be reached, and
 * edits DBUS_SESSION_BUS_ADDRESS for the libraries that read it later. Both public functions
 * filter the variable in the same way and fall back on the same socket check, so their answers
 * agree.
 */
#include "platform/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const char* const kVariable = "DBUS_SESSION_BUS_ADDRESS";

// The given address without its "autolaunch:" entries (entries are separated by ";").
std::string WithoutAutolaunch(const std::string& address) {
    std::string kept;
    std::size_t start = 0;
    // The bound includes size() because an address ending in ";" leaves one last empty entry,
    // dropped below. "autolaunch:;unix:path=/tmp/b" comes back as "unix:path=/tmp/b".
    while (start <= address.size()) {
        std::size_t end = address.find(';', start);
        if (end == std::string::npos) {
            end = address.size();
        }
        const std::string entry = address.substr(start, end - start);
        if (!entry.empty() && entry.rfind("autolaunch:", 0) != 0) {
            kept += (kept.empty() ? "" : ";") + entry;
        }
        start = end + 1;
    }
    return kept;
}

// The socket the user's session manager keeps for the bus, which the libraries look for
// when no address is given.
bool UserBusSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    // lstat does not follow links, so a symbolic link named "bus" does not count.
    return runtime != nullptr && *runtime == '/' &&
           lstat((std::string(runtime) + "/bus").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode) && status.st_uid == getuid();
}

}  // namespace

bool SessionBus::Known() {
    const char* given = std::getenv(kVariable);
    if (given != nullptr && *given != '\0') {
        if (const std::string address = WithoutAutolaunch(given); !address.empty()) {
            // After NeverAutolaunch has set the dead address, this still answers false.
            return address != SessionBus::kNowhere;
        }
    }
    return UserBusSocket();
}

void SessionBus::NeverAutolaunch() {
    const char* given = std::getenv(kVariable);
    if (given != nullptr && *given != '\0') {
        const std::string address = WithoutAutolaunch(given);
        if (!address.empty()) {
            setenv(kVariable, address.c_str(), 1);
            return;
        }
        // Nothing but autolaunch entries was given, so the variable goes and the libraries can
        // look for the user's socket.
        unsetenv(kVariable);
    }
    if (!UserBusSocket()) {
        setenv(kVariable, SessionBus::kNowhere, 1);
    }
}
