#include "platform/InstalledData.h"

#include <system_error>

#include "BuildSettings.h"

std::optional<std::filesystem::path> InstalledDataFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    const std::filesystem::path folder =
        (program.parent_path() / PAWPALIO_DATA_FROM_BIN).lexically_normal();
    if (!std::filesystem::is_directory(folder / "images", error)) {
        return std::nullopt;
    }
    return folder;
}
