#pragma once

#include <cstdio>
#include <string>

#include "formats/ByteIo.h"

// Reads a whole regular file. 0 read; 1 it cannot be opened or read (absent, a folder, a
// device, a read error); 4 memory exhausted. Devices and pipes are refused so that a wrong
// path cannot make a reader wait or grow without end.
int ReadFileBytes(const std::string& path, Bytes& out);

// Writes one binary file, created or truncated. A failed write or close is reported, so a
// full disk never passes for a written file; what was written stays.
class FileWriter {
  public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool Create(const std::string& path);
    bool Write(std::span<const std::uint8_t> bytes);
    // Flushes and closes; false when the last bytes did not reach the file.
    bool Close();

  private:
    std::FILE* file_ = nullptr;
};
