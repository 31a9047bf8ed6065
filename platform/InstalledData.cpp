/*
 * Finds the program's own files from where it runs: ProgramFolder() reads the /proc link to the
 * executable, and the other two join a path fixed at build time to its answer, passing on none
 * when it has none.
 */
#include "platform/InstalledData.h"

#include <system_error>

#include "BuildSettings.h"

std::optional<std::filesystem::path> ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) {
        return std::nullopt;
    }
    return program.parent_path();
}

std::optional<std::filesystem::path> InstalledDataFolder() {
    const std::optional<std::filesystem::path> program = ProgramFolder();
    if (!program) {
        return std::nullopt;
    }
    // The ".." parts are resolved in the text alone, which needs nothing on disk to exist; the
    // "images" folder below then tells an installation from a chance match.
    const std::filesystem::path folder = (*program / PAWPALIO_DATA_FROM_BIN).lexically_normal();
    std::error_code error;
    if (!std::filesystem::is_directory(folder / "images", error)) {
        return std::nullopt;
    }
    return folder;
}

// Does not look whether the file exists: a path returned here may still fail to open.
std::optional<std::filesystem::path> ProgramLibraryFile(const char* name) {
    const std::optional<std::filesystem::path> program = ProgramFolder();
    if (!program) {
        return std::nullopt;
    }
    return (*program / PAWPALIO_MODULE_FROM_BIN / name).lexically_normal();
}
