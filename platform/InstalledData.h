#pragma once

#include <filesystem>
#include <optional>

// Where the running program lies, and what was installed beside it. The same layout holds
// in the build tree (app/ for bin/), except for the data folder.

// The folder of the running program's file (links resolved); none when it cannot be told.
std::optional<std::filesystem::path> ProgramFolder();

// The data folder installed with the program, found from where the running program lies
// (share/kennelco-pawpalio beside its bin/); none when it is not installed (a build tree has
// no such folder beside it).
std::optional<std::filesystem::path> InstalledDataFolder();

// A file of the program's own library folder (lib/kennelco-pawpalio beside its bin/): the
// program's library and its session module. None when the program's folder is unknown.
std::optional<std::filesystem::path> ProgramLibraryFile(const char* name);
