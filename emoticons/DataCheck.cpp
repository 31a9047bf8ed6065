/*
 * Translates agent names to codes and codes to data types, and uses the types to find records
 * whose data is nowhere on the stick. FindMissingData first collects the names used by base
 * chunks, then tests the records of the other chunks against those names and the archive of the
 * record's type. CheckDataPresence supplies the archive lookup and reduces the list to one
 * message.
 */
#include "emoticons/DataCheck.h"

#include <set>
#include <string_view>

#include "formats/MwcFile.h"
#include "formats/OdaArchive.h"

namespace {

struct Agent {
    std::string_view identifier;
    std::uint32_t code;
};

// Identifiers must be in upper case, because AgentCode converts its input before comparing. Codes
// must stay unique, or AgentIdentifier would find only the first.
constexpr Agent AGENTS[] = {
    {"CMAGENTTEACHINGMOTIONRECORDER", 0x1000},
    {"CMAGENTMOTIONPERFORMER", 0x1010},
    {"CMAGENTMOUTHPERFORMER", 0x1020},
    {"CMAGENTHEADPERFORMER", 0x1030},
    {"CMAGENTLEGPERFORMER", 0x1040},
    {"CMAGENTTAILPERFORMER", 0x1050},
    {"CMAGENTEARPERFORMER", 0x1060},
    {"CMAGENTRECOVERYPERFORMER", 0x1100},
    {"CMAGENTBITEENGINE", 0x1120},
    {"CMAGENTHEADMOTIONGENERATOR", 0x1130},
    {"CMAGENTLOCOMOTIONGENERATOR", 0x1140},
    {"CMAGENTSOUNDPERFORMER", 0x2010},
    {"CMAGENTSOUNDGENERATOR", 0x2100},
    {"CMAGENTMODELIGHT", 0x3000},
    {"CMAGENTSPOTLIGHT", 0x3002},
    {"CMAGENTLIVELIGHT", 0x3003},
    {"CMAGENTMOUTHLIGHT", 0x3020},
    {"CMAGENTFACELIGHT", 0x3030},
    {"CMAGENTTAILLIGHT", 0x3050},
    {"CMAGENTEARLIGHT", 0x3060},
    {"CMAGENTBACKLIGHT", 0x3070},
    {"CMAGENTBITEENGINELIGHT", 0x3120},
    {"CMAGENTABLEINFORMATION", 0x8000},
    {"CMAGENTPOWERPOSTUREMANAGER", 0x9000},
};

// Changes ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool InArchive(const COdaArchive& archive, const std::string& name) {
    return archive.FindOdaEntry(name) >= 0;
}

}  // namespace

std::uint32_t AgentCode(const std::string& identifier) {
    const std::string upper = UpperCase(identifier);
    for (const Agent& agent : AGENTS) {
        if (agent.identifier == upper) {
            return agent.code;
        }
    }
    // Code 0 has no data type, so a record with an unknown agent passes the check only if a base
    // chunk uses its name.
    return 0;
}

std::string AgentIdentifier(std::uint32_t code) {
    for (const Agent& agent : AGENTS) {
        if (agent.code == code) {
            return std::string(agent.identifier);
        }
    }
    return {};
}

DataType RecordDataType(std::uint32_t agentCode) {
    // The second-lowest byte decides: 0x1040 gives 0x1000, which is motion, while 0x1120 gives
    // 0x1100 and is invalid although its agent is in the table.
    switch (agentCode & 0xFF00) {
        case 0x1000:
            return DataType::Motion;
        case 0x2000:
            return DataType::Audio;
        case 0x3000:
            return DataType::Led;
        default:
            return DataType::Invalid;
    }
}

const char* DataTypeName(DataType type) {
    switch (type) {
        case DataType::Motion:
            return "MOTION";
        case DataType::Audio:
            return "AUDIO";
        case DataType::Led:
            return "LED";
        case DataType::Invalid:
            break;
    }
    return "(invalid type)";
}

std::string MissingData::Text() const {
    return name + " is missing in type " + DataTypeName(type);
}

std::vector<MissingData> FindMissingData(const CMwcFile& mwc, const ArchiveLookup& inArchive) {
    // Collected in a pass of its own, so a base chunk counts even when it stands after the chunk
    // that needs its name.
    std::set<std::string> baseNames;
    for (const MwcChunk& chunk : mwc.chunks()) {
        if (chunk.mcid < BASE_MCID_LIMIT) {
            for (const MwcRecord& record : chunk.records) {
                baseNames.insert(record.name);
            }
        }
    }
    std::vector<MissingData> missing;
    for (const MwcChunk& chunk : mwc.chunks()) {
        if (chunk.mcid < BASE_MCID_LIMIT) {
            continue;
        }
        for (const MwcRecord& record : chunk.records) {
            const DataType type = RecordDataType(record.agentCode);
            // A base name is enough whatever the record's type. Without a valid type there is no
            // archive to ask, so the lookup is not called.
            const bool present = baseNames.count(record.name) > 0 ||
                                 (type != DataType::Invalid && inArchive(type, record.name));
            if (!present) {
                // One entry per record: a name missing in two records is listed twice.
                missing.push_back({chunk.mcid, record.name, type});
            }
        }
    }
    return missing;
}

std::uint32_t CheckDataPresence(const CMwcFile& mwc, const COdaArchive& audio,
                                const COdaArchive& led, const COdaArchive& motion,
                                std::string& message) {
    const auto missing = FindMissingData(mwc, [&](DataType type, const std::string& name) {
        switch (type) {
            case DataType::Audio:
                return InArchive(audio, name);
            case DataType::Led:
                return InArchive(led, name);
            // Only motion arrives here, since FindMissingData never asks about an invalid type.
            default:
                return InArchive(motion, name);
        }
    });
    if (missing.empty()) {
        return 0;
    }
    // Of several missing items the last one found is reported. When nothing is missing, message
    // keeps what the caller had in it.
    message = missing.back().Text();
    return missing.back().mcid;
}
