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
    std::error_code ec;
    // Only files: opening a pipe would wait for a writer.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return nullptr;
    }
    Reader reader(archive_read_new());
    if (!reader) {
        return nullptr;
    }
    // Entries only as the central directory lists them. Without it, where the next entry
    // starts depends on whether the data before it was read or skipped, so a check that
    // skips data could see other entries than the extraction that reads it.
    archive_read_support_format_zip_seekable(reader.get());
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

bool IsFolder(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFDIR;
}

// Every check an entry must pass before anything of the archive is written, whether it is
// extracted or only read. One object walks one archive.
class EntryCheck {
  public:
    explicit EntryCheck(std::size_t folderLength) : folderLength_(folderLength) {}

    // The entry's name below the folder, or none when the archive must be refused.
    std::optional<std::string> Admit(archive_entry* entry) {
        const auto type = archive_entry_filetype(entry);
        if (++count_ > UNZIP_MAX_ENTRIES || (type != AE_IFREG && type != AE_IFDIR) ||
            archive_entry_hardlink(entry) != nullptr || archive_entry_is_encrypted(entry)) {
            return std::nullopt;
        }
        auto name = RelativeName(entry);
        if (!name || folderLength_ + 1 + name->size() > MAX_PATH_LENGTH) {
            return std::nullopt;
        }
        const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        declared_ += UNZIP_ENTRY_COST + static_cast<std::uint64_t>(std::max<la_int64_t>(size, 0));
        if (declared_ > UNZIP_MAX_EXPANDED ||
            (!name->empty() && !listing.Add(*name, IsFolder(entry)))) {
            return std::nullopt;
        }
        return name;
    }

    ZipListing listing;

  private:
    std::size_t folderLength_;
    std::size_t count_ = 0;
    std::uint64_t declared_ = 0;
};

bool HeaderRead(int status) {
    return status == ARCHIVE_OK || status == ARCHIVE_WARN;
}

// Hands every block of the entry's data to the sink, counting the bytes that really come
// out against the limit of the whole archive and against the size the entry declares: the
// declared sizes passed the limits before anything was written, so an entry that holds more
// than its header says is refused before its surplus reaches the sink.
template <typename Sink>
bool ReadData(archive* reader, archive_entry* entry, std::uint64_t& total, Sink&& sink) {
    const std::uint64_t declared =
        archive_entry_size_is_set(entry)
            ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))
            : UNZIP_MAX_EXPANDED;
    std::uint64_t written = 0;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        total += size;
        written += size;
        if (total > UNZIP_MAX_EXPANDED || written > declared || !sink(block, size, offset)) {
            return false;
        }
    }
    return status == ARCHIVE_EOF;
}

// Walks every header of the archive through the entry checks and hands each admitted entry
// with its name to the visitor. True when the whole archive was read and every entry passed;
// the listing, when asked, then holds what it extracts to.
template <typename Visitor>
bool WalkEntries(const std::string& zipPath, std::size_t folderLength, Visitor&& visit,
                 ZipListing* listing = nullptr) {
    Reader reader = OpenZip(zipPath);
    if (!reader) {
        return false;
    }
    EntryCheck check(folderLength);
    archive_entry* entry = nullptr;
    int status;
    while (HeaderRead(status = archive_read_next_header(reader.get(), &entry))) {
        const auto name = check.Admit(entry);
        if (!name || !visit(reader.get(), entry, *name)) {
            return false;
        }
    }
    if (status != ARCHIVE_EOF) {
        return false;
    }
    if (listing != nullptr) {
        *listing = std::move(check.listing);
    }
    return true;
}

// Reads every header without writing anything: the archive is refused as a whole before
// the first file lands when any entry is unsafe or the total is too large.
bool CheckArchive(const std::string& zipPath, std::size_t folderLength) {
    return WalkEntries(zipPath, folderLength, [](archive*, archive_entry*, const std::string&) {
        return true;  // libarchive skips the data without reading it
    });
}

