/*
 * Builds the path of the user's data folder from the environment, else from the password database,
 * without creating the folder or checking that it exists.
 */
#include "platform/UserData.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null `found` when the user has no entry. The strings of `entry`
    // lie in `buffer`, so pw_dir is copied into the result before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string UserDataFolder() {
    // A relative XDG_DATA_HOME counts as unset, as desktops treat it.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base = data != nullptr && data[0] == '/' ? std::string(data) : std::string();
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        base = home + "/.local/share";
    }
    // "/data//" is cut to "/data", so one slash joins the parts.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/kennelco-pawpalio/";
}
