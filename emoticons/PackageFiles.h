#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "emoticons/PackageListing.h"
#include "platform/Zip.h"

class COdaArchive;

// A package's files as the stick would hold them extracted, and the bytes of the files below
// one model's folder, read straight from its ZIP.
struct PackageFiles {
    PackageFiles(const ZipListing& zip, ZipFiles kept) : listing(zip), files(std::move(kept)) {}

    PackageListing listing;
    ZipFiles files;

    // The file at the path in any letter case, or none.
    const std::string* File(const std::string& path) const;
};

// The files of the ZIP at the path below the model's package folder, refused exactly where
// extracting the ZIP would be; none when it is refused or cannot be read.
std::optional<PackageFiles> ReadModelFiles(const std::string& zipPath, std::uint32_t model);

// Adds every entry of the folder (ending in "/") whose extension has one to three characters
// to the archive, in name order: 0 all added or already present (the first file of a name
// wins), also when there is no such folder; 1 at least one could not be added (a folder).
int AddFolderToArchive(const PackageFiles& package, const std::string& folder,
                       COdaArchive& archive);
