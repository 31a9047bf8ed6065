/*
 * Lists the contents of ODA archives and builds new ones from data files. DumpOda unpacks the file
 * if it is compressed, parses it and prints as much as could be parsed, while PackOda collects
 * files in a COdaArchive and writes it at the end. Neither handler has options: they index the
 * words directly and rely on the smallest word count given in the table of OdaCommands.
 */
#include <cstdio>

#include "formats/Gzip.h"
#include "formats/OdaArchive.h"
#include "formats/OdaListing.h"
#include "platform/FileUtils.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace {

int DumpOda(const std::vector<std::string>& arguments) {
    const std::string& path = arguments[0];
    Bytes data;
    if (ReadWholeFileBelow(path, FORMAT_READ_LIMIT, data) != 0) {
        std::fprintf(stderr, "%s: cannot be opened\n", path.c_str());
        return 1;
    }
    bool compressed = false;
    // Data that is not compressed also passes as Ok and leaves compressed false. Unpacking
    // replaces data, so the size printed below is the unpacked one.
    if (UnpackGzip(data, &compressed) != GunzipResult::Ok) {
        std::fprintf(stderr, "%s: a damaged or oversized gzip file\n", path.c_str());
        return 2;
    }
    if (compressed) {
        std::printf("gzip-compressed, %zu bytes unpacked\n", data.size());
    }
    OdaListing listing;
    std::string error;
    const int result = ReadOdaListing(data, listing, error);
    // A file without the ODAR tag ends here with only the error. A damaged archive that has the
    // tag is still listed as far as it was read, and its error and result follow after the
    // listing.
    if (result != 0 && listing.magic != MakeTag("ODAR")) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return result;
    }
    std::printf("header magic %s version %s entries %u record-size %u reserved %s size %llu\n",
                Quoted({listing.magic.data(), listing.magic.size()}).c_str(),
                Hex32(listing.version).c_str(), listing.entryCount, listing.recordSize,
                listing.reservedZero ? "zero" : "not-zero",
                static_cast<unsigned long long>(listing.fileSize));
    bool inside = true;
    for (const auto& record : listing.records) {
        std::printf("entry %s offset %u size %u reserved %u name %s%s\n",
                    Quoted({record.type.data(), record.type.size()}).c_str(), record.offset,
                    record.size, record.reserved, Quoted(record.name).c_str(),
                    record.insideFile ? "" : " outside-file");
        // One entry outside the file is enough to make the exit code 2, but the remaining entries
        // are still listed.
        inside = inside && record.insideFile;
    }
    if (result != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return result;
    }
    return inside ? 0 : 2;
}

// Adds the files in the order given and writes the archive once, after the last of them.
int PackOda(const std::vector<std::string>& arguments) {
    COdaArchive archive;
    // Starts at 1 because word 0 is the output file. With no other word the loop does nothing and
    // an archive without entries is written.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A file that cannot be added is reported by its number and left out, without changing the
        // exit code. Giving the same file twice prints 0 and then 2, and the exit code still comes
        // from WriteOdaFile alone.
        std::printf("%d %s\n", archive.AddOdaFile(arguments[i]), arguments[i].c_str());
    }
    const int result = archive.WriteOdaFile(arguments[0]);
    if (result != 0) {
        std::fprintf(stderr, "%s: %s (result %d)\n", arguments[0].c_str(),
                     result == 1 ? "cannot be created" : "a write came up short", result);
    }
    return result;
}

}  // namespace

std::vector<StickCommand> OdaCommands() {
    return {
        {"dump-oda", "FILE", 1, 1,
         "Lists an ODA archive's header and directory (a gzip-compressed archive is\n"
         "unpacked first, and a line says so):\n"
         "  header magic MAGIC version VALUE entries COUNT record-size N\n"
         "         reserved zero|not-zero size BYTES\n"
         "  entry TYPE offset N size N reserved N name NAME [outside-file]\n"
         "with texts quoted (\\xNN for other bytes). Exits 0 when the archive is sound,\n"
         "1 when the file cannot be opened, 2 when it is short, damaged, not an archive\n"
         "or scrambled (\"looks encrypted: the robot's own system archive\"), or an\n"
         "entry's data lies outside the file.",
         DumpOda},
        {"pack-oda", "OUT FILE...", 1, ANY_NUMBER,
         "Builds an ODA archive from data files in the order given and writes it to OUT.\n"
         "Prints one line per file, \"RESULT FILE\": 0 added, 1 cannot be read, 2 an entry\n"
         "of that name exists already. Exits 0 when OUT was written, 1 when it cannot be\n"
         "created, 2 when a write came up short.",
         PackOda},
    };
}
