/*
 * Builds the list of emoticon packages and carries the user's choices to and from the settings.
 * ReadPackages does the folder work without touching a store, so its result can be made elsewhere
 * and handed to TakePackages, which replaces the whole list. A fresh list holds only what the
 * packages bring, so LoadCatalogue has to follow it to overlay the stored choices, and
 * SaveCatalogue writes the list back.
 */
#include "emoticons/EmoticonStore.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Registry.h"
#include "platform/UserData.h"

namespace {

// Where the chosen model is kept: the catalogue's own section holds the packages only.
const char* const kModelSection = "Settings";
const char* const kModelValue = "EmoticonModel";

// Reads the package folder + fileName onto the end of the list: the results of ReadPackage.
int AppendRead(const std::string& folder, const std::string& fileName, std::size_t folderLength,
               std::vector<EmoticonPackage>& list) {
    EmoticonPackage package;
    const int read = ReadPackageFile(folder + fileName, package, folderLength);
    if (read != 0) {
        return read;
    }
    package.folder = folder;
    package.fileName = fileName;
    // Growing the list can run out of memory too; it gets the same code 3, and the list stays as
    // it was.
    try {
        list.push_back(std::move(package));
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return 0;
}

// Appends the folder's packages that read, in name order, but for the names already listed;
// false when it stopped early (told to, or out of memory).
bool AppendFolder(const std::string& folder, std::size_t folderLength,
                  const std::unordered_set<std::string>& listed, const std::atomic<bool>* stop,
                  std::vector<EmoticonPackage>& list) {
    for (const std::string& name : ListFolder(folder, "*.zip")) {
        // The flag carries no other data, so a relaxed load is enough. It is looked at between
        // packages: one already being read is finished first.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return false;
        }
        // A listed name is skipped without opening its file. Results 1 and 2 only leave that
        // package out; 3 ends the reading.
        if (listed.count(name) == 0 && AppendRead(folder, name, folderLength, list) == 3) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string UserEmoticonFolder() {
    const std::string data = UserDataFolder();
    // Joined to an empty data folder, the result would be "emoticon/", the relative path of the
    // shipped folder.
    return data.empty() ? std::string() : data + EMOTICON_FOLDER;
}

std::vector<EmoticonPackage> ReadPackages(const std::string& userFolder,
                                          const std::string& shippedFolder,
                                          const std::atomic<bool>* stop) {
    std::vector<EmoticonPackage> read;
    std::error_code ec;
    // With one folder given twice, a second pass would be pointless. When equivalent fails, for
    // instance on a missing folder, it returns false and the two count as different.
    const bool both =
        !userFolder.empty() && !std::filesystem::equivalent(shippedFolder, userFolder, ec);
    try {
        const std::size_t folderLength = TempFolderLength();
        // A single folder, or a reading stopped early, needs no merging: the names already stand
        // in the order they were listed.
        if (!AppendFolder(userFolder.empty() ? shippedFolder : userFolder, folderLength, {}, stop,
                          read) ||
            !both) {
            return read;
        }
        // Holds just the user's packages that read, so a damaged a.zip of the user's does not hide
        // the shipped a.zip. Names are compared exactly, letter case included.
        std::unordered_set<std::string> own;
        for (const EmoticonPackage& p : read) {
            own.insert(p.fileName);
        }
        AppendFolder(shippedFolder, folderLength, own, stop, read);
    } catch (const std::bad_alloc&) {
        // Out of memory while listing or reading: what was read so far is listed.
    }
    // The list is now two sorted runs, the user's and then the shipped; names that rank equal keep
    // the user's first.
    std::stable_sort(read.begin(), read.end(),
                     [](const EmoticonPackage& a, const EmoticonPackage& b) {
                         return NameLess(a.fileName, b.fileName);
                     });
    return read;
}

int EmoticonStore::ScanFolder(const std::string& folder) {
    // File names are joined straight onto the folder, so "emoticon" without its "/" would give
    // "emoticona.zip".
    if (folder.empty() || folder.back() != '/') {
        return 1;
    }
    packages = ReadPackages("", folder);
    return 0;
}

void EmoticonStore::ScanPackages(const std::string& shippedFolder) {
    TakePackages(ReadPackages(UserEmoticonFolder(), shippedFolder), shippedFolder);
}

void EmoticonStore::TakePackages(std::vector<EmoticonPackage> read,
                                 const std::string& shippedFolder) {
    // DeletePackage looks here for the shipped package that takes the place of a deleted one.
    shippedFolder_ = shippedFolder;
    packages = std::move(read);
}

int EmoticonStore::ReadPackage(const std::string& folder, const std::string& fileName) {
    // Always appends at the end, even beside a line of the same name; TakeOverEarlierEntry relies
    // on the new package being the last.
    return AppendRead(folder, fileName, TempFolderLength(), packages);
}

int EmoticonStore::RemovePackageAt(std::size_t index) {
    if (index >= packages.size()) {
        return 1;
    }
    packages.erase(packages.begin() + static_cast<std::ptrdiff_t>(index));
    return 0;
}

// Changes the list in memory only, and leaves each mcid and chosenModel alone.
void EmoticonStore::ResetSelections() {
    for (EmoticonPackage& p : packages) {
        p.selectedModels = p.defaultModels;
        p.trigger = p.packageTrigger;
    }
}

void EmoticonStore::SaveCatalogue() const {
    Registry registry;
    // Cleared first, or values of packages no longer listed would stay behind. The chosen model
    // survives because it has its own section.
    registry.DeleteSection(CATALOGUE_SECTION);
    for (const EmoticonPackage& p : packages) {
        registry.WriteInt(CATALOGUE_SECTION, p.fileName,
                          static_cast<std::int32_t>(p.selectedModels));
        registry.WriteText(CATALOGUE_SECTION, p.fileName + ".trigger", p.trigger);
        registry.WriteInt(CATALOGUE_SECTION, p.fileName + ".mcid", p.mcid);
    }
    registry.WriteInt(kModelSection, kModelValue, static_cast<std::int32_t>(chosenModel));
}

void EmoticonStore::LoadCatalogue() {
    const Registry registry;
    // Goes by the list, not by the section: values stored for an unlisted package are not read,
    // and the next SaveCatalogue drops them.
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
    const auto model = static_cast<std::uint32_t>(
        registry.ReadInt(kModelSection, kModelValue, static_cast<std::int32_t>(chosenModel)));
    // A stored number that equals none of the known bits is ignored, so chosenModel keeps its
    // earlier value.
    for (const EmoticonModel& known : EMOTICON_MODELS) {
        if (known.bit == model) {
            chosenModel = model;
        }
    }
}
