#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/ByteIo.h"
#include "formats/Gzip.h"

struct FileError;

// One action of a playable item: 25 fixed bytes and a name of 0 to 255 bytes.
struct MwcRecord {
    static constexpr std::size_t MAX_NAME = 255;
    static constexpr std::size_t FIXED_SIZE = 25;

    std::array<char, 4> tag = MakeTag("CMAC");  // kept as loaded, never checked
    std::uint32_t agentCode = 0;
    std::int32_t int1 = 0;  // a repeat count in genuine files, -1 = forever
    std::uint32_t hex1 = 0;
    std::uint32_t hex2 = 0;
    std::uint16_t int2 = 0;  // low 16 bits of the text's number
    std::uint16_t int3 = 0;
    std::string name;  // data name, at most MAX_NAME bytes; may hold any byte

    bool operator==(const MwcRecord&) const = default;
};

// One playable item: "MCID", its number and its records. The record count on disk is
// always the size of `records`.
struct MwcChunk {
    std::uint32_t mcid = 0;
    std::vector<MwcRecord> records;

    std::uint32_t recordCount() const { return static_cast<std::uint32_t>(records.size()); }
    bool operator==(const MwcChunk&) const = default;
};

struct MwcHeader {
    std::array<char, 4> magic = MakeTag("MWCM");
    std::uint32_t keptValue = 0;    // 1 in genuine files; written back unchanged
    std::uint32_t chunkCount = 0;   // as read; set to the list's size on save
    std::uint32_t recordTotal = 0;  // as read (never checked); recomputed on save
};

// The stick's binary MWC file in memory. Only a loaded file can be saved: the program
// always starts from a model's base file and appends chunks.
class CMwcFile {
  public:
    static constexpr std::size_t HEADER_SIZE = 16;
    static constexpr std::size_t CHUNK_HEADER_SIZE = 12;

    // 0 loaded; 1 the file cannot be opened; 2 the data is short or malformed (a damaged
    // gzip stream too); 4 memory exhausted. A failed load keeps the chunks read so far and
    // leaves the loaded flag.
    int LoadMwcFile(const std::string& path);
    // The same over bytes in memory, gzip-compressed or not. Bytes after the last declared
    // chunk are ignored.
    int LoadMwcBytes(std::span<const std::uint8_t> data);
    // 0 written; 1 the file cannot be created; 2 a write came up short; 4 nothing loaded
    // (no file is touched then). A file loaded compressed is written compressed, under the
    // original name its gzip header had. `error`, when given, tells why a write failed.
    int SaveMwcFile(const std::string& path, FileError* error = nullptr);
    // Appends a copy. 0 appended; 2 a record name longer than 255 bytes (nothing appended,
    // the file could not hold it); 4 memory exhausted.
    int AddChunk(const MwcChunk& chunk);
    // Drops the chunks from the index on, so that a failed addition leaves nothing behind.
    void RemoveChunksFrom(std::size_t index);

    // The file's bytes, uncompressed, with the header counts recomputed.
    Bytes Serialize();
    // The bytes SaveMwcFile writes: Serialize's, gzip-compressed when the file was loaded so.
    Bytes SavedBytes();

    bool loaded() const { return loaded_; }
    const MwcHeader& header() const { return header_; }
    const std::vector<MwcChunk>& chunks() const { return chunks_; }
    // The gzip header of a file loaded compressed; none for a plain one.
    const std::optional<GzipHeader>& gzip() const { return gzip_; }

  private:
    int ReadChunks(ByteReader& reader, std::uint32_t count);

    bool loaded_ = false;
    MwcHeader header_;
    std::vector<MwcChunk> chunks_;
    std::optional<GzipHeader> gzip_;
};
