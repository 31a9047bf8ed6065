/*
 * Builds the contents of a stick for one robot model out of a base image and the emoticon packages
 * selected for that model. Compose drives it: LoadBaseImage resets the stick, ComposePackage
 * merges the default actions and then each selected package, CheckDataPresence looks for missing
 * data, and GenerateProgram comes last. All steps work on the shared member stick, so their order
 * matters. The numbers given out stay in stick.mcids until AdoptStickNumbers copies them to the
 * packages.
 */
#include "emoticons/Composition.h"

#include <algorithm>

#include "emoticons/DataCheck.h"
#include "emoticons/EmoticonStore.h"
#include "emoticons/Messages.h"
#include "formats/MwcConfig.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Zip.h"

namespace {

// An agent name that is not known gets code 0. int2 and int3 keep their low 16 bits, so 65537
// becomes 1, and a longer data name is cut to MAX_NAME bytes.
MwcRecord ToRecord(const MwcAction& action) {
    MwcRecord record;
    record.agentCode = AgentCode(action.agent);
    record.int1 = action.int1;
    record.hex1 = action.hex1;
    record.hex2 = action.hex2;
    record.int2 = static_cast<std::uint16_t>(action.int2 & 0xFFFF);
    record.int3 = static_cast<std::uint16_t>(action.int3 & 0xFFFF);
    record.name = action.dataName.substr(0, MwcRecord::MAX_NAME);
    return record;
}

// The parsed entries as chunks, each taking the next actionCount actions of the flat list
// (as many as are left, for a count the file does not hold).
int AppendChunks(const CMwcConfig& config, std::int32_t mcid, CMwcFile& mwc) {
    // With 4 actions and entries counting 2 and 5, the first chunk takes 2 and the second the 2
    // left. A nonzero mcid replaces the number of every entry; 0 keeps the file's own. Chunks
    // added before a failure stay in mwc, and ComposePackage removes them.
    const auto& actions = config.actions();
    std::size_t next = 0;
    for (const MwcEntry& entry : config.entries()) {
        MwcChunk chunk;
        chunk.mcid = static_cast<std::uint32_t>(mcid != 0 ? mcid : entry.mcid);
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

// A package's files as its ZIP holds them: what it extracts to, and the bytes of the files
// below the model's folder.
struct PackageFiles {
    ZipListing listing;
    ZipFiles files;

    // The file at the path (resolved as in an extracted package), or none.
    const std::string* File(const std::string& path) const {
        // The pointer leads into files and lives no longer than this struct. A file that is listed
        // but was not read, being outside the model's folder, also gives none.
        const auto found = files.find(ResolveCaseInsensitive(path, listing));
        return found == files.end() ? nullptr : &found->second;
    }
};

// Adds every entry of the folder (ending in "/") whose extension has one to three characters
// to the archive, in name order: 0 all added or already present (the first file of a name
// wins), also when there is no such folder; 1 at least one could not be added (a folder).
int AddFolderToArchive(const PackageFiles& package, const std::string& folder,
                       COdaArchive& archive) {
    // The resolved spelling is needed twice: to list the names and as the prefix under which each
    // file is looked up.
    const std::string resolved = ResolveCaseInsensitive(folder, package.listing);
    int result = 0;
    for (const std::string& name : package.listing.Names(resolved)) {
        if (!MatchesPattern(name, "*.???")) {
            continue;
        }
        const std::string* data = package.File(resolved + name);
        // A listed name without bytes counts as a failure. Results 0 (added) and 2 (name already
        // there) are both fine; after any other result the remaining files are still tried.
        const int added =
            data == nullptr ? 1 : archive.AddOdaData(name, Bytes(data->begin(), data->end()));
        if (added != 0 && added != 2) {
            result = 1;
        }
    }
    return result;
}

}  // namespace

const char* BaseMwcFile(std::uint32_t model) {
    switch (model) {
        case MODEL_ERS210:
            return "ers-210/open-r/mw/conf/ers-210.mwc";
        case MODEL_ERS220:
            return "ers-220/open-r/mw/conf/ers-220.mwc";
        case MODEL_ERS31X:
            return "ers-31x/open-r/mw/conf/ers-310.mwc";
        case MODEL_ERS7:
            return "ers-7/base-7.mwc";
        default:
            return nullptr;
    }
}

int EmoticonStore::LoadBaseImage(std::uint32_t model, const std::string& imagesFolder) {
    const char* base = BaseMwcFile(model);
    if (base == nullptr) {
        return 1;
    }
    // The archives are emptied only once the base file has loaded, so a failure here leaves them
    // as they were.
    if (stick.mwc.LoadMwcFile(ResolveCaseInsensitive(imagesFolder + base)) != 0) {
        return 2;
    }
    stick.audio.ClearOdaEntries();
    stick.led.ClearOdaEntries();
    stick.motion.ClearOdaEntries();
    return 0;
}

int EmoticonStore::ComposePackage(std::uint32_t model, const std::string& folder,
                                  const std::string& fileName, std::string& detail,
                                  std::int32_t mcid) {
    // Compose passes the same string for every package, so text from an earlier one must not
    // remain.
    detail.clear();
    // Read straight from the ZIP, refused exactly where extracting it would be.
    const std::string modelFolder = ModelFolder("", model);
    // Only files below the model's folder have their bytes read; the prefix is compared without
    // regard to case because ZIP names may be spelled either way.
    const auto belowModelFolder = [&](const std::string& name) {
        return name.size() >= modelFolder.size() &&
               SameNameIgnoringCase(std::string_view(name).substr(0, modelFolder.size()),
                                    modelFolder);
    };
    PackageFiles package;
    if (ReadZipFiles(ResolveCaseInsensitive(folder + fileName), TempFolderLength(),
                     belowModelFolder, package.listing, package.files) != UNZIP_OK) {
        return 1;
    }
    const std::string* mwcCfg = package.File(modelFolder + "mwc.cfg");
    // A package with nothing for this model is no error: the stick stays unchanged and detail says
    // why.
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
    // The three arrays run in parallel (audio, motion, led); a change of order in one must be made
    // in all of them.
    const std::size_t entries[] = {stick.audio.entries().size(), stick.motion.entries().size(),
                                   stick.led.entries().size()};
    COdaArchive* const archives[] = {&stick.audio, &stick.motion, &stick.led};
    const char* const folders[] = {"oda/audio/", "oda/motion/", "oda/led/"};
    int result = AppendChunks(config, mcid, stick.mwc);
    for (int i = 0; i < 3 && result == 0; ++i) {
        if (AddFolderToArchive(package, modelFolder + folders[i], *archives[i]) != 0) {
            result = 3;
        }
    }
    if (result != 0) {
        // Cutting back to the earlier sizes suffices because additions go to the end: with 10
        // chunks before and 13 now, those from index 10 on go. A file skipped as already present
        // added no entry, so the earlier package keeps its own.
        stick.mwc.RemoveChunksFrom(chunks);
        for (int i = 0; i < 3; ++i) {
            archives[i]->RemoveEntriesFrom(entries[i]);
        }
    }
    return result;
}

// Returns 0 when the stick is complete, 1 when no package could be used, 3 when data is missing, 4
// when the base image failed and 5 when the program could not be generated. Unusable packages are
// reported to the user and skipped.
int EmoticonStore::Compose(std::uint32_t model, const std::string& imagesFolder,
                           const std::string& emoticonFolder, QWidget* owner) {
    if (LoadBaseImage(model, imagesFolder) != 0) {
        return 4;
    }
    stick.program.clear();
    // Runs parallel to packages; 0 stands for a package that is not on the stick.
    stick.mcids.assign(packages.size(), 0);
    std::string detail;
    // The number 0 lets the default actions keep the numbers written in their own file. A failure
    // is reported, but composition goes on.
    if (ComposePackage(model, "./", DEFAULT_ACTIONS, detail, 0) != 0) {
        Tell(std::string("Default action ") + DEFAULT_ACTIONS +
                 " cannot be used.  Please reinstall Pawpalio.\r\n" + detail,
             owner);
    }
    std::int32_t number = FIRST_MCID;
    bool composed = false;
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const EmoticonPackage& package = packages[i];
        if ((package.selectedModels & model) == 0) {
            continue;
        }
        if (ComposePackage(model, emoticonFolder, package.fileName, detail, number) == 0) {
            stick.mcids[i] = number;
            composed = true;
        } else {
            Tell("Emoticon " + package.fileName +
                     " cannot be used.  Please verify the contents of MWC.CFG file.\r\n" + detail,
                 owner);
        }
        // A package that failed uses up its number too: if the second of three selected packages
        // fails, the others get FIRST_MCID and FIRST_MCID + 2. Packages not selected for this
        // model take none. The name search below counts the same way and relies on this.
        ++number;
    }
    if (!composed) {
        return 1;
    }
    std::string message;
    const std::uint32_t missing =
        CheckDataPresence(stick.mwc, stick.audio, stick.led, stick.motion, message);
    if (missing != 0) {
        // This name remains when the number belongs to none of the selected packages.
        std::string name = "MCID:" + std::to_string(missing);
        std::uint32_t counted = FIRST_MCID;
        for (const EmoticonPackage& package : packages) {
            if ((package.selectedModels & model) == 0) {
                continue;
            }
            // Repeats the numbering of the loop above to get from the number back to the package's
            // file name.
            if (counted++ == missing) {
                name = package.fileName;
                break;
            }
        }
        Tell(name + ": " + message, owner);
        return 3;
    }
    return GenerateProgram(model, imagesFolder) == 0 ? 0 : 5;
}

// Numbers are matched by index, so the list must still be in the order Compose saw; a different
// length changes nothing. Packages left off the stick get 0, which makes FindTrigger pass over
// them.
void EmoticonStore::AdoptStickNumbers() {
    if (stick.mcids.size() != packages.size()) {
        return;
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        packages[i].mcid = stick.mcids[i];
    }
}
