// libarchive and what it brings (four libraries) are opened when the program first reads
// a package, not at every start: each function the program calls stands in for the
// library's own.
#include <archive.h>
#include <archive_entry.h>

#include "platform/LoadedLibrary.h"

namespace {

// The 13 is the library's ABI number. The signatures below come from the installed headers, so
// both must describe the same ABI.
const char* const kLibrary = "libarchive.so.13";

}  // namespace

// The bodies below have no return statement, so the macro has to hand back the library's result
// itself. The name passed must be spelled exactly like the library's function.
#define LIBARCHIVE(name, ...) CALL_REQUIRED(kLibrary, name, __VA_ARGS__)

// Reading goes in this order: new, format support, open, then header and data blocks for each
// entry, and free at the end.
archive* archive_read_new(void) {
    LIBARCHIVE(archive_read_new);
}
// This reader finds entries through the directory at the end of a ZIP, so the input must be able
// to seek.
int archive_read_support_format_zip_seekable(archive* a) {
    LIBARCHIVE(archive_read_support_format_zip_seekable, a);
}
int archive_read_open_filename(archive* a, const char* filename, size_t block_size) {
    LIBARCHIVE(archive_read_open_filename, a, filename, block_size);
}
// The entry belongs to the reader and is reused by the next call, so names taken from it must be
// copied to outlast it.
int archive_read_next_header(archive* a, archive_entry** entry) {
    LIBARCHIVE(archive_read_next_header, a, entry);
}
// The block stays in the library's memory until the next read. Its offset may skip a hole, which
// is why the write side takes an offset too.
int archive_read_data_block(archive* a, const void** buff, size_t* size, la_int64_t* offset) {
    LIBARCHIVE(archive_read_data_block, a, buff, size, offset);
}
int archive_read_free(archive* a) {
    LIBARCHIVE(archive_read_free, a);
}

archive* archive_write_disk_new(void) {
    LIBARCHIVE(archive_write_disk_new);
}
int archive_write_disk_set_options(archive* a, int flags) {
    LIBARCHIVE(archive_write_disk_set_options, a, flags);
}
int archive_write_header(archive* a, archive_entry* entry) {
    LIBARCHIVE(archive_write_header, a, entry);
}
la_ssize_t archive_write_data_block(archive* a, const void* buff, size_t size, la_int64_t offset) {
    LIBARCHIVE(archive_write_data_block, a, buff, size, offset);
}
int archive_write_finish_entry(archive* a) {
    LIBARCHIVE(archive_write_finish_entry, a);
}
// Folder attributes put off while entries were written are applied here, so the result counts as
// much as that of a write.
int archive_write_close(archive* a) {
    LIBARCHIVE(archive_write_close, a);
}
int archive_write_free(archive* a) {
    LIBARCHIVE(archive_write_free, a);
}

const char* archive_entry_pathname(archive_entry* entry) {
    LIBARCHIVE(archive_entry_pathname, entry);
}
// Null when the stored name cannot be converted to UTF-8.
const char* archive_entry_pathname_utf8(archive_entry* entry) {
    LIBARCHIVE(archive_entry_pathname_utf8, entry);
}
void archive_entry_set_pathname(archive_entry* entry, const char* name) {
    LIBARCHIVE(archive_entry_set_pathname, entry, name);
}
__LA_MODE_T archive_entry_filetype(archive_entry* entry) {
    LIBARCHIVE(archive_entry_filetype, entry);
}
void archive_entry_set_perm(archive_entry* entry, __LA_MODE_T mode) {
    LIBARCHIVE(archive_entry_set_perm, entry, mode);
}
// Null for an entry that is not a hard link.
const char* archive_entry_hardlink(archive_entry* entry) {
    LIBARCHIVE(archive_entry_hardlink, entry);
}
int archive_entry_is_encrypted(archive_entry* entry) {
    LIBARCHIVE(archive_entry_is_encrypted, entry);
}
la_int64_t archive_entry_size(archive_entry* entry) {
    LIBARCHIVE(archive_entry_size, entry);
}
// Tells a size of 0 from a size that is not known.
int archive_entry_size_is_set(archive_entry* entry) {
    LIBARCHIVE(archive_entry_size_is_set, entry);
}
