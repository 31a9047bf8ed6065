#include "emoticons/EmoticonStore.h"

#include <new>
#include <utility>

#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Registry.h"

namespace {

// Reads the package folder + fileName onto the end of the list: the results of ReadPackage.
int AppendRead(const std::string& folder, const std::string& fileName, std::size_t folderLength,
               std::vector<EmoticonPackage>& list) {
    EmoticonPackage package;
    const int read = ReadPackageFile(folder + fileName, package, folderLength);
    if (read != 0) {
        return read;
    }
    package.fileName = fileName;
    try {
        list.push_back(std::move(package));
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return 0;
}

}  // namespace

std::vector<EmoticonPackage> ReadPackages(const std::string& folder,
                                          const std::atomic<bool>* stop) {
    std::vector<EmoticonPackage> read;
    const std::size_t folderLength = TempFolderLength();
    try {
        for (const std::string& name : ListFolder(folder, "*.zip")) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                break;
            }
            // Out of memory: what was read so far is listed, the rest is left out.
            if (AppendRead(folder, name, folderLength, read) == 3) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while listing or reading: what was read so far is listed.
    }
    return read;
}

int EmoticonStore::ScanFolder(const std::string& folder) {
    if (folder.empty() || folder.back() != '/') {
        return 1;
    }
    packages = ReadPackages(folder);
    return 0;
}

int EmoticonStore::ReadPackage(const std::string& folder, const std::string& fileName) {
    return AppendRead(folder, fileName, TempFolderLength(), packages);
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
