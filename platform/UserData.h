#pragma once

#include <string>

// The user's own data folder beside the one installed with the program, which may be
// read-only: $XDG_DATA_HOME/kennelco-pawpalio/, else ~/.local/share/kennelco-pawpalio/.
// Absolute and ending in "/"; empty when no home folder is known.
std::string UserDataFolder();
