/*
 * Handles files through POSIX calls: temporary folders for unpacked archives, deleting and copying
 * trees, size-limited reads, and writes in place or by rename. CopyTree counts the files, then
 * CopyRun walks the folders and copies each file through FileWriter, which the other writing
 * functions use too. FileWriter remembers its first error, and Close has to be called to learn
 * whether everything was written. Failures go into an optional FileError beside the return value,
 * whose meaning differs: RecursiveDelete gives 1 for success, the other int functions 0.
 */
#include "platform/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/Zip.h"

namespace fs = std::filesystem;

namespace {

// TEMP wins over TMPDIR, and a variable set to nothing counts as not set.
std::string TempBase() {
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "/tmp";
}

// Opening a pipe would wait for a writer; without waiting it opens and is refused later as
// not a file. Reads from files do not care for the flag.
int OpenForReading(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// The result is always false, so a caller can return it directly; in RecursiveDelete it becomes 0,
// the value for failure there.
bool Failed(FileError* error, const std::string& path, int code) {
    if (error != nullptr) {
        *error = {path, code};
    }
    return false;
}

std::string WithoutFinalSlash(std::string path) {
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The entry names of a folder opened without following a link, or false.
bool ReadFolder(const std::string& path, std::vector<std::string>& names) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // From here the stream owns the descriptor and closedir closes it; only the failing branch
    // closes it by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    const bool complete = errno == 0;
    closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    return complete;
}

// Gives the total for the progress calls. The filter sees paths below the folder, such as
// "sub/a.txt", in the same form as during the copy.
std::size_t CountFiles(const fs::path& folder, const CopyFilter& take, std::error_code& ec) {
    std::size_t count = 0;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) &&
            (!take || take(it->path().lexically_relative(folder).generic_string()))) {
            ++count;
        }
    }
    return count;
}

// Copies the bytes only: FAT sticks refuse most mode changes, which would fail a copy that
// also copied permissions.
bool CopyFile(const std::string& source, const std::string& target, FileError* error) {
    // The source is opened first, so one that cannot be opened does not empty an existing target.
    const int in = OpenForReading(source);
    if (in < 0) {
        return Failed(error, source, errno);
    }
    FileWriter out(target);
    if (!out.opened()) {
        close(in);
        return Failed(error, target, out.error().code);
    }
    char block[64 * 1024];
    for (;;) {
        const ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int code = errno;
            close(in);
            return Failed(error, source, code);
        }
        // Both the end of the source and a failed write leave the loop here; Close below returns
        // false after a failed write.
        if (n == 0 || !out.Write(block, static_cast<std::size_t>(n))) {
            break;
        }
    }
    close(in);
    if (!out.Close()) {
        return Failed(error, target, out.error().code);
    }
    return true;
}

// State shared by the whole recursion: done runs on across folders. The references are the
// caller's and must outlive the run.
struct CopyRun {
    const CopyProgress& progress;
    const CopyFilter& take;
    FileError* error;
    std::size_t done = 0;
    std::size_t total = 0;

    // `relative` is the folder's path below the source, "" or ending in "/".
    bool Folder(const std::string& from, const std::string& to, const std::string& relative) {
        std::error_code ec;
        // An existing folder is merged into, while a file in its place is an error. Only one level
        // is created, as the parent has been made before.
        if (!fs::is_directory(to, ec)) {
            if (fs::exists(to, ec)) {
                return Failed(error, to, ENOTDIR);
            }
            if (!fs::create_directory(to, ec)) {
                return Failed(error, to, ec.value());
            }
        }
        bool complete = false;
        const std::vector<std::string> names = ListFolder(from, "*", &complete);
        // A partly read folder fails before its files are copied, rather than passing for a full
        // copy. The listing gives no error code, hence the general EIO.
        if (!complete) {
            return Failed(error, from, EIO);
        }
        for (const std::string& name : names) {
            const std::string source = from + "/" + name;
            // "conf" goes into a "CONF" that is already there instead of making a second entry
            // beside it.
            const std::string target = ResolveCaseInsensitive(to + "/" + name);
            // The filter is not asked about folders, so a folder is created even when all its
            // files are refused.
            if (fs::is_directory(source, ec)) {
                if (!Folder(source, target, relative + name + "/")) {
                    return false;
                }
                continue;
            }
            if (take && !take(relative + name)) {
                continue;
            }
            // Asked before each file: with three files, done is 0, 1 and 2. A refusal stops the
            // copy but leaves the files already copied.
            if (progress && !progress(done, total)) {
                return Failed(error, target, ECANCELED);
            }
            if (!CopyFile(source, target, error)) {
                return false;
            }
            ++done;
        }
        return true;
    }
};

}  // namespace

