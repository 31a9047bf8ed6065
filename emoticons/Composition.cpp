/*
 * Builds in memory what goes onto the stick for one robot model: the base MWC file is loaded
 * first, then the default actions and the selected packages append their chunks and data files.
 * Everything gathers in the shared `stick` member, so the base must be loaded before anything is
 * added to it. The data check and the program generation run only when at least one selected
 * package was composed. The numbers given to packages wait in stick.mcids until AdoptStickNumbers
 * copies them into the package list.
 */
#include "emoticons/EmoticonStore.h"

#include <algorithm>

#include "emoticons/DataCheck.h"
#include "emoticons/Messages.h"
#include "emoticons/PackageFiles.h"
#include "emoticons/StickImage.h"
#include "formats/MwcConfig.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Zip.h"

namespace {

MwcRecord ToRecord(const MwcAction& action) {
    MwcRecord record;
    record.agentCode = AgentCode(action.agent);
    record.int1 = action.int1;
    record.hex1 = action.hex1;
    record.hex2 = action.hex2;
    // Both fields keep only their low 16 bits, so a value of 70000 is stored as 4464.
    record.int2 = static_cast<std::uint16_t>(action.int2 & 0xFFFF);
    record.int3 = static_cast<std::uint16_t>(action.int3 & 0xFFFF);
    record.name = action.dataName.substr(0, MwcRecord::MAX_NAME);
    return record;
}

// The parsed entries as chunks, each taking the next actionCount actions of the flat list
// (as many as are left, for a count the file does not hold). 5, with `detail`, when a chunk's
// MCID is one of the base's items: the robot would play one of the two for both.
int AppendChunks(const CMwcConfig& config, std::int32_t mcid, const StickContent& stick,
                 CMwcFile& mwc, std::string& detail) {
    const auto& actions = config.actions();
    const auto& chunks = mwc.chunks();
    // Runs on across all entries: with counts of 2 and 5 but only 4 actions, the first chunk takes
    // 2 and the second the remaining 2. It never passes the end of the list, so the subtraction
    // below cannot wrap.
    std::size_t next = 0;
    for (const MwcEntry& entry : config.entries()) {
        MwcChunk chunk;
        // A nonzero mcid replaces the number of every entry in the file; 0 keeps each entry's own.
        chunk.mcid = static_cast<std::uint32_t>(mcid != 0 ? mcid : entry.mcid);
        // Only the first baseItems chunks are compared; those after them came from the default
        // actions or from packages.
        const auto base = chunks.begin() + static_cast<std::ptrdiff_t>(stick.baseItems);
        if (std::any_of(chunks.begin(), base,
                        [&](const MwcChunk& c) { return c.mcid == chunk.mcid; })) {
            detail = "Its item MCID " + std::to_string(chunk.mcid) +
                     " is an item of the robot's own MWC file already (" + stick.baseFile + ").";
            return 5;
        }
        const std::size_t count =
            std::min(static_cast<std::size_t>(entry.actionCount), actions.size() - next);
        for (std::size_t i = 0; i < count; ++i) {
            chunk.records.push_back(ToRecord(actions[next++]));
        }
        if (mwc.AddChunk(chunk) != 0) {
            return 4;
        }
    }
    return 0;
}

}  // namespace

int EmoticonStore::LoadBaseImage(std::uint32_t model, const std::string& imagesFolder) {
    bool fromImage = false;
    const std::string base = BaseMwcPath(imagesFolder, model, &fromImage);
    if (base.empty()) {
        return 1;
    }
    stick.baseFile = base;
    stick.baseFromImage = fromImage;
    // Stays 0 unless the load succeeds, while baseFile is already set because Compose names it
    // when the load fails.
    stick.baseItems = 0;
    if (stick.mwc.LoadMwcFile(base) != 0) {
        return 2;
    }
    stick.baseItems = stick.mwc.chunks().size();
    // The archives start empty for each composition, so data added for an earlier one does not
    // stay in.
    stick.audio.ClearOdaEntries();
    stick.led.ClearOdaEntries();
    stick.motion.ClearOdaEntries();
    return 0;
}

