#include "platform/Zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/FileUtils.h"

namespace {

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

Reader OpenZip(const std::string& path) {
    Reader reader(archive_read_new());
    if (!reader) {
        return nullptr;
    }
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return nullptr;
    }
    return reader;
}

// The entry's name below the destination, with "\" read as "/" and "." and empty parts
// dropped; none when the name is absolute or climbs with "..". An empty name stands for
// the destination itself.
std::optional<std::string> RelativeName(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr) {
        raw = archive_entry_pathname_utf8(entry);
    }
    if (raw == nullptr) {
        return std::nullopt;
    }
    std::string name(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    std::string out;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part == "..") {
            return std::nullopt;
        }
        if (part.empty() || part == ".") {
            continue;
        }
        out += out.empty() ? part : "/" + part;
    }
    return out;
}

// The entry's name when it may be extracted below a folder whose path has the given length.
std::optional<std::string> SafeName(archive_entry* entry, std::size_t folderLength) {
    const auto type = archive_entry_filetype(entry);
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_is_encrypted(entry)) {
        return std::nullopt;
    }
    auto name = RelativeName(entry);
    if (name && folderLength + 1 + name->size() > MAX_PATH_LENGTH) {
        return std::nullopt;
    }
    return name;
}

bool HeaderRead(int status) {
    return status == ARCHIVE_OK || status == ARCHIVE_WARN;
}

// Reads every header without writing anything: the archive is refused as a whole before
// the first file lands when any entry is unsafe or the total is too large.
bool CheckArchive(const std::string& zipPath, std::size_t folderLength) {
    Reader reader = OpenZip(zipPath);
    if (!reader) {
        return false;
    }
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    int status;
    while (HeaderRead(status = archive_read_next_header(reader.get(), &entry))) {
        if (!SafeName(entry, folderLength)) {
            return false;
        }
        const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        total += UNZIP_ENTRY_COST + static_cast<std::uint64_t>(std::max<la_int64_t>(size, 0));
        if (total > UNZIP_MAX_EXPANDED) {
            return false;
        }
    }
    return status == ARCHIVE_EOF;
}

bool CopyData(archive* reader, archive* writer, std::uint64_t& total) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        total += size;
        if (total > UNZIP_MAX_EXPANDED ||
            archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            return false;
        }
    }
    return status == ARCHIVE_EOF;
}

// Writes the entries below the folder. Every check of CheckArchive is made again, and the
// size counts the bytes that really come out, so an archive that changed or lied about its
// sizes still cannot go further.
bool Extract(const std::string& zipPath, const std::string& folder, std::size_t folderLength) {
    Reader reader = OpenZip(zipPath);
    Writer writer(archive_write_disk_new());
    if (!reader || !writer) {
        return false;
    }
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    int status;
    while (HeaderRead(status = archive_read_next_header(reader.get(), &entry))) {
        const auto name = SafeName(entry, folderLength);
        if (!name) {
            return false;
        }
        total += UNZIP_ENTRY_COST;
        if (name->empty()) {
            continue;
        }
        const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        archive_entry_set_pathname(entry, (folder + "/" + *name).c_str());
        // Stored owners and modes mean nothing here; every file must stay removable.
        archive_entry_set_perm(entry, isFolder ? 0755 : 0644);
        if (!HeaderRead(archive_write_header(writer.get(), entry))) {
            return false;
        }
        if (!isFolder && !CopyData(reader.get(), writer.get(), total)) {
            return false;
        }
        if (!HeaderRead(archive_write_finish_entry(writer.get()))) {
            return false;
        }
    }
    return status == ARCHIVE_EOF && archive_write_close(writer.get()) == ARCHIVE_OK;
}

}  // namespace

int UnzipAll(const std::string& zipPath, const std::string& destination) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Only files: opening a pipe would wait for a writer.
    if (!fs::is_regular_file(zipPath, ec)) {
        return UNZIP_FAILED;
    }
    std::string given = destination;
    while (given.size() > 1 && given.back() == '/') {
        given.pop_back();
    }
    if (given.empty()) {
        return UNZIP_FAILED;
    }
    fs::create_directories(given, ec);
    // Entries are written below the real folder, so the only links on their way are ones
    // the archive would have to bring itself, and those are refused.
    const std::string folder = fs::canonical(given, ec).string();
    if (ec || !fs::is_directory(folder, ec)) {
        return UNZIP_FAILED;
    }
    // Paths built later from either form of the folder must stay short enough to delete.
    const std::size_t folderLength = std::max(given.size(), folder.size());
    if (!CheckArchive(zipPath, folderLength) || !Extract(zipPath, folder, folderLength)) {
        return UNZIP_FAILED;
    }
    return UNZIP_OK;
}