// Code 0 stands for a failure without a system error, such as WriteDataFile given no bytes.
std::string FileError::Text() const {
    return path + ": " + (code != 0 ? std::strerror(code) : "nothing was written");
}

int ExtractToTempFolder(const std::string& zipPath, std::string& folder) {
    std::string name = WithoutFinalSlash(TempBase()) + "/" + TEMP_FOLDER_PREFIX + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        return 1;
    }
    name += '/';
    // Set before unpacking, so that after result 2 the caller can still remove the half-filled
    // folder.
    folder = name;
    return UnzipAll(zipPath, name) == UNZIP_OK ? 0 : 2;
}

std::size_t TempFolderLength() {
    const std::string base = WithoutFinalSlash(TempBase());
    std::error_code ec;
    const std::string real = fs::weakly_canonical(base, ec).string();
    // "/" + the prefix + the six letters mkdtemp fills in.
    const std::size_t name = 1 + std::char_traits<char>::length(TEMP_FOLDER_PREFIX) + 6;
    // The base may be a link, so the longer of its given and resolved forms counts; if resolving
    // fails, only the given one does. The final "/" is not included.
    return std::max(base.size(), ec ? 0 : real.size()) + name;
}

int RemoveTempFolder(const std::string& path) {
    return RecursiveDelete(WithoutFinalSlash(path)) == 1 ? 0 : 1;
}

int RecursiveDelete(const std::string& given, FileError* error) {
    // "link/" would name the folder a link points to; the link itself is what goes.
    std::string path = given;
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    // A guard against deleting near the root: "/tmp/a" has six characters and is refused,
    // "/tmp/ab" has seven and passes. Paths inside are longer than their folder, so only the upper
    // limit can stop them.
    if (path.size() < 7 || path.size() > MAX_PATH_LENGTH) {
        Failed(error, path, path.size() < 7 ? EPERM : ENAMETOOLONG);
        return 0;
    }
    struct stat st;
    // lstat looks at a link itself, so its target is left alone. A path that does not exist goes
    // on to ReadFolder and fails there.
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        return unlink(path.c_str()) == 0 ? 1 : Failed(error, path, errno);
    }
    std::vector<std::string> names;
    if (!ReadFolder(path, names)) {
        return Failed(error, path, errno);
    }
    // The contents go first because rmdir takes only empty folders. The first failure ends
    // everything, leaves the rest in place and keeps the error naming the entry that failed.
    for (const std::string& name : names) {
        if (RecursiveDelete(path + "/" + name, error) == 0) {
            return 0;
        }
    }
    return rmdir(path.c_str()) == 0 ? 1 : Failed(error, path, errno);
}

int CopyTree(const std::string& source, const std::string& destination,
             const CopyProgress& progress, FileError* error, const CopyFilter& take) {
    // The source must end in "/". Wrong arguments give 1 without filling the error; failures of
    // the file system give 2.
    if (source.empty() || source.back() != '/' || destination.empty()) {
        return 1;
    }
    const std::string from = WithoutFinalSlash(source);
    std::error_code ec;
    if (!fs::is_directory(from, ec)) {
        Failed(error, source, ec ? ec.value() : ENOTDIR);
        return 2;
    }
    CopyRun run{progress, take, error};
    // The source is walked in full before anything is created, so one that cannot be read leaves
    // the destination untouched.
    run.total = CountFiles(from, take, ec);
    if (ec) {
        Failed(error, source, ec.value());
        return 2;
    }
    fs::create_directories(destination, ec);
    return run.Folder(from, WithoutFinalSlash(destination), "") ? 0 : 2;
}

