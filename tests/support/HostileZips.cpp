/*
 * Builds archives in memory that extraction has to refuse. HostileZips returns a table that pairs
 * a label with a function, and the bytes come into being only when a test calls that function with
 * its outside folder. Most entries are put together by ZipBuilder. UnderstateSize works
 * differently: it takes a finished archive and patches its header fields through the little-endian
 * helpers.
 */
#include "tests/support/HostileZips.h"

#include "platform/Zip.h"
#include "tests/support/ZipBuilder.h"

namespace {

// The names e0, e1 and so on are all distinct and the entries are empty, so the number of entries
// is the only thing unusual about the archive.
std::string ManyEntries(std::size_t count) {
    ZipBuilder many;
    for (std::size_t i = 0; i < count; ++i) {
        many.file("e" + std::to_string(i), "");
    }
    return many.bytes();
}

// Writes the lowest byte first, as ZIP does: 0x01020304 becomes 04 03 02 01. It overwrites in
// place, so the four bytes must already exist in the string.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
}

// Going through unsigned char matters where char is signed: a byte of 0x80 or more would otherwise
// turn negative and spoil the upper bits. Bytes 34 12 give 0x1234.
std::uint16_t U16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    // The upper half is widened before the shift, so that a set top bit does not overflow a signed
    // int.
    return U16(bytes, at) | static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

}  // namespace

// Works on its own copy of the archive. If no record bears the name, that copy is returned
// unchanged.
std::string UnderstateSize(std::string zip, const std::string& name, std::uint32_t size) {
    // The central directory's record of the entry: flags at 8, CRC at 16, compressed size at
    // 20, size at 24, name length at 28, local header's offset at 42, name at 46.
    const std::string central = "PK\x01\x02";
    for (std::size_t at = zip.find(central); at != std::string::npos;
         at = zip.find(central, at + 4)) {
        // The length test comes first, as it keeps the fixed-offset reads below inside the string.
        // Comparing the name's length as well as its text stops "a.txt" from matching a record for
        // "a.txt.bak".
        if (at + 46 > zip.size() || U16(zip, at + 28) != name.size() ||
            zip.compare(at + 46, name.size(), name) != 0) {
            continue;
        }
        // No data descriptor after the data: the headers alone say what the entry holds. The
        // local header (flags at 6, CRC at 14) takes the central record's CRC and sizes.
        const std::size_t local = U32(zip, at + 42);
        // Bit 3 (0x08) of the flags announces a data descriptor. With it set, the local header may
        // hold zeros for CRC and sizes, which is why the real values are copied from the central
        // record.
        zip[at + 8] = static_cast<char>(zip[at + 8] & ~0x08);
        zip[local + 6] = static_cast<char>(zip[local + 6] & ~0x08);
        PutU32(zip, local + 14, U32(zip, at + 16));
        PutU32(zip, local + 18, U32(zip, at + 20));
        // The same false size goes into both headers, so comparing them with each other reveals
        // nothing; only unpacking the data does.
        PutU32(zip, local + 22, size);
        PutU32(zip, at + 24, size);
    }
    return zip;
}

const std::vector<HostileZip>& HostileZips() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<HostileZip> zips = {
        {"not a zip", [](auto&) { return std::string("plain text, not an archive"); }},
        {"empty file", [](auto&) { return std::string(); }},
        {"truncated",
         [](auto&) {
             // Stored without compression, the 5000 bytes keep the archive longer than 3000, so
             // the cut falls inside the second entry's data. The first entry is still whole, but
             // the central directory at the end is gone.
             return ZipBuilder()
                 .stored()
                 .file("trigger.txt", "wag")
                 .file("ers-7/mwc.cfg", std::string(5000, 'x'))
                 .bytes()
                 .substr(0, 3000);
         }},
        {"dot-dot", [](auto&) { return ZipBuilder().file("../evil.txt", "x").bytes(); }},
        {"dot-dot inside",
         [](auto&) { return ZipBuilder().file("a/../../evil.txt", "x").bytes(); }},
        {"dot-dot with backslashes",
         [](auto&) { return ZipBuilder().file("a\\..\\..\\evil.txt", "x").bytes(); }},
        {"absolute", [](auto& p) { return ZipBuilder().file(p + "evil.txt", "x").bytes(); }},
        {"symbolic link",
         [](auto& p) {
             // The link points to the outside folder and the next entry is written through it:
             // each name looks harmless, yet following the link would put evil.txt outside.
             return ZipBuilder().symlink("link", p).file("link/evil.txt", "x").bytes();
         }},
        {"encrypted",
         [](auto&) { return ZipBuilder().encrypt("pw").file("trigger.txt", "x").bytes(); }},
        {"a good entry, then dot-dot",
         [](auto&) {
             // The valid entry comes first, so an extractor that checks names only as it writes
             // would already have left a file behind.
             return ZipBuilder().file("trigger.txt", "x").file("../evil.txt", "y").bytes();
         }},
        {"a file, then a folder of its name",
         [](auto&) {
             return ZipBuilder().file("trigger.txt", "x").folder("trigger.txt/").bytes();
         }},
        {"a file inside a file",
         [](auto&) { return ZipBuilder().file("ers-7", "x").file("ers-7/mwc.cfg", "").bytes(); }},
        {"nested very deep",
         [](auto&) {
             // 150 levels of "d/" make a path of 300 characters before the file name.
             std::string deep;
             for (int i = 0; i < 150; ++i) {
                 deep += "d/";
             }
             return ZipBuilder().file(deep + "x.txt", "x").bytes();
         }},
        {"one entry too many", [](auto&) { return ManyEntries(UNZIP_MAX_ENTRIES + 1); }},
        {"100,000 tiny entries", [](auto&) { return ManyEntries(100000); }},
        {"expands beyond the limit",
         [](auto&) {
             return ZipBuilder().file("big.bin", std::string(UNZIP_MAX_EXPANDED, '\0')).bytes();
         }},
    };
    return zips;
}
