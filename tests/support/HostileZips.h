#pragma once

#include <functional>
#include <string>
#include <vector>

// ZIP files that extraction must refuse as a whole. Each is made for a folder outside the
// destination (ending in "/"), at which its absolute names and links aim.
struct HostileZip {
    const char* name;
    std::function<std::string(const std::string& outside)> make;
};

const std::vector<HostileZip>& HostileZips();
