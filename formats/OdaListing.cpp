/*
 * Reads an archive's header and directory from memory, field by field in the order COdaArchive
 * writes them. ReadOdaListing checks the magic and the record size before ReadRecord takes the
 * records one after another. Entry data is not looked at; a record that points past the end is
 * marked, not treated as an error.
 */
#include "formats/OdaListing.h"

#include "formats/OdaArchive.h"

namespace {

bool ReadRecord(ByteReader& reader, OdaListing::Record& record, std::uint64_t fileSize) {
    std::string field;
    if (!reader.ReadTag(record.type) || !reader.ReadBytes(COdaArchive::NAME_FIELD, field) ||
        !reader.ReadU32(record.offset) || !reader.ReadU32(record.size) ||
        !reader.ReadU32(record.reserved)) {
        return false;
    }
    // Without a zero byte find gives npos, and the name is the whole field.
    record.name = field.substr(0, field.find('\0'));
    // Added in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and seem to fit.
    record.insideFile = std::uint64_t{record.offset} + record.size <= fileSize;
    return true;
}

}  // namespace

int ReadOdaListing(std::span<const std::uint8_t> data, OdaListing& listing, std::string& error) {
    listing = OdaListing();
    error.clear();
    listing.fileSize = data.size();
    ByteReader reader(data);
    if (!reader.ReadTag(listing.magic) || !reader.ReadU32(listing.version) ||
        !reader.ReadU32(listing.entryCount) || !reader.ReadU32(listing.recordSize)) {
        error = "header shorter than 64 bytes";
        return 2;
    }
    if (listing.magic != MakeTag("ODAR")) {
        error = "no \"ODAR\" magic";
        return 2;
    }
    std::string reserved;
    if (!reader.ReadBytes(COdaArchive::HEADER_SIZE - 16, reserved)) {
        error = "header shorter than 64 bytes";
        return 2;
    }
    listing.reservedZero = reserved.find_first_not_of('\0') == std::string::npos;
    // Checked before the loop because ReadRecord reads a fixed layout and would drift with another
    // size.
    if (listing.recordSize != COdaArchive::RECORD_SIZE) {
        error = "directory record size " + std::to_string(listing.recordSize) + ", not 144";
        return 2;
    }
    // The count comes from the data, so no space is reserved for it; too high a count ends at the
    // first incomplete record.
    for (std::uint32_t i = 0; i < listing.entryCount; ++i) {
        OdaListing::Record record;
        if (!ReadRecord(reader, record, listing.fileSize)) {
            error = "directory ends after " + std::to_string(i) + " of " +
                    std::to_string(listing.entryCount) + " records";
            return 2;
        }
        listing.records.push_back(std::move(record));
    }
    return 0;
}
