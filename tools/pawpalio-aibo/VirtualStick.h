#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "formats/MwcFile.h"
#include "formats/OdaListing.h"
#include "rcode/RCodeActions.h"

// One of the stick's three data archives, as read from OPEN-R/MW/DATA/P/.
struct VirtualArchive {
    explicit VirtualArchive(std::string name) : file(std::move(name)) {}

    std::string file;  // "motion.oda", "led.oda", "audio.oda"
    bool loaded = false;
    Bytes bytes;
    OdaListing listing;

    // The first record named exactly `name` whose data lies within the file, or null.
    const OdaListing::Record* Find(const std::string& name) const;
};

// What a record of an MWC item plays and where its data is.
struct PlayedRecord {
    std::string type;   // "MOTION", "AUDIO", "LED" or "(invalid type)"
    std::string agent;  // the agent's identifier, or "agent 0x...." when unknown
    std::uint32_t agentCode = 0;
    std::int32_t repeat = 0;
    std::string dataName;
    std::string where;  // "in audio.oda (1234 bytes)", "base content", "MISSING from ..."
    bool present = false;
    const VirtualArchive* archive = nullptr;  // holds the data when present there
    const OdaListing::Record* entry = nullptr;
};

// A Memory Stick folder as the robot reads it: the model's MWC file, the three ODA
// archives and the R-CODE program, with what was wrong with them. Nothing is written.
class VirtualStick {
  public:
    // Files beyond this are no Memory Stick's (the largest holds 16 MB) and are not read.
    static constexpr std::uintmax_t MAX_FILE = 64u << 20;

    // Reads what it can; problems() says what it could not.
    void Load(const std::string& folder);

    // The owner file's ID and password are read from files of at most this size.
    static constexpr std::uintmax_t MAX_OWNER_FILE = 4096;

    const std::vector<std::string>& problems() const { return problems_; }
    // The stick asks for a login: it holds an owner file, or no NOAUTH.CFG.
    bool needsLogin() const { return !ownerFile_.empty() || !hasNoAuth_; }
    // The owner file found (a path below the stick's root), or empty.
    const std::string& ownerFile() const { return ownerFile_; }
    bool hasNoAuth() const { return hasNoAuth_; }
    // Whether an ID and a password are the owner's, as the owner file gives them (never
    // when there is none, or it names no ID).
    bool IsOwner(const std::string& id, const std::string& password) const;
    const std::string& program() const { return program_; }
    bool hasProgram() const { return hasProgram_; }
    // The MWC file's name as found on the stick ("ERS-7.MWC"); empty when there is none.
    const std::string& mwcName() const { return mwcName_; }
    // Whose named actions the stick's program plays: the ERS-210's on an ERS-210 stick, the
    // ERS-7's otherwise.
    RCodeModel model() const { return model_; }

    // The records of item `mcid`; false when the MWC file has no such item.
    bool Item(std::uint32_t mcid, std::vector<PlayedRecord>& records) const;
    // How long WAV data plays; 0 when its header cannot be read.
    static int WaveDurationMs(const std::uint8_t* data, std::size_t size);

  private:
    void LoadMwc(const std::string& conf);
    void LoadArchive(const std::string& folder, VirtualArchive& archive);
    void LoadProgram(const std::string& path);
    void LoadOwner(const std::string& root);
    const VirtualArchive* ArchiveOfType(std::uint32_t agentCode) const;

    std::vector<std::string> problems_;
    std::string ownerFile_;
    bool hasNoAuth_ = false;
    std::string ownerId_;
    std::string ownerPassword_;
    RCodeModel model_ = RCodeModel::Ers7;
    std::string program_;
    bool hasProgram_ = false;
    std::string mwcName_;
    CMwcFile mwc_;
    bool mwcLoaded_ = false;
    std::set<std::string> baseNames_;
    VirtualArchive motion_{"motion.oda"};
    VirtualArchive led_{"led.oda"};
    VirtualArchive audio_{"audio.oda"};
};

// "0x1010".
std::string AgentCodeText(std::uint32_t agentCode);
