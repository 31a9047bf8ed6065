#pragma once

#include <string>
#include <vector>

// Builds ZIP files for tests with libarchive's writer, so each test shows the entries it
// needs: names are stored exactly as given ("../x", "/abs", "a\b" included).
class ZipBuilder {
  public:
    ZipBuilder& file(const std::string& name, const std::string& data);
    ZipBuilder& folder(const std::string& name);
    ZipBuilder& symlink(const std::string& name, const std::string& target);
    // Every entry is encrypted with this password (traditional ZIP crypto; libarchive takes
    // it for the whole archive only).
    ZipBuilder& encrypt(const std::string& password);
    // Store entries uncompressed instead of deflating them.
    ZipBuilder& stored();

    // Writes the archive; false when libarchive refuses.
    bool write(const std::string& path) const;
    // The archive's bytes.
    std::string bytes() const;

  private:
    struct Entry {
        std::string name;
        std::string data;
        std::string target;
        int type;
    };
    std::vector<Entry> entries_;
    std::string password_;
    bool stored_ = false;
};
