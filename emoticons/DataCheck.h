#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMwcFile;
class COdaArchive;

// Chunks below this MCID are the base image's own content: their data is the robot's, and
// their data names count as present for every other chunk.
inline constexpr std::uint32_t BASE_MCID_LIMIT = 26000;

// The agent number of an MWC.CFG agent identifier (any letter case); 0 for an unknown one.
std::uint32_t AgentCode(const std::string& identifier);
// The identifier of an agent number ("CMAGENTMOTIONPERFORMER"); empty for an unknown one.
std::string AgentIdentifier(std::uint32_t code);

// The archive a record's data must be in, from bits 8 to 15 of its agent code.
enum class DataType { Motion, Audio, Led, Invalid };
DataType RecordDataType(std::uint32_t agentCode);
// "MOTION", "AUDIO", "LED" or "(invalid type)".
const char* DataTypeName(DataType type);

// A record whose data is neither in the archive of its type nor among the base names.
struct MissingData {
    std::uint32_t mcid;
    std::string name;
    DataType type;

    // name + " is missing in type " + the type's name.
    std::string Text() const;
};

// Whether an archive of that type holds an entry of exactly that name (never asked for
// DataType::Invalid).
using ArchiveLookup = std::function<bool(DataType type, const std::string& name)>;

// Every record of every chunk from BASE_MCID_LIMIT on whose data is missing, in file order.
std::vector<MissingData> FindMissingData(const CMwcFile& mwc, const ArchiveLookup& inArchive);

// 0 when all data is present; otherwise the MCID of the chunk of the last missing item, and
// message says which item it is.
std::uint32_t CheckDataPresence(const CMwcFile& mwc, const COdaArchive& audio,
                                const COdaArchive& led, const COdaArchive& motion,
                                std::string& message);
