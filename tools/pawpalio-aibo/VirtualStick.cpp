#include "tools/pawpalio-aibo/VirtualStick.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "formats/FileBytes.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"

namespace {

constexpr std::uint32_t BASE_MCID_LIMIT = 26000;

struct Agent {
    std::uint32_t code;
    const char* name;
};

constexpr Agent AGENTS[] = {
    {0x1000, "CMAGENTTEACHINGMOTIONRECORDER"},
    {0x1010, "CMAGENTMOTIONPERFORMER"},
    {0x1020, "CMAGENTMOUTHPERFORMER"},
    {0x1030, "CMAGENTHEADPERFORMER"},
    {0x1040, "CMAGENTLEGPERFORMER"},
    {0x1050, "CMAGENTTAILPERFORMER"},
    {0x1060, "CMAGENTEARPERFORMER"},
    {0x1100, "CMAGENTRECOVERYPERFORMER"},
    {0x1120, "CMAGENTBITEENGINE"},
    {0x1130, "CMAGENTHEADMOTIONGENERATOR"},
    {0x1140, "CMAGENTLOCOMOTIONGENERATOR"},
    {0x2010, "CMAGENTSOUNDPERFORMER"},
    {0x2100, "CMAGENTSOUNDGENERATOR"},
    {0x3000, "CMAGENTMODELIGHT"},
    {0x3002, "CMAGENTSPOTLIGHT"},
    {0x3003, "CMAGENTLIVELIGHT"},
    {0x3020, "CMAGENTMOUTHLIGHT"},
    {0x3030, "CMAGENTFACELIGHT"},
    {0x3050, "CMAGENTTAILLIGHT"},
    {0x3060, "CMAGENTEARLIGHT"},
    {0x3070, "CMAGENTBACKLIGHT"},
    {0x3120, "CMAGENTBITEENGINELIGHT"},
    {0x8000, "CMAGENTABLEINFORMATION"},
    {0x9000, "CMAGENTPOWERPOSTUREMANAGER"},
};

// The model's MWC file names, in the order they are looked for.
constexpr const char* MWC_NAMES[] = {"ers-7.mwc", "ers-310.mwc", "ers-220.mwc", "ers-210.mwc"};

std::string TypeName(std::uint32_t agentCode) {
    switch (agentCode & 0xFF00) {
        case 0x1000:
            return "MOTION";
        case 0x2000:
            return "AUDIO";
        case 0x3000:
            return "LED";
        default:
            return "(invalid type)";
    }
}

// A regular file no larger than MAX_FILE; otherwise why not.
std::string CheckFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return "missing";
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > CVirtualStick::MAX_FILE) {
        return "larger than any Memory Stick holds";
    }
    return {};
}

}  // namespace

std::string AgentCodeText(std::uint32_t agentCode) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", agentCode);
    return text;
}

std::string AgentName(std::uint32_t agentCode) {
    for (const Agent& agent : AGENTS) {
        if (agent.code == agentCode) {
            return agent.name;
        }
    }
    return {};
}

const OdaListing::Record* VirtualArchive::Find(const std::string& name) const {
    for (const OdaListing::Record& record : listing.records) {
        if (record.name == name && record.insideFile) {
            return &record;
        }
    }
    return nullptr;
}

void CVirtualStick::Load(const std::string& folder) {
    std::string root = folder;
    if (!root.empty() && root.back() != '/') {
        root += '/';
    }
    needsLogin_ = !FileExists(ResolveCaseInsensitive(root + "OPEN-R/APP/PC/AMS/NOAUTH.CFG"));
    LoadMwc(ResolveCaseInsensitive(root + "OPEN-R/MW/CONF/"));
    const std::string data = ResolveCaseInsensitive(root + "OPEN-R/MW/DATA/P/");
    for (VirtualArchive* archive : {&motion_, &led_, &audio_}) {
        LoadArchive(data, *archive);
    }
    LoadProgram(ResolveCaseInsensitive(root + "OPEN-R/APP/PC/AMS/r-code.r"));
}

void CVirtualStick::LoadMwc(const std::string& conf) {
    for (const char* name : MWC_NAMES) {
        const std::string path = ResolveCaseInsensitive(conf + name);
        if (!FileExists(path)) {
            continue;
        }
        mwcName_ = name;
        if (const std::string problem = CheckFile(path); !problem.empty()) {
            problems_.push_back(std::string("OPEN-R/MW/CONF/") + name + ": " + problem);
            return;
        }
        const int result = mwc_.LoadMwcFile(path);
        mwcLoaded_ = result == 0;
        if (!mwcLoaded_) {
            problems_.push_back(std::string("OPEN-R/MW/CONF/") + name + ": " +
                                (result == 2 ? "cut short or malformed" : "cannot be read") +
                                "; no item can be played");
            return;
        }
        for (const MwcChunk& chunk : mwc_.chunks()) {
            if (chunk.mcid < BASE_MCID_LIMIT) {
                for (const MwcRecord& record : chunk.records) {
                    baseNames_.insert(record.name);
                }
            }
        }
        return;
    }
    problems_.push_back(
        "OPEN-R/MW/CONF/ holds no ers-7.mwc, ers-310.mwc, ers-220.mwc or "
        "ers-210.mwc; no item can be played");
}

