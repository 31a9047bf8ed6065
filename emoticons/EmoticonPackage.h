#pragma once

#include <cstdint>
#include <string>

// Model families of the package side, one bit each; a set of models is a bit set. (The
// robot link numbers its models differently; the two are never converted.)
inline constexpr std::uint32_t MODEL_ERS210 = 1;
inline constexpr std::uint32_t MODEL_ERS220 = 2;
inline constexpr std::uint32_t MODEL_ERS31X = 4;
inline constexpr std::uint32_t MODEL_ERS7 = 8;

struct EmoticonModel {
    std::uint32_t bit;
    const char* folder;    // the model's folder inside a package and among the images
    const char* choice;    // how the Select Emoticons dialog offers it
    const char* mwcFile;   // the binary MWC file written for it
    const char* baseFile;  // Pawpalio's own base MWC file in the model's image
};

// Every model, in the order packages are read.
inline constexpr EmoticonModel EMOTICON_MODELS[] = {
    {MODEL_ERS210, "ers-210/", "ERS-210/210A", "ers-210.mwc", "base-210.mwc"},
    {MODEL_ERS220, "ers-220/", "ERS-220/220A", "ers-220.mwc", "base-220.mwc"},
    {MODEL_ERS31X, "ers-31x/", "ERS-310/311", "ers-310.mwc", "base-310.mwc"},
    {MODEL_ERS7, "ers-7/", "ERS-7/7B", "ers-7.mwc", "base-7.mwc"},
};

// The model of a bit, or nullptr for any other value.
const EmoticonModel* FindEmoticonModel(std::uint32_t model);

// The path followed by the model's package folder; the path itself for any other value.
std::string ModelFolder(const std::string& path, std::uint32_t model);

// The MCID of the first installed package; an installed package's emoticon number (what
// chat messages and the robot use) is its mcid minus this.
inline constexpr std::int32_t FIRST_MCID = 26500;

// One listed package ZIP of the emoticon folder with the user's choices for it.
struct EmoticonPackage {
    std::uint32_t availableModels = 0;  // models whose mwc.cfg the package holds
    std::uint32_t selectedModels = 0;   // models the user selected it for
    std::uint32_t defaultModels = 0;    // models whose default.txt the package holds
    std::string folder;                 // the folder the ZIP lies in, ending in "/"
    std::string fileName;               // the ZIP's name in the folder: the catalogue key
    std::string packageTrigger;         // trimmed trigger.txt
    std::string trigger;                // the current trigger
    std::int32_t mcid = 0;              // from the last installation; 0 when not installed
};

// Reads the package ZIP at the path straight from the archive, as if it were extracted:
// availableModels and defaultModels from the entries present (model folders and names in
// any letter case), packageTrigger and trigger from "trigger.txt" up to its first zero byte,
// trimmed. 0 read; 1 the ZIP would not extract (not a ZIP, or an entry extraction refuses);
// 2 no readable "trigger.txt" (missing, a folder, or READ_LIMIT bytes or more). Only the
// directory and the trigger are read, so many or large packages cost little. The path limit
// is that of the temporary folder an extraction would use (TempFolderLength).
int ReadPackageFile(const std::string& path, EmoticonPackage& package, std::size_t folderLength);
