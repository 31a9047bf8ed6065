#include "emoticons/PackageSound.h"

#include <string_view>

#include "emoticons/DataCheck.h"
#include "emoticons/EmoticonPackage.h"
#include "formats/ByteIo.h"
#include "formats/MwcConfig.h"
#include "formats/OdaArchive.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"
#include "platform/Zip.h"

int ReadPackageSound(const std::string& zipPath, std::uint32_t model, std::string& wave) {
    const std::string modelFolder = ModelFolder("", model);
    if (modelFolder.empty()) {
        return 2;
    }
    const auto belowModelFolder = [&](const std::string& name) {
        return name.size() >= modelFolder.size() &&
               SameNameIgnoringCase(std::string_view(name).substr(0, modelFolder.size()),
                                    modelFolder);
    };
    ZipListing listing;
    ZipFiles files;
    if (ReadZipFiles(ResolveCaseInsensitive(zipPath), TempFolderLength(), belowModelFolder, listing,
                     files) != UNZIP_OK) {
        return 1;
    }
    const auto file = [&](const std::string& path) -> const std::string* {
        const auto found = files.find(ResolveCaseInsensitive(path, listing));
        return found == files.end() ? nullptr : &found->second;
    };
    const std::string* mwcCfg = file(modelFolder + "mwc.cfg");
    CMwcConfig config;
    std::string message;
    if (mwcCfg == nullptr || config.ParseMwcText(*mwcCfg, message) == 1) {
        return 2;
    }
    // The audio folder as the stick's archive would hold it: entries named as the actions
    // name their data.
    const std::string audioFolder = ResolveCaseInsensitive(modelFolder + "oda/audio/", listing);
    COdaArchive audio;
    for (const std::string& name : listing.Names(audioFolder)) {
        if (const std::string* data = file(audioFolder + name)) {
            audio.AddOdaData(name, Bytes(data->begin(), data->end()));
        }
    }
    for (const MwcAction& action : config.actions()) {
        if (RecordDataType(AgentCode(action.agent)) != DataType::Audio) {
            continue;
        }
        const int entry = audio.FindOdaEntry(action.dataName);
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
