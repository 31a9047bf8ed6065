#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ByteIo.h"

struct FileError;

// Numbers the data files whose name has no point ("__odafile0000", ...). Shared by every
// archive and counted from 0 at program start, so names stay unique across archives.
extern int ODA_UNNAMED_COUNTER;

// One data file of an archive, with its bytes.
struct OdaEntry {
    static constexpr std::size_t MAX_NAME = 127;

    std::array<char, 4> type{};  // tag bytes as they stand in the file ("LED" + zero byte)
    std::string name;            // at most MAX_NAME bytes
    std::uint32_t offset = 0;    // from the start of the file; set when the archive is written
    std::uint32_t reserved = 0;
    Bytes data;

    std::uint32_t size() const { return static_cast<std::uint32_t>(data.size()); }
};

// An ODA archive built from data files and written to the stick:
// a 64-byte header, one 144-byte directory record per entry, then the data back to back.
class COdaArchive {
  public:
    static constexpr std::size_t HEADER_SIZE = 64;
    static constexpr std::size_t RECORD_SIZE = 144;
    static constexpr std::size_t NAME_FIELD = 128;
    static constexpr std::uint32_t VERSION = 0x00030000;

    // Builds an entry from a data file: tag from the extension (any letter case), name from
    // the file name up to its first point. 0 made; 1 cannot be opened or read completely
    // (also: not a regular file); 2 no buffer for it (also: larger than a 32-bit size).
    static int MakeOdaEntry(const std::string& path, OdaEntry& entry);

    // 0 added at the end; 1 the file cannot be read completely or memory is short; 2 an entry
    // of that name exists already (it keeps its data, nothing is added).
    int AddOdaFile(const std::string& path);
    // The same for the bytes of a data file read elsewhere (a ZIP), named as AddOdaFile names
    // the file.
    int AddOdaData(const std::string& fileName, Bytes data);
    // Index of the first entry named exactly `name`, or -1.
    int FindOdaEntry(const std::string& name) const;
    void ClearOdaEntries() { entries_.clear(); }
    // Drops the entries from the index on, so that a failed addition leaves nothing behind.
    void RemoveEntriesFrom(std::size_t index) {
        if (index < entries_.size()) {
            entries_.resize(index);
        }
    }
    // Sets every entry's offset and writes the archive. 0 written; 1 the file cannot be
    // created (also: the data would pass the 4 GiB the format can address; nothing is
    // touched then); 2 a write came up short (the partial file stays). `error`, when given,
    // tells why a write failed.
    int WriteOdaFile(const std::string& path, FileError* error = nullptr);

    const std::vector<OdaEntry>& entries() const { return entries_; }

  private:
    int Add(OdaEntry entry);

    std::vector<OdaEntry> entries_;
};
