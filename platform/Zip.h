#pragma once

#include <cstdint>
#include <string>

// Results of UnzipAll. The library is linked at build time, so there is no loading step
// that could fail: 0 and 5 are the only results.
inline constexpr int UNZIP_OK = 0;
inline constexpr int UNZIP_FAILED = 5;

// The most one package may take once extracted. Every entry counts at least one file-system
// block, so a flood of tiny entries is refused as well as one huge entry.
inline constexpr std::uint64_t UNZIP_MAX_EXPANDED = 256ull * 1024 * 1024;
inline constexpr std::uint64_t UNZIP_ENTRY_COST = 4096;

// Extracts every entry of the ZIP below the destination folder (created when missing) at
// its stored relative path, "\" in names separating folders like "/". Folders are created,
// existing files overwritten, nothing is shown. Returns UNZIP_OK, or UNZIP_FAILED when the
// file is not a readable ZIP or holds anything that could reach outside the folder or flood
// it: an entry that is neither a file nor a folder, an absolute name, a ".." component, an
// encrypted entry, a path longer than MAX_PATH_LENGTH, or more than UNZIP_MAX_EXPANDED in
// all. Such archives are refused before anything is written; a read error midway can
// leave a partly filled folder for the caller to remove.
int UnzipAll(const std::string& zipPath, const std::string& destination);
