/*
 * Follows the robot's own route to a sound: the model's MWC.CFG gives the actions, and the data
 * name of an audio action is looked up in an archive built in memory from the package's audio
 * folder.
 */
#include "emoticons/PackageSound.h"

#include "emoticons/DataCheck.h"
#include "emoticons/EmoticonPackage.h"
#include "emoticons/PackageFiles.h"
#include "formats/ByteIo.h"
#include "formats/MwcConfig.h"
#include "formats/OdaArchive.h"

int ReadPackageSound(const std::string& zipPath, std::uint32_t model, std::string& wave) {
    const std::string modelFolder = ModelFolder("", model);
    // With an empty prefix the result is empty exactly when the model is unknown, and then the ZIP
    // is not opened.
    if (modelFolder.empty()) {
        return 2;
    }
    const std::optional<PackageFiles> package = ReadModelFiles(zipPath, model);
    if (!package) {
        return 1;
    }
    const std::string* mwcCfg = package->File(modelFolder + "mwc.cfg");
    CMwcConfig config;
    std::string message;
    if (mwcCfg == nullptr || config.ParseMwcText(*mwcCfg, message) == 1) {
        return 2;
    }
    // The audio data as the stick's archive would hold it, named as the actions name it.
    COdaArchive audio;
    AddFolderToArchive(*package, modelFolder + "oda/audio/", audio);
    for (const MwcAction& action : config.actions()) {
        if (RecordDataType(AgentCode(action.agent)) != DataType::Audio) {
            continue;
        }
        const int entry = audio.FindOdaEntry(action.dataName);
        // An audio action without an entry, or with one that is not a WAVE, does not end the
        // search: a later action may still give the sound.
        if (entry < 0) {
            continue;
        }
        const OdaEntry& found = audio.entries()[static_cast<std::size_t>(entry)];
        if (found.type != MakeTag("WAVE")) {
            continue;
        }
        wave.assign(found.data.begin(), found.data.end());
        return 0;
    }
    return 2;
}
