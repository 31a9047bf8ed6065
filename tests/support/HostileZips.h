#pragma once

#include <cstdint>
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

// The ZIP's bytes with the uncompressed size of the entry `name` set to `size` in its local
// header and in the central directory: an archive whose headers understate what it holds.
std::string UnderstateSize(std::string zip, const std::string& name, std::uint32_t size);
