/*
 * Loads a Memory Stick folder into memory and tells what each item on it is made of. Load reads
 * the owner file, the MWC file, the three archives and the program in turn; a part that fails adds
 * a line to problems_ and the others are still read. Item then joins the records of an MWC chunk
 * to archive entries by name, so it finds nothing until Load has read an MWC file. The records it
 * returns point into this object's archives and must not outlive them.
 */
#include "tools/pawpalio-aibo/VirtualStick.h"

#include <cstdio>

#include "emoticons/DataCheck.h"
#include "emoticons/StickImage.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"

namespace {

// The model's MWC file names, in the order they are looked for.
constexpr const char* MWC_NAMES[] = {"ers-7.mwc", "ers-310.mwc", "ers-220.mwc", "ers-210.mwc"};

// Reads a file of the stick; empty when read, otherwise why not.
std::string ReadStickFile(const std::string& path, Bytes& bytes) {
    switch (ReadWholeFileBelow(path, VirtualStick::MAX_FILE + 1, bytes)) {
        case 0:
            return {};
        case 2:
            return "larger than any Memory Stick holds";
        case 3:
            return "too large for the memory here";
        default:
            // The file is looked for only after reading failed, to tell a missing file from an
            // unreadable one.
            return FileExists(path) ? "cannot be read" : "missing";
    }
}

}  // namespace

// Pads to at least four digits: 0x2a becomes "0x002a". Longer codes keep all their digits, at most
// eight, which fits the buffer.
std::string AgentCodeText(std::uint32_t agentCode) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", agentCode);
    return text;
}

const OdaListing::Record* VirtualArchive::Find(const std::string& name) const {
    for (const OdaListing::Record& record : listing.records) {
        // The name must match in case too. A record whose data lies past the file's end is passed
        // over, so Item treats it like one that is not there.
        if (record.name == name && record.insideFile) {
            return &record;
        }
    }
    return nullptr;
}

void VirtualStick::Load(const std::string& folder) {
    std::string root = folder;
    // The paths below are appended directly, so "stick" must become "stick/". An empty folder
    // stays empty, which keeps the paths relative instead of starting at the root directory.
    if (!root.empty() && root.back() != '/') {
        root += '/';
    }
    hasNoAuth_ = FileExists(ResolveCaseInsensitive(root + NOAUTH_FILE));
    LoadOwner(root);
    LoadMwc(ResolveCaseInsensitive(root + "OPEN-R/MW/CONF/"));
    const std::string data = ResolveCaseInsensitive(root + "OPEN-R/MW/DATA/P/");
    for (VirtualArchive* archive : {&motion_, &led_, &audio_}) {
        LoadArchive(data, *archive);
    }
    LoadProgram(ResolveCaseInsensitive(root + "OPEN-R/APP/PC/AMS/r-code.r"));
}

