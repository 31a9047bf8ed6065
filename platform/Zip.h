#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"

// Results of UnzipAll and ReadZip: 0 and 5 are the only ones.
inline constexpr int UNZIP_OK = 0;
inline constexpr int UNZIP_FAILED = 5;

// The most one package may take once extracted. Every entry counts at least one file-system
// block, so a flood of tiny entries is refused as well as one huge entry.
inline constexpr std::uint64_t UNZIP_MAX_EXPANDED = 256ull * 1024 * 1024;
inline constexpr std::uint64_t UNZIP_ENTRY_COST = 4096;
// A package holds a few dozen entries; tens of thousands only cost time to look at.
inline constexpr std::size_t UNZIP_MAX_ENTRIES = 10000;

// Extracts every entry of the ZIP below the destination folder (created when missing) at
// its stored relative path, "\" in names separating folders like "/". Folders are created,
// existing files overwritten, nothing is shown. Returns UNZIP_OK, or UNZIP_FAILED when the
// file is not a readable ZIP (one without its central directory is not) or holds anything
// that could reach outside the folder or flood it: an entry that is neither a file nor a
// folder, an absolute name, a ".." component, an encrypted entry, a path longer than
// MAX_PATH_LENGTH, more than UNZIP_MAX_ENTRIES entries or more than UNZIP_MAX_EXPANDED in
// all, or a name that is a file in one entry and a folder in another. Such archives are
// refused before anything is written; a read error midway can leave a partly filled folder
// for the caller to remove.
int UnzipAll(const std::string& zipPath, const std::string& destination);

// The files and folders an archive extracts to, known from its directory alone. Paths are
// relative and "/"-separated, without "." or empty parts, as UnzipAll writes them.
class ZipListing : public FolderTree {
  public:
    // Adds an entry; false when it would turn a file into a folder or the other way round.
    bool Add(const std::string& name, bool folder);

    bool IsFile(const std::string& path) const { return files_.count(path) != 0; }
    bool Exists(const std::string& path) const override;
    std::vector<std::string> Names(const std::string& folder) const override;

  private:
    struct NameOrder {
        bool operator()(const std::string& a, const std::string& b) const { return NameLess(a, b); }
    };
    std::set<std::string> files_;
    std::map<std::string, std::set<std::string, NameOrder>> folders_;  // the root is ""
};

// One entry's bytes as ReadZip found them.
struct ZipEntryBytes {
    bool found = false;     // a file of that name is in the archive
    bool tooLarge = false;  // it holds more than the limit; bytes has the limit's worth
    std::string bytes;
};

// Reads the archive as UnzipAll would extract it below a folder whose path has folderLength
// characters, writing nothing: every header with the same checks, so that exactly the
// archives UnzipAll refuses for their entries' names, kinds, sizes and number are refused,
// and the bytes of the file entry named `wanted` (the last of that name, as extraction
// overwrites), of which at most `limit` are kept. No other entry's data is read, so damage
// inside another entry shows only when the archive is extracted.
int ReadZip(const std::string& zipPath, std::size_t folderLength, const std::string& wanted,
            std::size_t limit, ZipListing& listing, ZipEntryBytes& entry);

// The bytes of the file entries ReadZipFiles kept, by their name below the folder.
using ZipFiles = std::map<std::string, std::string>;

// Reads the archive as UnzipAll would extract it below a folder whose path has folderLength
// characters, writing nothing: every header with the same checks and every entry's data to
// its end, counted against the same limit, so that exactly the archives UnzipAll refuses are
// refused. Keeps the bytes of each file entry whose name `keep` accepts (the last of a name,
// as extraction overwrites); the listing holds what the archive extracts to.
int ReadZipFiles(const std::string& zipPath, std::size_t folderLength,
                 const std::function<bool(const std::string& name)>& keep, ZipListing& listing,
                 ZipFiles& files);
