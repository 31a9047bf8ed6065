/*
 * Moves whole binary files between disk and memory through C streams. Reading gathers blocks until
 * the stream gives no more, then tells an error from a plain end. Writing needs Create before
 * Write and Close; the destructor closes a leftover handle but can report nothing.
 */
#include "formats/FileBytes.h"

#include <new>

#include <sys/stat.h>

int ReadFileBytes(const std::string& path, Bytes& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 1;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return 1;
    }
    int result = 0;
    try {
        out.clear();
        // The size only saves reallocations; the loop decides how much is read.
        out.reserve(static_cast<std::size_t>(info.st_size));
        std::uint8_t block[65536];
        std::size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
            out.insert(out.end(), block, block + got);
        }
        if (std::ferror(file)) {
            result = 1;
        }
    } catch (const std::bad_alloc&) {
        result = 4;
    }
    std::fclose(file);
    return result;
}

FileWriter::~FileWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool FileWriter::Create(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool FileWriter::Write(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr) {
        return false;
    }
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool FileWriter::Close() {
    if (file_ == nullptr) {
        return false;
    }
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    // Cleared even after a failed close, since the stream is gone and the destructor must not
    // close it again.
    file_ = nullptr;
    return flushed && closed;
}
