#include "formats/OdaListing.h"

#include <array>
#include <cmath>

#include "formats/OdaArchive.h"

namespace {

// Below this, a file's bytes say too little about how they are spread.
constexpr std::size_t SCRAMBLED_MINIMUM = 1024;
// Bits per byte above which bytes are spread as evenly as random ones: archives hold
// headers, names and sounds, which come nowhere near it.
constexpr double SCRAMBLED_ENTROPY = 7.5;

// The robot's own system archives are scrambled: no magic, and bytes spread like noise.
// Damage leaves a recognisable file behind.
bool LooksScrambled(std::span<const std::uint8_t> data) {
    if (data.size() < SCRAMBLED_MINIMUM) {
        return false;
    }
    std::array<std::uint64_t, 256> counts{};
    for (const std::uint8_t byte : data) {
        ++counts[byte];
    }
    double entropy = 0;
    for (const std::uint64_t count : counts) {
        if (count != 0) {
            const double p = static_cast<double>(count) / static_cast<double>(data.size());
            entropy -= p * std::log2(p);
        }
    }
    return entropy > SCRAMBLED_ENTROPY;
}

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
        error = LooksScrambled(data) ? ODA_SCRAMBLED
                                     : "no \"ODAR\" magic: damaged, or not an ODA archive";
        return 2;
    }
    std::string reserved;
    if (!reader.ReadBytes(COdaArchive::HEADER_SIZE - 16, reserved)) {
        error = "header shorter than 64 bytes";
        return 2;
    }
    listing.reservedZero = reserved.find_first_not_of('\0') == std::string::npos;
    if (listing.recordSize != COdaArchive::RECORD_SIZE) {
        error = "directory record size " + std::to_string(listing.recordSize) + ", not 144";
        return 2;
    }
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