// Gives 0 on success, 1 when the package's files cannot be read, 2 when its mwc.cfg does not
// parse, 3 when a data folder cannot be added, and otherwise the 4 or 5 of AppendChunks.
int EmoticonStore::ComposePackage(std::uint32_t model, const std::string& folder,
                                  const std::string& fileName, std::string& detail,
                                  std::int32_t mcid) {
    detail.clear();
    const std::optional<PackageFiles> read = ReadModelFiles(folder + fileName, model);
    if (!read) {
        return 1;
    }
    const PackageFiles& package = *read;
    const std::string modelFolder = ModelFolder("", model);
    const std::string* mwcCfg = package.File(modelFolder + "mwc.cfg");
    // A package without an mwc.cfg for this model adds nothing, yet the result is 0, so Compose
    // counts it as composed.
    if (mwcCfg == nullptr) {
        detail = MWC_NO_EMOTICON;
        return 0;
    }
    CMwcConfig config;
    if (config.ParseMwcText(*mwcCfg, detail) == 1) {
        return 2;
    }
    // A package that fails half-way takes back what it added: composition goes on without it.
    const std::size_t chunks = stick.mwc.chunks().size();
    // The three arrays share one order (audio, motion, LED) and are indexed together, so a change
    // to one must be made in all.
    const std::size_t entries[] = {stick.audio.entries().size(), stick.motion.entries().size(),
                                   stick.led.entries().size()};
    COdaArchive* const archives[] = {&stick.audio, &stick.motion, &stick.led};
    const char* const folders[] = {"oda/audio/", "oda/motion/", "oda/led/"};
    int result = AppendChunks(config, mcid, stick, stick.mwc, detail);
    for (int i = 0; i < 3 && result == 0; ++i) {
        if (AddFolderToArchive(package, modelFolder + folders[i], *archives[i]) != 0) {
            result = 3;
        }
    }
    if (result != 0) {
        // Additions go at the end, so cutting back to the old sizes undoes them: with 40 chunks
        // before and 2 added, everything from index 40 on goes. An archive that was not reached
        // yet is cut to the size it already has.
        stick.mwc.RemoveChunksFrom(chunks);
        for (int i = 0; i < 3; ++i) {
            archives[i]->RemoveEntriesFrom(entries[i]);
        }
    }
    return result;
}

// Gives 4 when the base cannot be loaded, 1 when no selected package was composed, 3 when data is
// missing, and otherwise the result of GenerateProgram.
int EmoticonStore::Compose(std::uint32_t model, const std::string& imagesFolder, QWidget* owner,
                           std::string* baseProblem) {
    if (const int base = LoadBaseImage(model, imagesFolder); base != 0) {
        if (baseProblem != nullptr) {
            *baseProblem = base == 1 ? "No model is chosen."
                                     : stick.baseFile + " cannot be read as an MWC file.";
        }
        return 4;
    }
    stick.program.clear();
    // Runs parallel to packages; 0 remains for a package that is not selected or fails.
    stick.mcids.assign(packages.size(), 0);
    std::string detail;
    const std::string defaults = std::string("Default action ") + DEFAULT_ACTIONS;
    if (const int result = ComposePackage(model, "./", DEFAULT_ACTIONS, detail, 0); result == 5) {
        Tell(defaults + " cannot be used.  " + detail, owner);
    } else if (result != 0) {
        Tell(defaults + " cannot be used.  Please reinstall Pawpalio.\r\n" + detail, owner);
    }
    std::int32_t number = FIRST_MCID;
    bool composed = false;
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const EmoticonPackage& package = packages[i];
        if ((package.selectedModels & model) == 0) {
            continue;
        }
        const int result = ComposePackage(model, package.folder, package.fileName, detail, number);
        if (result == 0) {
            stick.mcids[i] = number;
            composed = true;
        } else if (result == 5) {
            Tell("Emoticon " + package.fileName + " cannot be used.  " + detail, owner);
        } else {
            Tell("Emoticon " + package.fileName +
                     " cannot be used.  Please verify the contents of MWC.CFG file.\r\n" + detail,
                 owner);
        }
        // Counts failed packages too: if the second of three selected ones fails, the others hold
        // 26500 and 26502. The name search below relies on this.
        ++number;
    }
    if (!composed) {
        return 1;
    }
    std::string message;
    const std::uint32_t missing =
        CheckDataPresence(stick.mwc, stick.audio, stick.led, stick.motion, message);
    if (missing != 0) {
        std::string name = "MCID:" + std::to_string(missing);
        // Repeats the numbering of the loop above, with the same selection test, to turn an MCID
        // back into a file name. A number that matches no selected package keeps the "MCID:" form.
        std::uint32_t counted = FIRST_MCID;
        for (const EmoticonPackage& package : packages) {
            if ((package.selectedModels & model) == 0) {
                continue;
            }
            if (counted++ == missing) {
                name = package.fileName;
                break;
            }
        }
        Tell(name + ": " + message, owner);
        return 3;
    }
    return GenerateProgram(model, imagesFolder);
}

void EmoticonStore::AdoptStickNumbers() {
    // The numbers belong to packages by index, so they are not taken over once the list has
    // another length.
    if (stick.mcids.size() != packages.size()) {
        return;
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        packages[i].mcid = stick.mcids[i];
    }
}
