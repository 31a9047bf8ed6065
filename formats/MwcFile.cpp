/*
 * Loads a binary MWC file into a list of chunks, lets chunks be appended or dropped, and writes
 * the result back. Loading from a path hands the file's bytes to the in-memory loader, which
 * unpacks gzip data, takes the 16-byte header and then reads chunk after chunk through one shared
 * reader. Saving runs the other way and rebuilds both header counts from the list. The gzip header
 * kept from loading decides whether the output is compressed, and saving is refused until a load
 * has succeeded.
 */
#include "formats/MwcFile.h"

#include <new>

#include "platform/FileUtils.h"

namespace {

// The reads follow the order on disk and stop at the first that fails. They cover 4+4+4+4+4+2+2+1
// = 25 bytes, the last of which gives the length of the name behind them.
bool ReadRecord(ByteReader& reader, MwcRecord& record) {
    std::uint32_t int1 = 0;
    std::uint8_t nameLength = 0;
    const bool fixed = reader.ReadTag(record.tag) && reader.ReadU32(record.agentCode) &&
                       reader.ReadU32(int1) && reader.ReadU32(record.hex1) &&
                       reader.ReadU32(record.hex2) && reader.ReadU16(record.int2) &&
                       reader.ReadU16(record.int3) && reader.ReadU8(nameLength);
    // Read unsigned and converted, so FFFFFFFF on disk becomes -1.
    record.int1 = static_cast<std::int32_t>(int1);
    return fixed && reader.ReadBytes(nameLength, record.name);
}

void WriteRecord(ByteWriter& writer, const MwcRecord& record) {
    writer.WriteTag(record.tag);
    writer.WriteU32(record.agentCode);
    writer.WriteU32(static_cast<std::uint32_t>(record.int1));
    writer.WriteU32(record.hex1);
    writer.WriteU32(record.hex2);
    writer.WriteU16(record.int2);
    writer.WriteU16(record.int3);
    // The length has a single byte: a 256-byte name would be announced as 0 and shift everything
    // after it. AddChunk refuses such names.
    writer.WriteU8(static_cast<std::uint8_t>(record.name.size()));
    writer.WriteBytes(record.name);
}

}  // namespace

int CMwcFile::LoadMwcFile(const std::string& path) {
    chunks_.clear();
    Bytes data;
    switch (ReadWholeFileBelow(path, FORMAT_READ_LIMIT, data)) {
        case 0:
            return LoadMwcBytes(data);
        case 1:
            return 1;
        default:
            return 4;
    }
}

int CMwcFile::LoadMwcBytes(std::span<const std::uint8_t> data) {
    chunks_.clear();
    Bytes unpacked;
    GzipHeader gzip;
    const bool compressed = IsGzip(data);
    if (compressed) {
        switch (Gunzip(data, GZIP_EXPANDED_LIMIT, unpacked, &gzip)) {
            case GunzipResult::Ok:
                // From here on the span views the local buffer, which is declared outside this
                // block so that it lives until the chunks are read.
                data = unpacked;
                break;
            case GunzipResult::NoMemory:
                return 4;
            default:
                return 2;
        }
    }
    ByteReader reader(data);
    MwcHeader header;
    if (!reader.ReadTag(header.magic) || header.magic != MakeTag("MWCM") ||
        !reader.ReadU32(header.keptValue) || !reader.ReadU32(header.chunkCount) ||
        !reader.ReadU32(header.recordTotal)) {
        return 2;
    }
    header_ = header;
    const int result = ReadChunks(reader, header.chunkCount);
    // The loaded flag and the gzip header change only after every declared chunk was read.
    if (result == 0) {
        loaded_ = true;
        gzip_ = compressed ? std::optional<GzipHeader>(gzip) : std::nullopt;
    }
    return result;
}

int CMwcFile::ReadChunks(ByteReader& reader, std::uint32_t count) {
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::array<char, 4> tag{};
            MwcChunk chunk;
            std::uint32_t recordCount = 0;
            if (!reader.ReadTag(tag) || tag != MakeTag("MCID") || !reader.ReadU32(chunk.mcid) ||
                !reader.ReadU32(recordCount)) {
                return 2;
            }
            // A declared count is trusted only as far as the bytes left can hold it.
            if (recordCount > reader.remaining() / MwcRecord::FIXED_SIZE) {
                // With 60 bytes left, 60 / 25 = 2 records can fit, so a count of 3 ends here,
                // before the resize allocates for it. Names need further bytes, so ReadRecord can
                // still run short.
                return 2;
            }
            chunk.records.resize(recordCount);
            for (auto& record : chunk.records) {
                if (!ReadRecord(reader, record)) {
                    return 2;
                }
            }
            // A chunk joins the list only when complete; a failure halfway through its records
            // drops it.
            chunks_.push_back(std::move(chunk));
        }
    } catch (const std::bad_alloc&) {
        return 4;
    }
    return 0;
}

int CMwcFile::AddChunk(const MwcChunk& chunk) {
    for (const auto& record : chunk.records) {
        if (record.name.size() > MwcRecord::MAX_NAME) {
            return 2;
        }
    }
    try {
        chunks_.push_back(chunk);
    } catch (const std::bad_alloc&) {
        return 4;
    }
    return 0;
}

void CMwcFile::RemoveChunksFrom(std::size_t index) {
    if (index < chunks_.size()) {
        chunks_.resize(index);
    }
}

Bytes CMwcFile::Serialize() {
    std::uint32_t total = 0;
    for (const auto& chunk : chunks_) {
        total += chunk.recordCount();
    }
    // The stored header is updated too, so header() reports the new counts after a save.
    header_.chunkCount = static_cast<std::uint32_t>(chunks_.size());
    header_.recordTotal = total;

    Bytes out;
    ByteWriter writer(out);
    writer.WriteTag(header_.magic);
    writer.WriteU32(header_.keptValue);
    writer.WriteU32(header_.chunkCount);
    writer.WriteU32(header_.recordTotal);
    for (const auto& chunk : chunks_) {
        writer.WriteTag(MakeTag("MCID"));
        writer.WriteU32(chunk.mcid);
        writer.WriteU32(chunk.recordCount());
        for (const auto& record : chunk.records) {
            WriteRecord(writer, record);
        }
    }
    return out;
}

Bytes CMwcFile::SavedBytes() {
    Bytes plain = Serialize();
    return gzip_ ? GzipBytes(plain, *gzip_) : plain;
}

int CMwcFile::SaveMwcFile(const std::string& path, FileError* error) {
    if (!loaded_) {
        return 4;
    }
    Bytes out;
    try {
        out = SavedBytes();
    } catch (const std::bad_alloc&) {
        return 4;
    }
    // The header alone makes plain output 16 bytes long, so only compression can leave this empty.
    if (out.empty()) {
        return 4;
    }
    return WriteDataFile(path, out.data(), out.size(), error);
}
