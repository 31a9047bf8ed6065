/*
 * Reads one model's part of a package ZIP into memory and feeds its folders to an archive. The
 * listing covers the whole ZIP, while bytes are kept just for the model's folder.
 */
#include "emoticons/PackageFiles.h"

#include <string_view>

#include "emoticons/EmoticonPackage.h"
#include "formats/OdaArchive.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"

const std::string* PackageFiles::File(const std::string& path) const {
    // Find gives "" for an unknown path, which no file has as its name; a folder, or a file
    // outside the model's folder, has no bytes here either.
    const auto found = files.find(listing.Find(path));
    return found == files.end() ? nullptr : &found->second;
}

std::optional<PackageFiles> ReadModelFiles(const std::string& zipPath, std::uint32_t model) {
    const std::string modelFolder = ModelFolder("", model);
    const auto belowModelFolder = [&](const std::string& name) {
        // The length test comes first: a shorter name cannot lie below the folder.
        return name.size() >= modelFolder.size() &&
               SameNameIgnoringCase(std::string_view(name).substr(0, modelFolder.size()),
                                    modelFolder);
    };
    ZipListing listing;
    ZipFiles files;
    if (ReadZipFiles(ResolveCaseInsensitive(zipPath), TempFolderLength(), belowModelFolder, listing,
                     files) != UNZIP_OK) {
        return std::nullopt;
    }
    return PackageFiles(listing, std::move(files));
}

int AddFolderToArchive(const PackageFiles& package, const std::string& folder,
                       COdaArchive& archive) {
    int result = 0;
    for (const std::string& name : package.listing.Names(folder)) {
        if (!MatchesPattern(name, "*.???")) {
            continue;
        }
        const std::string* data = package.File(folder + name);
        const int added =
            data == nullptr ? 1 : archive.AddOdaData(name, Bytes(data->begin(), data->end()));
        // 2 means the name is already there, which is no failure. After a real failure the
        // remaining files are still added.
        if (added != 0 && added != 2) {
            result = 1;
        }
    }
    return result;
}