// Writes the entries below the folder. Every check of CheckArchive is made again, and the
// size counts the bytes that really come out, so an archive that changed or lied about its
// sizes still cannot go further.
bool Extract(const std::string& zipPath, const std::string& folder, std::size_t folderLength) {
    Writer writer(archive_write_disk_new());
    if (!writer) {
        return false;
    }
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    std::uint64_t total = 0;
    const auto extract = [&](archive* reader, archive_entry* entry, const std::string& name) {
        total += UNZIP_ENTRY_COST;
        if (name.empty()) {
            return true;
        }
        const bool isFolder = IsFolder(entry);
        archive_entry_set_pathname(entry, (folder + "/" + name).c_str());
        // Stored owners and modes mean nothing here; every file must stay removable.
        archive_entry_set_perm(entry, isFolder ? 0755 : 0644);
        if (!HeaderRead(archive_write_header(writer.get(), entry))) {
            return false;
        }
        const auto write = [&](const void* block, size_t size, la_int64_t offset) {
            return archive_write_data_block(writer.get(), block, size, offset) == ARCHIVE_OK;
        };
        return (isFolder || ReadData(reader, entry, total, write)) &&
               HeaderRead(archive_write_finish_entry(writer.get()));
    };
    return WalkEntries(zipPath, folderLength, extract) &&
           archive_write_close(writer.get()) == ARCHIVE_OK;
}

}  // namespace

bool ZipListing::Add(const std::string& name, bool folder) {
    if (folder ? files_.count(name) != 0 : folders_.count(name) != 0) {
        return false;
    }
    // Every folder on the way exists once extracted, and none of them may be a file.
    std::string parent;
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string path = name.substr(0, slash);
        if (files_.count(path) != 0) {
            return false;
        }
        folders_[parent].insert(name.substr(start, slash - start));
        folders_[path];
        parent = path;
    }
    folders_[parent].insert(name.substr(start));
    if (folder) {
        folders_[name];
    } else {
        files_.insert(name);
    }
    return true;
}

bool ZipListing::Exists(const std::string& path) const {
    return files_.count(path) != 0 || folders_.count(path) != 0;
}

std::vector<std::string> ZipListing::Names(const std::string& folder) const {
    std::string key = folder;
    if (!key.empty() && key.back() == '/') {
        key.pop_back();
    }
    const auto found = folders_.find(key);
    return found == folders_.end()
               ? std::vector<std::string>()
               : std::vector<std::string>(found->second.begin(), found->second.end());
}

int UnzipAll(const std::string& zipPath, const std::string& destination) {
    namespace fs = std::filesystem;
    std::error_code ec;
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

int ReadZip(const std::string& zipPath, std::size_t folderLength, const std::string& wanted,
            std::size_t limit, ZipListing& listing, ZipEntryBytes& wantedEntry) {
    ZipEntryBytes found;
    std::uint64_t total = 0;
    const auto read = [&](archive* reader, archive_entry* entry, const std::string& name) {
        if (name != wanted || IsFolder(entry)) {
            return true;  // libarchive skips the data without reading it
        }
        found = ZipEntryBytes{true, false, {}};
        // Read to the end even past the limit, so a damaged entry fails as in extraction.
        const auto keep = [&](const void* block, size_t size, la_int64_t) {
            const std::size_t room = limit - found.bytes.size();
            found.tooLarge = found.tooLarge || size > room;
            found.bytes.append(static_cast<const char*>(block), std::min(size, room));
            return true;
        };
        return ReadData(reader, entry, total, keep);
    };
    if (!WalkEntries(zipPath, folderLength, read, &listing)) {
        return UNZIP_FAILED;
    }
    wantedEntry = std::move(found);
    return UNZIP_OK;
}

int ReadZipFiles(const std::string& zipPath, std::size_t folderLength,
                 const std::function<bool(const std::string& name)>& keep, ZipListing& listing,
                 ZipFiles& files) {
    ZipFiles kept;
    std::uint64_t total = 0;
    // Counts and reads what Extract would write.
    const auto read = [&](archive* reader, archive_entry* entry, const std::string& name) {
        total += UNZIP_ENTRY_COST;
        if (name.empty() || IsFolder(entry)) {
            return true;
        }
        const bool wanted = keep(name);
        std::string bytes;
        const auto collect = [&](const void* block, size_t size, la_int64_t offset) {
            if (wanted) {
                // A gap between blocks reads as zeros, as in an extracted file.
                bytes.resize(std::max(bytes.size(), static_cast<std::size_t>(offset)));
                bytes.append(static_cast<const char*>(block), size);
            }
            return true;
        };
        if (!ReadData(reader, entry, total, collect)) {
            return false;
        }
        if (wanted) {
            kept[name] = std::move(bytes);
        }
        return true;
    };
    if (!WalkEntries(zipPath, folderLength, read, &listing)) {
        return UNZIP_FAILED;
    }
    files = std::move(kept);
    return UNZIP_OK;
}