void CVirtualStick::LoadArchive(const std::string& folder, VirtualArchive& archive) {
    const std::string path = ResolveCaseInsensitive(folder + archive.file);
    const std::string shown = "OPEN-R/MW/DATA/P/" + archive.file;
    if (const std::string problem = CheckFile(path); !problem.empty()) {
        problems_.push_back(shown + ": " + problem);
        return;
    }
    if (ReadFileBytes(path, archive.bytes) != 0) {
        problems_.push_back(shown + ": cannot be read");
        return;
    }
    std::string error;
    archive.loaded = ReadOdaListing(archive.bytes, archive.listing, error) == 0;
    if (!archive.loaded) {
        problems_.push_back(shown + ": " + error);
        return;
    }
    for (const OdaListing::Record& record : archive.listing.records) {
        if (!record.insideFile) {
            problems_.push_back(shown + ": the data of " + record.name +
                                " lies past the file's end");
        }
    }
}

void CVirtualStick::LoadProgram(const std::string& path) {
    switch (ReadWholeFile(path, program_)) {
        case 0:
            hasProgram_ = true;
            return;
        case 2:
            problems_.push_back("OPEN-R/APP/PC/AMS/r-code.r: larger than the robot holds");
            break;
        default:
            problems_.push_back("OPEN-R/APP/PC/AMS/r-code.r: missing or unreadable");
            break;
    }
    program_.clear();
}

const VirtualArchive* CVirtualStick::ArchiveOfType(std::uint32_t agentCode) const {
    switch (agentCode & 0xFF00) {
        case 0x1000:
            return &motion_;
        case 0x2000:
            return &audio_;
        case 0x3000:
            return &led_;
        default:
            return nullptr;
    }
}

bool CVirtualStick::Item(std::uint32_t mcid, std::vector<PlayedRecord>& records) const {
    records.clear();
    const MwcChunk* found = nullptr;
    for (const MwcChunk& chunk : mwc_.chunks()) {
        if (chunk.mcid == mcid) {
            found = &chunk;
            break;
        }
    }
    if (!mwcLoaded_ || found == nullptr) {
        return false;
    }
    for (const MwcRecord& record : found->records) {
        PlayedRecord played;
        played.type = TypeName(record.agentCode);
        played.agentCode = record.agentCode;
        played.agent = AgentName(record.agentCode);
        if (played.agent.empty()) {
            played.agent = "agent " + AgentCodeText(record.agentCode);
        }
        played.repeat = record.int1;
        played.dataName = record.name;
        const VirtualArchive* archive = ArchiveOfType(record.agentCode);
        const OdaListing::Record* entry = archive != nullptr ? archive->Find(record.name) : nullptr;
        if (found->mcid < BASE_MCID_LIMIT || (entry == nullptr && baseNames_.count(record.name))) {
            played.present = true;
            played.where = "base content";
        } else if (entry != nullptr) {
            played.present = true;
            played.archive = archive;
            played.entry = entry;
            played.where = "in " + archive->file + " (" + std::to_string(entry->size) + " bytes)";
        } else {
            played.where = archive != nullptr ? "MISSING from " + archive->file
                                              : "MISSING (no archive holds this type)";
        }
        records.push_back(std::move(played));
    }
    return true;
}

int CVirtualStick::WaveDurationMs(const std::uint8_t* data, std::size_t size) {
    ByteReader reader(std::span<const std::uint8_t>(data, size));
    std::array<char, 4> tag{};
    std::uint32_t length = 0;
    if (!reader.ReadTag(tag) || tag != MakeTag("RIFF") || !reader.ReadU32(length) ||
        !reader.ReadTag(tag) || tag != MakeTag("WAVE")) {
        return 0;
    }
    std::uint32_t byteRate = 0;
    while (reader.ReadTag(tag) && reader.ReadU32(length)) {
        if (tag == MakeTag("fmt ") && length >= 12) {
            std::uint32_t rate = 0;
            if (!reader.Skip(4) || !reader.ReadU32(rate) || !reader.ReadU32(byteRate) ||
                !reader.Skip(length - 12)) {
                return 0;
            }
        } else if (tag == MakeTag("data")) {
            const std::uint64_t bytes = std::min<std::uint64_t>(length, reader.remaining());
            return byteRate == 0 ? 0 : static_cast<int>(bytes * 1000 / byteRate);
        } else if (!reader.Skip(length + (length & 1))) {
            return 0;
        }
    }
    return 0;
}
