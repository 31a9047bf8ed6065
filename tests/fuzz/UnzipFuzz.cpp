// Feeds arbitrary bytes to UnzipAll as a ZIP file and checks what it promises: nothing lands
// outside the destination folder, and reading the archive without extracting it agrees with
// extracting it (never stricter, and the same files and folders when both accept it).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/FileUtils.h"
#include "platform/Zip.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for one input, on a memory file system where there is one.
std::string NewRoot() {
    std::string pattern =
        (fs::exists("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
        "/pawpalio_fuzz_unzip_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return fs::canonical(pattern).string();
}

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_unzip: %s\n", what);
        std::abort();
    }
}

using Tree = std::set<std::pair<std::string, bool>>;  // path, is a file

Tree OnDisk(const std::string& folder) {
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        tree.emplace(fs::relative(it->path(), folder).string(), !it->is_directory());
    }
    return tree;
}

void Listed(const ZipListing& listing, const std::string& folder, Tree& tree) {
    for (const std::string& name : listing.Names(folder)) {
        const std::string path = folder + name;
        const bool file = listing.IsFile(path);
        tree.emplace(path, file);
        if (!file) {
            Listed(listing, path + "/", tree);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string root = NewRoot();
    const std::string zip = root + "/in.zip";
    const std::string out = root + "/out";
    std::FILE* file = std::fopen(zip.c_str(), "wb");
    Check(file != nullptr && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
          "cannot write the input");

    const int extracted = UnzipAll(zip, out + "/");
    ZipListing listing;
    ZipEntryBytes trigger;
    const int read = ReadZip(zip, out.size(), "trigger.txt", READ_LIMIT, listing, trigger);

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        Check(name == "in.zip" || name == "out", "something was written outside the folder");
    }
    Check(read == UNZIP_OK || extracted != UNZIP_OK, "reading refused what extraction took");
    if (extracted == UNZIP_OK && read == UNZIP_OK) {
        Tree listed;
        Listed(listing, "", listed);
        Check(listed == OnDisk(out), "the listing differs from what was extracted");
    }
    fs::remove_all(root, ec);
    return 0;
}
