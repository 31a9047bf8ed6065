#include "emoticons/EmoticonStore.h"

#include <algorithm>
#include <new>

#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Registry.h"

namespace {

bool InModelFolder(const std::string& temp, std::uint32_t model, const char* name) {
    return FileExists(ResolveCaseInsensitive(ModelFolder(temp, model) + name));
}

}  // namespace

int EmoticonStore::ScanFolder(const std::string& folder) {
    if (folder.empty() || folder.back() != '/') {
        return 1;
    }
    packages.clear();
    for (const std::string& name : ListFolder(folder, "*.zip")) {
        ReadPackage(folder, name);
    }
    return 0;
}

int EmoticonStore::ReadPackage(const std::string& folder, const std::string& fileName) {
    std::string temp;
    const int extracted = ExtractToTempFolder(folder + fileName, temp);
    if (extracted != 0) {
        if (extracted == 2) {
            RemoveTempFolder(temp);
        }
        return 1;
    }
    EmoticonPackage package;
    for (const EmoticonModel& model : EMOTICON_MODELS) {
        if (InModelFolder(temp, model.bit, "mwc.cfg")) {
            package.availableModels |= model.bit;
        }
    }
    for (const EmoticonModel& model : EMOTICON_MODELS) {
        if (InModelFolder(temp, model.bit, "default.txt")) {
            package.defaultModels |= model.bit;
        }
    }
    package.fileName = fileName;
    std::string text;
    if (ReadWholeFile(ResolveCaseInsensitive(temp + "trigger.txt"), text) != 0) {
        RemoveTempFolder(temp);
        return 2;
    }
    // The trigger is a text: it ends at a zero byte.
    text.resize(std::min(text.size(), text.find('\0')));
    TrimWhiteSpace(text);
    package.packageTrigger = text;
    package.trigger = text;
    int result = 0;
    try {
        packages.push_back(std::move(package));
    } catch (const std::bad_alloc&) {
        result = 3;
    }
    RemoveTempFolder(temp);
    return result;
}

int EmoticonStore::RemovePackageAt(std::size_t index) {
    if (index >= packages.size()) {
        return 1;
    }
    packages.erase(packages.begin() + static_cast<std::ptrdiff_t>(index));
    return 0;
}

void EmoticonStore::ResetSelections() {
    for (EmoticonPackage& p : packages) {
        p.selectedModels = p.defaultModels;
        p.trigger = p.packageTrigger;
    }
}

void EmoticonStore::SaveCatalogue() const {
    CRegistry registry;
    registry.DeleteSection(CATALOGUE_SECTION);
    for (const EmoticonPackage& p : packages) {
        registry.WriteInt(CATALOGUE_SECTION, p.fileName,
                          static_cast<std::int32_t>(p.selectedModels));
        registry.WriteText(CATALOGUE_SECTION, p.fileName + ".trigger", p.trigger);
        registry.WriteInt(CATALOGUE_SECTION, p.fileName + ".mcid", p.mcid);
    }
}

void EmoticonStore::LoadCatalogue() {
    const CRegistry registry;
    for (EmoticonPackage& p : packages) {
        p.selectedModels =
            static_cast<std::uint32_t>(registry.ReadInt(CATALOGUE_SECTION, p.fileName, 0));
        const std::string trigger =
            registry.ReadText(CATALOGUE_SECTION, p.fileName + ".trigger", "");
        if (!trigger.empty()) {
            p.trigger = trigger;
        }
        p.mcid = registry.ReadInt(CATALOGUE_SECTION, p.fileName + ".mcid", 0);
    }
}
