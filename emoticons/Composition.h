#pragma once

#include <cstdint>
#include <string>

class COdaArchive;

// Adds every file of the folder (ending in "/") whose extension has one to three characters
// to the archive, in name order: 0 all added or already present (the first file of a name
// wins), also when there is no such folder; 1 at least one could not be added.
int AddFolderToArchive(const std::string& folder, COdaArchive& archive);

// The model's base MWC file below the images folder, or nullptr for an unknown model.
const char* BaseMwcFile(std::uint32_t model);
