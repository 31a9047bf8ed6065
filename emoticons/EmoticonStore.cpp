#include "emoticons/EmoticonStore.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Registry.h"
#include "platform/UserData.h"

int EmoticonStore::ScanFolder(const std::string& folder) {
    if (folder.empty() || folder.back() != '/') {
        return 1;
    }
    packages.clear();
    const std::size_t folderLength = TempFolderLength();
    for (const std::string& name : ListFolder(folder, "*.zip")) {
        AppendPackage(folder, name, folderLength);
    }
    return 0;
}

std::string UserEmoticonFolder() {
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : data + EMOTICON_FOLDER;
}

void EmoticonStore::ScanPackages(const std::string& shippedFolder) {
    shippedFolder_ = shippedFolder;
    const std::string user = UserEmoticonFolder();
    std::error_code ec;
    const bool sameFolder = std::filesystem::equivalent(shippedFolder, user, ec);
    ScanFolder(user.empty() ? shippedFolder : user);
    if (user.empty() || sameFolder) {
        return;
    }
    const std::size_t folderLength = TempFolderLength();
    const std::size_t own = packages.size();
    for (const std::string& name : ListFolder(shippedFolder, "*.zip")) {
        const auto begin = packages.begin();
        if (std::none_of(begin, begin + static_cast<std::ptrdiff_t>(own),
                         [&](const EmoticonPackage& p) { return p.fileName == name; })) {
            AppendPackage(shippedFolder, name, folderLength);
        }
    }
    std::stable_sort(packages.begin(), packages.end(),
                     [](const EmoticonPackage& a, const EmoticonPackage& b) {
                         return NameLess(a.fileName, b.fileName);
                     });
}

int EmoticonStore::ReadPackage(const std::string& folder, const std::string& fileName) {
    return AppendPackage(folder, fileName, TempFolderLength());
}

int EmoticonStore::AppendPackage(const std::string& folder, const std::string& fileName,
                                 std::size_t folderLength) {
    EmoticonPackage package;
    const int read = ReadPackageFile(folder + fileName, package, folderLength);
    if (read != 0) {
        return read;
    }
    package.folder = folder;
    package.fileName = fileName;
    try {
        packages.push_back(std::move(package));
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return 0;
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
