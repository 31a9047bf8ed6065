#pragma once

#include <filesystem>
#include <optional>

// The data folder installed with the program, found from where the running program lies
// (share/kennelco-pawpalio beside its bin/); none when it is not installed (a build tree has
// no such folder beside it).
std::optional<std::filesystem::path> InstalledDataFolder();
