/*
 * Collects data files in memory as tagged, named entries and writes them out as one archive. Both
 * ways of adding derive tag and name from the file name and meet in Add, which turns away a name
 * already present. Writing first computes the offsets of all entries, then builds header and
 * directory in memory, and only then opens the output file.
 */
#include "formats/OdaArchive.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/FilePattern.h"
#include "platform/FileUtils.h"

int ODA_UNNAMED_COUNTER = 0;

namespace {

// The last point counts here, while EntryName stops at the first: "walk.v2.WAV" gets the tag WAVE
// and the name "walk". An unknown or missing extension gives OMTN.
std::array<char, 4> TypeTag(const std::string& fileName) {
    const auto point = fileName.rfind('.');
    const std::string extension =
        point == std::string::npos ? std::string() : FoldedName(fileName.substr(point + 1));
    if (extension == "wav") {
        return MakeTag("WAVE");
    }
    if (extension == "led") {
        return MakeTag("LED");
    }
    if (extension == "mid") {
        return MakeTag("SYN");
    }
    return MakeTag("OMTN");
}

std::string EntryName(const std::string& fileName) {
    const auto point = fileName.find('.');
    if (point != std::string::npos) {
        // The cut keeps a name one byte shorter than its 128-byte field. Long names that agree in
        // their first 127 bytes become the same name for Add.
        return fileName.substr(0, std::min(point, OdaEntry::MAX_NAME));
    }
    char generated[32];
    // The number is used up even if the entry is refused later.
    std::snprintf(generated, sizeof generated, "__odafile%04d", ODA_UNNAMED_COUNTER++);
    return generated;
}

OdaEntry Named(const std::string& fileName) {
    OdaEntry entry;
    entry.type = TypeTag(fileName);
    entry.name = EntryName(fileName);
    return entry;
}

}  // namespace

int COdaArchive::MakeOdaEntry(const std::string& path, OdaEntry& entry) {
    entry = OdaEntry();
    Bytes data;
    const int read = ReadWholeFileBelow(path, FORMAT_READ_LIMIT, data);
    if (read == 1) {
        return 1;
    }
    const auto slash = path.rfind('/');
    // Naming waits until the file could be opened, so a path that cannot be opened uses up no
    // generated number.
    entry = Named(slash == std::string::npos ? path : path.substr(slash + 1));
    if (read != 0) {
        return 2;
    }
    entry.data.swap(data);
    return 0;
}

int COdaArchive::AddOdaFile(const std::string& path) {
    OdaEntry entry;
    if (MakeOdaEntry(path, entry) != 0) {
        // Both failures of MakeOdaEntry become 1, because 2 means a duplicate name here.
        return 1;
    }
    return Add(std::move(entry));
}

int COdaArchive::AddOdaData(const std::string& fileName, Bytes data) {
    OdaEntry entry = Named(fileName);
    entry.data.swap(data);
    return Add(std::move(entry));
}

int COdaArchive::Add(OdaEntry entry) {
    // The type plays no part: after "sit.wav", a "sit.led" is refused, since both are named "sit".
    if (FindOdaEntry(entry.name) >= 0) {
        return 2;
    }
    try {
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int COdaArchive::FindOdaEntry(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int COdaArchive::WriteOdaFile(const std::string& path, FileError* error) {
    // Data starts right behind the directory. Two entries of 10 and 20 bytes get the offsets 64 +
    // 2 * 144 = 352 and 362, and the file ends at 382. The sum is 64 bits wide so that passing the
    // 32-bit limit can be noticed.
    std::uint64_t offset = HEADER_SIZE + RECORD_SIZE * entries_.size();
    for (auto& entry : entries_) {
        if (offset > std::numeric_limits<std::uint32_t>::max()) {
            return 1;
        }
        entry.offset = static_cast<std::uint32_t>(offset);
        offset += entry.size();
    }
    // The last entry's data must end where a 32-bit offset can still point.
    if (offset > std::numeric_limits<std::uint32_t>::max() + std::uint64_t{1}) {
        return 1;
    }

    Bytes head;
    ByteWriter writer(head);
    writer.WriteTag(MakeTag("ODAR"));
    writer.WriteU32(VERSION);
    writer.WriteU32(static_cast<std::uint32_t>(entries_.size()));
    writer.WriteU32(static_cast<std::uint32_t>(RECORD_SIZE));
    // The four fields above take 16 bytes; these 48 zeros fill the header up to 64.
    writer.WriteZeros(HEADER_SIZE - 16);
    for (const auto& entry : entries_) {
        writer.WriteTag(entry.type);
        writer.WriteField(entry.name, NAME_FIELD);
        writer.WriteU32(entry.offset);
        writer.WriteU32(entry.size());
        writer.WriteU32(entry.reserved);
    }

    FileWriter file(path);
    if (!file.opened()) {
        if (error != nullptr) {
            *error = file.error();
        }
        return 1;
    }
    bool written = file.Write(head.data(), head.size());
    // The data must follow in directory order without gaps, as the offsets assume.
    for (std::size_t i = 0; written && i < entries_.size(); ++i) {
        written = file.Write(entries_[i].data.data(), entries_[i].data.size());
    }
    // Closing happens after a failed write too, and a failed close also counts as a short write.
    const bool closed = file.Close();
    if (written && closed) {
        return 0;
    }
    if (error != nullptr) {
        *error = file.error();
    }
    return 2;
}