void VirtualStick::LoadMwc(const std::string& conf) {
    // The first name that exists settles the choice: if that file cannot be read or parsed, the
    // later names are not tried.
    for (const char* name : MWC_NAMES) {
        const std::string path = ResolveCaseInsensitive(conf + name);
        if (!FileExists(path)) {
            continue;
        }
        // Keeps the spelling found on the stick for messages, while the table's own name is what
        // the model is chosen by.
        mwcName_ = path.substr(path.rfind('/') + 1);
        model_ = std::string(name) == "ers-210.mwc" ? RCodeModel::Ers210 : RCodeModel::Ers7;
        Bytes bytes;
        if (const std::string problem = ReadStickFile(path, bytes); !problem.empty()) {
            problems_.push_back("OPEN-R/MW/CONF/" + mwcName_ + ": " + problem);
            return;
        }
        mwcLoaded_ = mwc_.LoadMwcBytes(bytes) == 0;
        if (!mwcLoaded_) {
            problems_.push_back("OPEN-R/MW/CONF/" + mwcName_ +
                                ": cut short or malformed; no item can be played");
            return;
        }
        // Names used by the base items are remembered because their data need not be in the
        // stick's archives; Item accepts such a name in other items as well.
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

void VirtualStick::LoadOwner(const std::string& root) {
    for (const char* file : OWNER_FILES) {
        const std::string path = ResolveCaseInsensitive(root + file);
        if (FileExists(path)) {
            // Cuts the root off again, which relies on the resolved path beginning with as many
            // characters as root has.
            ownerFile_ = path.substr(root.size());
            break;
        }
    }
    std::string text;
    // When an owner file exists but cannot be read, ownerFile_ stays set while no ID is taken from
    // it, and IsOwner accepts nobody without an ID.
    if (ownerFile_.empty() ||
        ReadWholeFileBelow(root + ownerFile_, MAX_OWNER_FILE + 1, text) != 0) {
        return;
    }
    // Lines "OWNER=<id>" and "OWNER_PASSWORD=<password>", ended by CR LF.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text; start then passes the size
        // and the loop ends.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        // A carriage return left on would become part of the ID or password, and what the user
        // types would not match.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The prefix counts only at the start of the line. "OWNER=dog1" gives "dog1", and a
        // repeated line replaces the earlier value.
        if (line.rfind("OWNER=", 0) == 0) {
            ownerId_ = line.substr(6);
        } else if (line.rfind("OWNER_PASSWORD=", 0) == 0) {
            ownerPassword_ = line.substr(15);
        }
        start = end + 1;
    }
}

bool VirtualStick::IsOwner(const std::string& id, const std::string& password) const {
    // Compared in full whatever differs, so that the time taken tells nothing.
    auto same = [](const std::string& a, const std::string& b) {
        // The length has to count by itself: with "ab" against "abc" the loop finds no differing
        // byte, and only this starting 1 refuses it.
        unsigned char differ = a.size() == b.size() ? 0 : 1;
        for (std::size_t i = 0; i < a.size(); ++i) {
            differ |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
        }
        return differ == 0;
    };
    // Both comparisons are made before the && below, which would otherwise skip the password when
    // the ID is wrong.
    const bool idMatches = same(id, ownerId_);
    const bool passwordMatches = same(password, ownerPassword_);
    // Without an owner ID nobody is the owner, not even someone who sends an empty ID and
    // password.
    return !ownerId_.empty() && idMatches && passwordMatches;
}

void VirtualStick::LoadArchive(const std::string& folder, VirtualArchive& archive) {
    const std::string path = ResolveCaseInsensitive(folder + archive.file);
    const std::string shown = "OPEN-R/MW/DATA/P/" + archive.file;
    if (const std::string problem = ReadStickFile(path, archive.bytes); !problem.empty()) {
        problems_.push_back(shown + ": " + problem);
        return;
    }
    std::string error;
    archive.loaded = ReadOdaListing(archive.bytes, archive.listing, error) == 0;
    if (!archive.loaded) {
        problems_.push_back(shown + ": " + error);
        return;
    }
    // Such a record is reported, but the archive stays loaded and its other records can be played.
    for (const OdaListing::Record& record : archive.listing.records) {
        if (!record.insideFile) {
            problems_.push_back(shown + ": the data of " + record.name +
                                " lies past the file's end");
        }
    }
}

void VirtualStick::LoadProgram(const std::string& path) {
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
    // Leaves no partly read program behind after a failure.
    program_.clear();
}

const VirtualArchive* VirtualStick::ArchiveOfType(std::uint32_t agentCode) const {
    switch (RecordDataType(agentCode)) {
        case DataType::Motion:
            return &motion_;
        case DataType::Audio:
            return &audio_;
        case DataType::Led:
            return &led_;
        case DataType::Invalid:
            break;
    }
    return nullptr;
}

// Returns false only when no MWC file is loaded or it has no such item. An item with missing data
// still returns true, and its records say what is missing.
bool VirtualStick::Item(std::uint32_t mcid, std::vector<PlayedRecord>& records) const {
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
        played.type = DataTypeName(RecordDataType(record.agentCode));
        played.agentCode = record.agentCode;
        played.agent = AgentIdentifier(record.agentCode);
        if (played.agent.empty()) {
            played.agent = "agent " + AgentCodeText(record.agentCode);
        }
        played.repeat = record.int1;
        played.dataName = record.name;
        const VirtualArchive* archive = ArchiveOfType(record.agentCode);
        const OdaListing::Record* entry = archive != nullptr ? archive->Find(record.name) : nullptr;
        // A base item's records count as present without regard to the archives. For other items
        // an archive entry comes first, and the base names are asked only when there is none, so
        // data on the stick wins over a base name.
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

// Walks the RIFF chunks up to "data" and divides its size by the byte rate from "fmt ": 16000
// bytes at 8000 bytes a second give 2000 ms. Returns 0 when the length cannot be told.
int VirtualStick::WaveDurationMs(const std::uint8_t* data, std::size_t size) {
    ByteReader reader(std::span<const std::uint8_t>(data, size));
    std::array<char, 4> tag{};
    std::uint32_t length = 0;
    if (!reader.ReadTag(tag) || tag != MakeTag("RIFF") || !reader.ReadU32(length) ||
        !reader.ReadTag(tag) || tag != MakeTag("WAVE")) {
        return 0;
    }
    std::uint32_t byteRate = 0;
    while (reader.ReadTag(tag) && reader.ReadU32(length)) {
        // The fields read here take 12 bytes, so a shorter chunk would make length - 12 wrap
        // around. With the usual 16 bytes, 4 are left to skip.
        if (tag == MakeTag("fmt ") && length >= 12) {
            std::uint32_t rate = 0;
            if (!reader.Skip(4) || !reader.ReadU32(rate) || !reader.ReadU32(byteRate) ||
                !reader.Skip(length - 12)) {
                return 0;
            }
        } else if (tag == MakeTag("data")) {
            // A header may claim more than the file holds, so only bytes really there count. The
            // 64-bit type keeps the product with 1000 from overflowing, which 32 bits would do
            // above about 4.29 million bytes.
            const std::uint64_t bytes = std::min<std::uint64_t>(length, reader.remaining());
            // The rate is still 0 when no "fmt " chunk came before the data.
            return byteRate == 0 ? 0 : static_cast<int>(bytes * 1000 / byteRate);
        } else if (!reader.Skip(length + (length & 1))) {
            return 0;
        }
    }
    return 0;
}
