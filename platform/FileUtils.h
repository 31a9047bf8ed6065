#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// File helpers of the package store, the composition and the installation. Folder
// arguments and results end in "/"; none of them shows anything.

// The longest path RecursiveDelete works on; UnzipAll keeps extracted paths within it so
// that every temporary folder can be removed again.
inline constexpr std::size_t MAX_PATH_LENGTH = 259;

// Whole-file reads take files below this size only.
inline constexpr std::size_t READ_LIMIT = 12582912;

inline constexpr const char* TEMP_FOLDER_PREFIX = "kennelco_pawpalio_temp_";

// Where and why a file operation failed, for a message that names the file and the system's
// error. `code` is the errno value; 0 when the system reported nothing (a block of no bytes).
struct FileError {
    std::string path;
    int code = 0;

    // "path: the system's text for the error".
    std::string Text() const;
};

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
// ends the walk and what was deleted before stays deleted; `error`, when given, then names it.
int RecursiveDelete(const std::string& path, FileError* error = nullptr);

// Told the number of files copied so far and the total before each file; answering false
// cancels the copy.
using CopyProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Asked for each file with its path below the source folder ("OPEN-R/MW/CONF/ERS-7.MWC");
// answering false leaves the file out.
using CopyFilter = std::function<bool(const std::string& relative)>;

// Copies everything inside the source folder (ending in "/") into the destination folder,
// creating folders as needed and replacing files without asking; files that `take` refuses
// stay behind (and are not counted). Names that exist in the destination in another letter
// case are copied onto those. 0 copied; 1 the copy could not be started (a path is empty or
// the source lacks its final "/"); 2 the copy failed or was cancelled (what was copied before
// stays; `error`, when given, names the file that failed, or holds ECANCELED).
int CopyTree(const std::string& source, const std::string& destination,
             const CopyProgress& progress = {}, FileError* error = nullptr,
             const CopyFilter& take = {});

// The one whole-file reader of the program: reads a regular file of fewer than `limit` bytes.
// Folders, devices and pipes are refused at once, never waited for. 0 read; 1 cannot open or
// read it; 2 too large; 3 no memory. The buffer is unchanged on failure.
int ReadWholeFileBelow(const std::string& path, std::uint64_t limit, std::string& buffer);
int ReadWholeFileBelow(const std::string& path, std::uint64_t limit,
                       std::vector<std::uint8_t>& buffer);

// ReadWholeFileBelow with READ_LIMIT: the buffer holds the bytes, followed by the string's
// terminating zero; length, when asked, their number.
int ReadWholeFile(const std::string& path, std::string& buffer, std::size_t* length = nullptr);

// Writes one file, created or truncated, in pieces. The first failure ends the writing and is
// kept in error(); Close tells whether every byte reached the file (errors of a full or pulled
// stick may only show when it is closed).
class FileWriter {
  public:
    explicit FileWriter(const std::string& path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool opened() const { return fd_ >= 0; }
    bool Write(const void* bytes, std::size_t length);
    bool Close();
    const FileError& error() const { return error_; }

  private:
    void Fail(int code);

    int fd_ = -1;
    bool failed_ = false;
    FileError error_;
};

// Creates or truncates the file and writes the bytes as one block: 0 written; 1 cannot
// create; 2 the block was not written completely or the file could not be closed. A block
// of no bytes counts as not written (2), though the empty file is left. `error`, when given,
// tells why on failure.
int WriteTextFile(const std::string& path, const std::string& text, FileError* error = nullptr);
int WriteDataFile(const std::string& path, const void* buffer, std::size_t length,
                  FileError* error = nullptr);

// Writes the bytes to a new file beside `path` and renames it over `path` only once every
// byte is there, so that a failed write leaves an existing file of that name as it was. The
// folder must exist. 0 written; 1 the new file cannot be created; 2 it could not be written
// completely or not renamed (nothing of it stays). `error`, when given, names `path` and the
// reason on failure.
int ReplaceFile(const std::string& path, const void* buffer, std::size_t length,
                FileError* error = nullptr);

// True when the path names a file (not a folder or a pipe) that can be opened for reading.
bool FileExists(const std::string& path);

// Removes space, tab, line feed, vertical tab, form feed and carriage return from both
// ends; bytes of 0x80 and above are never white space.
void TrimWhiteSpace(std::string& text);
