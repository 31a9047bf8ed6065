#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ByteIo.h"

// What an ODA archive's header and directory say, for inspecting written archives. The
// program itself never reads archives back.
struct OdaListing {
    struct Record {
        std::array<char, 4> type{};
        std::string name;  // up to the first zero byte of the 128-byte field
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        std::uint32_t reserved = 0;
        bool insideFile = false;  // offset and size lie within the file
    };

    std::array<char, 4> magic{};
    std::uint32_t version = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t recordSize = 0;
    bool reservedZero = false;  // the header's last 48 bytes are all zero
    std::uint64_t fileSize = 0;
    std::vector<Record> records;
};

// What an archive without "ODAR" whose bytes look random is told as: the robot maker keeps
// its own system archives scrambled, and the stick needs them as they are.
inline constexpr const char* ODA_SCRAMBLED = "looks encrypted: the robot's own system archive";

// Reads header and directory. 0 read; 2 the data is short or not an ODA archive (`error`
// says what, telling a scrambled archive from a damaged one; records read so far stay).
// Only 144-byte directory records are understood; gzip-compressed data is unpacked first
// (UnpackGzip).
int ReadOdaListing(std::span<const std::uint8_t> data, OdaListing& listing, std::string& error);
