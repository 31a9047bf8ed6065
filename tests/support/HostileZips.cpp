/*
 * Lists makers of bad archives, each paired with a name for test messages. The list is built once,
 * but an archive is made only when its maker is called, so the big ones take no memory until then.
 * Most makers ignore the outside folder; the absolute name and the symbolic link are built from
 * it.
 */
#include "tests/support/HostileZips.h"

#include "platform/Zip.h"
#include "tests/support/ZipBuilder.h"

namespace {

// The names e0, e1 and so on are all different and the contents empty, so the number of entries is
// the only thing out of the ordinary.
std::string ManyEntries(std::size_t count) {
    ZipBuilder many;
    for (std::size_t i = 0; i < count; ++i) {
        many.file("e" + std::to_string(i), "");
    }
    return many.bytes();
}

}  // namespace

const std::vector<HostileZip>& HostileZips() {
    static const std::vector<HostileZip> zips = {
        {"not a zip", [](auto&) { return std::string("plain text, not an archive"); }},
        {"empty file", [](auto&) { return std::string(); }},
        {"truncated",
         [](auto&) {
             // Stored data does not shrink, so the cut at 3,000 bytes falls within the 5,000 of
             // the second entry and takes the directory at the archive's end with it.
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
             // Neither name leaves the destination by itself; the second entry would be written
             // through the link made by the first.
             return ZipBuilder().symlink("link", p).file("link/evil.txt", "x").bytes();
         }},
        {"encrypted",
         [](auto&) { return ZipBuilder().encrypt("pw").file("trigger.txt", "x").bytes(); }},
        {"a good entry, then dot-dot",
         [](auto&) {
             // Extraction that checks each name just before writing it would already have left
             // trigger.txt behind.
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
             // 150 times "d/" makes 300 characters, so the whole name has 305.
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
