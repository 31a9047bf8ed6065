#pragma once

#include <cstddef>
#include <functional>
#include <string>

// File helpers of the package store, the composition and the installation. Folder
// arguments and results end in "/"; none of them shows anything.

// The longest path RecursiveDelete works on; UnzipAll keeps extracted paths within it so
// that every temporary folder can be removed again.
inline constexpr std::size_t MAX_PATH_LENGTH = 259;

// Whole-file reads take files below this size only.
inline constexpr std::size_t READ_LIMIT = 12582912;

inline constexpr const char* TEMP_FOLDER_PREFIX = "kennelco_pawpalio_temp_";

// Extracts the ZIP into a new folder "kennelco_pawpalio_temp_XXXXXX" in $TEMP, else
// $TMPDIR, else /tmp. 0: extracted, folder holds the new folder's path ending in "/";
// 1: the folder could not be created (folder unchanged); 2: the folder was created but the
// extraction failed; folder then holds its path too, so that the caller can remove it.
int ExtractToTempFolder(const std::string& zipPath, std::string& folder);
// The length of the folder path ExtractToTempFolder would extract into now, its real
// (link-free) form included, so that a ZIP can be judged by the same path limit unextracted.
std::size_t TempFolderLength();

// 0 when the folder (with or without a final "/") was removed with everything in it, else 1.
int RemoveTempFolder(const std::string& path);

// Deletes a file or a folder tree: 1 deleted, 0 refused or failed. Final "/" are dropped;
// paths shorter than 7 characters are then refused untouched (roots and other short paths stay
// safe); paths longer than MAX_PATH_LENGTH fail rather than be cut to another path. A symbolic link
// is deleted itself, never followed. Entries go in name order; the first one that cannot be deleted
// ends the walk and what was deleted before stays deleted.
int RecursiveDelete(const std::string& path);

// Told the number of files copied so far and the total before each file; answering false
// cancels the copy.
using CopyProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Copies everything inside the source folder (ending in "/") into the destination folder,
// creating folders as needed and replacing files without asking. Names that exist in the
// destination in another letter case are copied onto those. 0 copied; 1 the copy could not
// be started (a path is empty or the source lacks its final "/"); 2 the copy failed or was
// cancelled (what was copied before stays).
int CopyTree(const std::string& source, const std::string& destination,
             const CopyProgress& progress = {});

// Reads a whole file below READ_LIMIT bytes: 0 read (buffer holds the bytes, followed by
// the string's terminating zero; length, when asked, their number); 1 cannot open or read
// it (folders and pipes included); 2 too large; 3 no memory. The buffer is unchanged on failure.
int ReadWholeFile(const std::string& path, std::string& buffer, std::size_t* length = nullptr);

// Creates or truncates the file and writes the bytes as one block: 0 written; 1 cannot
// create; 2 the block was not written completely or the file could not be closed. A block
// of no bytes counts as not written (2), though the empty file is left.
int WriteTextFile(const std::string& path, const std::string& text);
int WriteDataFile(const std::string& path, const void* buffer, std::size_t length);

// True when the path names a file (not a folder or a pipe) that can be opened for reading.
bool FileExists(const std::string& path);

// Removes space, tab, line feed, vertical tab, form feed and carriage return from both
// ends; bytes of 0x80 and above are never white space.
void TrimWhiteSpace(std::string& text);
