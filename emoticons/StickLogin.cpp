/*
 * Probes a stick folder for the login files, whatever letter case their names have.
 */
#include "emoticons/StickLogin.h"

#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"

std::string FindOwnerFile(const std::string& folder) {
    for (const char* file : OWNER_FILES) {
        const std::string path = ResolveCaseInsensitive(folder + file);
        if (FileExists(path)) {
            // Cutting by length relies on the resolved path keeping the folder's length.
            return path.substr(folder.size());
        }
    }
    return {};
}

bool HasNoAuthFile(const std::string& folder) {
    return FileExists(ResolveCaseInsensitive(folder + NOAUTH_FILE));
}
