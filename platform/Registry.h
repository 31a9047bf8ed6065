#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

using Bytes = std::vector<std::uint8_t>;

// The per-user settings file: "$XDG_CONFIG_HOME/Kennelco/Kennelco Pawpalio.ini".
// Sections are INI groups; numbers are integers, texts strings, binary values byte arrays.
// A value that is absent or cannot be read as the asked type reads as absent, so a
// hand-edited file costs only the values it damaged. Value names may hold any character:
// "%", "/" and "\" are stored as "%25", "%2F" and "%5C" (QSettings would take "/" and
// "\" for group separators). Changes reach the file, readable by its owner only, when the
// object is destroyed; a save that fails is recorded for TakeSaveFailure.
class Registry {
  public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    std::optional<std::int32_t> ReadInt(const std::string& section, const std::string& name) const;
    std::optional<std::string> ReadText(const std::string& section, const std::string& name) const;
    std::optional<Bytes> ReadBinary(const std::string& section, const std::string& name) const;

    // Reading with the default that applies when the value is absent.
    std::int32_t ReadInt(const std::string& section, const std::string& name,
                         std::int32_t fallback) const;
    std::string ReadText(const std::string& section, const std::string& name,
                         const std::string& fallback) const;

    void WriteInt(const std::string& section, const std::string& name, std::int32_t value);
    void WriteText(const std::string& section, const std::string& name, const std::string& value);
    void WriteBinary(const std::string& section, const std::string& name, const Bytes& value);

    // Removes the value, or the whole section with everything in it.
    void DeleteValue(const std::string& section, const std::string& name);
    void DeleteSection(const std::string& section);
    // The value names of a section, as they were written.
    std::vector<std::string> ValueNames(const std::string& section) const;

    // Where the file is (it may not exist yet).
    static std::string FilePath();
    // The file, the first time in this run that changes could not be saved to it (a
    // read-only or full disk, a folder that cannot be made); none before that and after it
    // was taken once, so the user is told once.
    static std::optional<std::string> TakeSaveFailure();

  private:
    void Flush();

    std::unique_ptr<QSettings> settings_;
    bool written_ = false;
};
