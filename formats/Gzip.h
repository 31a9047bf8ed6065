#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/ByteIo.h"

// The robot maker's runtime keeps many of its stick files gzip-compressed, the model's MWC
// file among them; the robot reads them so, and a file found compressed is written back
// compressed, under the same original name in its header.
struct GzipHeader {
    std::string name;         // the original file name the header keeps; may be empty
    std::uint32_t mtime = 0;  // seconds since 1970, 0 when not given
    std::uint8_t os = 3;      // the system that wrote it (3 = Unix)
};

// No file of a Memory Stick unpacks to more; a larger result is no stick file's.
inline constexpr std::uint64_t GZIP_EXPANDED_LIMIT = std::uint64_t{64} << 20;

// Whether the bytes begin with gzip's magic (1F 8B).
bool IsGzip(std::span<const std::uint8_t> data);

enum class GunzipResult {
    Ok,
    Damaged,   // not a complete, intact gzip stream
    TooLarge,  // it unpacks to more than the limit
    NoMemory,
};

// Unpacks every member of a gzip file (zlib checks each member's CRC and length). `header`,
// when given, receives the first member's header.
GunzipResult Gunzip(std::span<const std::uint8_t> data, std::uint64_t limit, Bytes& out,
                    GzipHeader* header = nullptr);

// Replaces gzip-compressed bytes by what they unpack to (at most GZIP_EXPANDED_LIMIT); other
// bytes stay as they are. A result of Gunzip; `compressed`, when given, says whether they were.
GunzipResult UnpackGzip(Bytes& bytes, bool* compressed = nullptr);

// The bytes as one gzip member carrying the header's name, time and system. Empty only when
// memory is short.
Bytes GzipBytes(std::span<const std::uint8_t> data, const GzipHeader& header);
