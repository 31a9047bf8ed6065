#include <cstdio>

#include "formats/MwcFile.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace {

const char* LoadProblem(int result) {
    switch (result) {
        case 1:
            return "cannot be opened";
        case 2:
            return "the data is short or malformed";
        default:
            return "memory exhausted";
    }
}

const char* SaveProblem(int result) {
    switch (result) {
        case 1:
            return "cannot be created";
        case 2:
            return "a write came up short";
        default:
            return "nothing has been loaded";
    }
}

int Load(CMwcFile& file, const std::string& path) {
    const int result = file.LoadMwcFile(path);
    if (result != 0) {
        std::fprintf(stderr, "%s: %s (result %d, after %zu complete chunks)\n", path.c_str(),
                     LoadProblem(result), result, file.chunks().size());
    }
    return result;
}

int CopyMwc(const std::vector<std::string>& arguments) {
    CMwcFile file;
    const int loaded = Load(file, arguments[0]);
    if (loaded != 0) {
        return loaded;
    }
    const int saved = file.SaveMwcFile(arguments[1]);
    if (saved != 0) {
        std::fprintf(stderr, "%s: %s (result %d)\n", arguments[1].c_str(), SaveProblem(saved),
                     saved);
    }
    return saved;
}

int DumpMwc(const std::vector<std::string>& arguments) {
    CMwcFile file;
    const int loaded = Load(file, arguments[0]);
    if (loaded != 0) {
        return loaded;
    }
    const auto& header = file.header();
    std::printf("header magic %s kept %s chunks %u records %u\n",
                Quoted({header.magic.data(), header.magic.size()}).c_str(),
                Hex32(header.keptValue).c_str(), header.chunkCount, header.recordTotal);
    for (const auto& chunk : file.chunks()) {
        std::printf("chunk %u records %u\n", chunk.mcid, chunk.recordCount());
        for (const auto& r : chunk.records) {
            std::printf("  record %s agent %s int1 %d hex1 %s hex2 %s int2 %u int3 %u name %s\n",
                        Quoted({r.tag.data(), r.tag.size()}).c_str(), Hex32(r.agentCode).c_str(),
                        r.int1, Hex32(r.hex1).c_str(), Hex32(r.hex2).c_str(), r.int2, r.int3,
                        Quoted(r.name).c_str());
        }
    }
    return 0;
}

}  // namespace

std::vector<StickCommand> MwcCommands() {
    return {
        {"copy-mwc", "IN OUT", 2, 2,
         "Loads a binary MWC file and saves it again (chunk count and record total\n"
         "recomputed). Exits with the first non-zero result: of the load (1 cannot be\n"
         "opened, 2 short or malformed, 4 memory exhausted), else of the save (1 cannot\n"
         "be created, 2 a write came up short).",
         CopyMwc},
        {"dump-mwc", "FILE", 1, 1,
         "Lists a binary MWC file: the header as read, then per chunk\n"
         "  header magic MAGIC kept VALUE chunks COUNT records TOTAL\n"
         "  chunk MCID records COUNT\n"
         "    record TAG agent CODE int1 N hex1 X hex2 X int2 N int3 N name NAME\n"
         "with texts quoted (\\xNN for other bytes). Exits with the load's result.",
         DumpMwc},
    };
}