namespace {

// Gives 0 when read, 1 when the file cannot be opened, is not a regular file or cannot be read in
// full, 2 when it is too large, and 3 when memory runs out. The caller's buffer changes only on 0.
template <typename Buffer>
int ReadRegularFile(const std::string& path, std::uint64_t limit, Buffer& buffer) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return 1;
    }
    struct stat st;
    const off_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? lseek(fd, 0, SEEK_END) : -1;
    if (size < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return 1;
    }
    // The limit itself is too large: with 100, a file of 99 bytes is read and one of 100 gives 2.
    if (static_cast<std::uint64_t>(size) >= limit) {
        close(fd);
        return 2;
    }
    Buffer data;
    try {
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        close(fd);
        return 3;
    }
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Reaching the end early means the file shrank after it was measured; the size check below
        // turns that into a failure.
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got != data.size()) {
        return 1;
    }
    buffer.swap(data);
    return 0;
}

}  // namespace

int ReadWholeFileBelow(const std::string& path, std::uint64_t limit, std::string& buffer) {
    return ReadRegularFile(path, limit, buffer);
}

int ReadWholeFileBelow(const std::string& path, std::uint64_t limit,
                       std::vector<std::uint8_t>& buffer) {
    return ReadRegularFile(path, limit, buffer);
}

int ReadWholeFile(const std::string& path, std::string& buffer, std::size_t* length) {
    const int result = ReadRegularFile(path, READ_LIMIT, buffer);
    if (result == 0 && length != nullptr) {
        *length = buffer.size();
    }
    return result;
}

// An existing file is emptied as soon as it is opened. A failure to open is kept as the error
// instead of being thrown.
FileWriter::FileWriter(const std::string& path)
    : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    error_.path = path;
    if (fd_ < 0) {
        Fail(errno);
    }
}

// Closes what Close has not closed, but cannot report an error.
FileWriter::~FileWriter() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Only the first error is kept, since later ones tend to follow from it.
void FileWriter::Fail(int code) {
    if (!failed_) {
        failed_ = true;
        error_.code = code;
    }
}

bool FileWriter::Write(const void* bytes, std::size_t length) {
    if (fd_ < 0 || failed_) {
        return false;
    }
    const char* next = static_cast<const char*>(bytes);
    // write may take only part of the bytes, so the loop goes on with the rest. Taking none sets
    // no errno, and ENOSPC is reported in its place.
    while (length > 0) {
        const ssize_t n = write(fd_, next, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        next += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileWriter::Close() {
    if (fd_ < 0) {
        return false;
    }
    const int closed = close(fd_);
    // Cleared even when closing failed, so the destructor does not close a number that may by then
    // belong to another file.
    fd_ = -1;
    if (closed != 0) {
        Fail(errno);
    }
    return !failed_;
}

int WriteTextFile(const std::string& path, const std::string& text, FileError* error) {
    return WriteDataFile(path, text.data(), text.size(), error);
}

int WriteDataFile(const std::string& path, const void* buffer, std::size_t length,
                  FileError* error) {
    FileWriter file(path);
    if (!file.opened()) {
        Failed(error, path, file.error().code);
        return 1;
    }
    const bool written = file.Write(buffer, length);
    const bool closed = file.Close();
    // Writing no bytes counts as a failure, although the file has been created or emptied.
    if (length > 0 && written && closed) {
        return 0;
    }
    Failed(error, path, file.error().code);
    return 2;
}

// The new contents go to a temporary file in the same folder, because rename works only within one
// file system. Readers see the old file or the new one, never a part. For "a/b.cfg" the name
// starts as "a/.b.cfg.XXXXXX". Unlike WriteDataFile, this accepts a length of 0.
int ReplaceFile(const std::string& path, const void* buffer, std::size_t length, FileError* error) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Hidden, and with no extension that a listing of packages would match.
    std::string temp = folder + "." + path.substr(folder.size()) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        Failed(error, path, errno);
        return 1;
    }
    // The mode a file made by FileWriter gets, not mkstemp's owner-only one.
    fchmod(fd, 0644);
    close(fd);
    FileWriter file(temp);
    const bool written = file.Write(buffer, length) && file.Close();
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        // errno has to be read before unlink, which may change it.
        Failed(error, path, written ? errno : file.error().code);
        unlink(temp.c_str());
        return 2;
    }
    return 0;
}

// True only for a regular file that can be opened for reading; folders and pipes give false.
bool FileExists(const std::string& path) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    const bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return file;
}

void TrimWhiteSpace(std::string& text) {
    const char* const space = " \t\n\v\f\r";
    const std::size_t last = text.find_last_not_of(space);
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    // The end is cut first: "  a b \n" becomes "  a b" and then "a b". Spaces inside stay.
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(space));
}
