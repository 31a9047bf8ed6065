/*
 * Collects archive entries in call order and lets libarchive turn them into a ZIP in memory. The
 * chained setters only record entries and options, so encryption and storing cover the whole
 * archive wherever they stand in the chain. bytes() builds the archive anew at each call, and
 * write() puts that result into a file.
 */
#include "tests/support/ZipBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>

namespace {

// The void pointer is the string handed to archive_write_open; returning the full length tells
// libarchive that the whole block was consumed.
la_ssize_t Collect(archive*, void* data, const void* buffer, size_t length) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

int NoOp(archive*, void*) {
    return ARCHIVE_OK;
}

}  // namespace

ZipBuilder& ZipBuilder::file(const std::string& name, const std::string& data) {
    entries_.push_back({name, data, {}, AE_IFREG});
    return *this;
}

ZipBuilder& ZipBuilder::folder(const std::string& name) {
    entries_.push_back({name, {}, {}, AE_IFDIR});
    return *this;
}

ZipBuilder& ZipBuilder::symlink(const std::string& name, const std::string& target) {
    entries_.push_back({name, {}, target, AE_IFLNK});
    return *this;
}

ZipBuilder& ZipBuilder::encrypt(const std::string& password) {
    password_ = password;
    return *this;
}

ZipBuilder& ZipBuilder::stored() {
    stored_ = true;
    return *this;
}

std::string ZipBuilder::bytes() const {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Turns off the padding of the last block, so no filler bytes follow the end of the archive.
    archive_write_set_bytes_in_last_block(a, 1);
    if (stored_) {
        archive_write_set_format_option(a, "zip", "compression", "store");
    }
    // libarchive accepts format options only before the archive is opened, so both option blocks
    // stand ahead of archive_write_open.
    if (!password_.empty()) {
        archive_write_set_format_option(a, "zip", "encryption", "zipcrypt");
        archive_write_set_passphrase(a, password_.c_str());
    }
    archive_write_open(a, &out, NoOp, Collect, NoOp);
    for (const Entry& e : entries_) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, static_cast<unsigned>(e.type));
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        // The size belongs in the header, which goes out before the data; folders and links have 0
        // here and skip the data call below.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        if (e.type == AE_IFLNK) {
            archive_entry_copy_symlink(entry, e.target.c_str());
        }
        archive_write_header(a, entry);
        if (!e.data.empty()) {
            archive_write_data(a, e.data.data(), e.data.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory through Collect, so out is complete only after
    // this call.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

bool ZipBuilder::write(const std::string& path) const {
    const std::string data = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Even a ZIP without entries has a 22-byte end record, so an empty string means that nothing
    // was produced.
    return !data.empty() && out.good();
}
