// pawpalio-data: writes the data shipped beside the program from its text sources in data/.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/pawpalio-data/Recipe.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* USAGE =
    "Usage: pawpalio-data package SOURCE OUT.zip\n"
    "Writes an emoticon package: every file below the folder SOURCE at its relative path,\n"
    "except that each NAME.recipe becomes the data file NAME made from it (see\n"
    "tools/pawpalio-data/Recipe.h). The ZIP is the same on every run. Exits 0 when written,\n"
    "1 when a source or recipe is wrong or OUT cannot be written, 64 for a wrong command line.\n";

// A fixed time for every entry, so that a package does not change when it is built again.
constexpr time_t ENTRY_TIME = 946684800;  // 2000-01-01

using Entry = std::pair<std::string, std::string>;  // name in the ZIP, bytes

// A file that cannot be opened leaves the stream failed without end-of-file, which gives false. An
// empty file counts as read: inserting nothing marks only the output stream as failed.
bool ReadFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    bytes = out.str();
    return static_cast<bool>(in) || in.eof();
}

bool Collect(const fs::path& source, std::vector<Entry>& entries) {
    std::error_code ec;
    std::vector<fs::path> files;
    // The error_code forms report a folder that cannot be read through ec instead of throwing.
    // Such an error ends the loop and is reported below it, so a partly walked tree is not packed.
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), ec.message().c_str());
        return false;
    }
    // Directory order is up to the file system. Sorting fixes the order of the entries, without
    // which the same source could give different ZIPs.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // Forward slashes on any platform, as ZIP names need and as the search for the model
        // folder below expects.
        std::string name = fs::relative(file, source).generic_string();
        std::string bytes;
        if (!ReadFile(file, bytes)) {
            std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
            return false;
        }
        const std::string suffix = ".recipe";
        // Strictly longer, so a file called just ".recipe" is packed as it is and does not end up
        // with an empty name.
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.resize(name.size() - suffix.size());
            std::string made;
            std::string error;
            // The package's model folder, when the file is in one, says whose motion it is.
            const std::string first = name.substr(0, name.find('/') + 1);
            const std::string model = first.size() > 1 && first.rfind("ers-", 0) == 0 ? first : "";
            if (!MakeFromRecipe(model, fs::path(name).filename().string(), bytes, made, error)) {
                std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
                return false;
            }
            bytes = std::move(made);
        }
        entries.emplace_back(std::move(name), std::move(bytes));
    }
    return true;
}

bool WriteZip(const std::string& path, const std::vector<Entry>& entries) {
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    bool ok = archive_write_open_filename(zip, path.c_str()) == ARCHIVE_OK;
    for (const auto& [name, bytes] : entries) {
        if (!ok) {
            break;
        }
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, ENTRY_TIME, 0);
        // The size is set before the header is written, as the header carries it.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        // An empty file has a header and no data, so the write is skipped. A short write counts as
        // a failure, like an error.
        ok = archive_write_header(zip, entry) == ARCHIVE_OK &&
             (bytes.empty() || archive_write_data(zip, bytes.data(), bytes.size()) ==
                                   static_cast<la_ssize_t>(bytes.size()));
        archive_entry_free(entry);
    }
    if (!ok) {
        // Read before the archive is closed and freed, as the text belongs to it.
        std::fprintf(stderr, "%s: %s\n", path.c_str(), archive_error_string(zip));
    }
    // The close stands first so that it runs after a failure too. It writes the ZIP's directory,
    // so its own failure also makes the result false.
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked anywhere, help is help: never the name of a source or of the ZIP to write.
    if (std::any_of(argv + 1, argv + argc, [](const std::string& argument) {
            return argument == "--help" || argument == "-h";
        })) {
        std::printf("%s", USAGE);
        return 0;
    }
    if (argc != 4 || std::string(argv[1]) != "package") {
        std::fprintf(stderr, "%s", USAGE);
        return 64;
    }
    std::vector<Entry> entries;
    if (!Collect(argv[2], entries)) {
        return 1;
    }
    // Checked before anything is written, so an empty source leaves an existing ZIP untouched.
    if (entries.empty()) {
        std::fprintf(stderr, "%s: no files\n", argv[2]);
        return 1;
    }
    // Written under another name first, so that a failed run leaves no package behind.
    const std::string zip = argv[3];
    const std::string part = zip + ".part";
    std::error_code ec;
    // The rename happens only after a complete write, and the comma then yields ec as the
    // condition. The part file lies beside the target, so the rename stays within one folder and
    // replaces an older package in one step. On either failure the part file is removed.
    if (!WriteZip(part, entries) || (fs::rename(part, zip, ec), ec)) {
        fs::remove(part, ec);
        return 1;
    }
    return 0;
}
