#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One emoticon of an MWC.CFG file: its number and how many of the flat action list's next
// actions belong to it.
struct MwcEntry {
    std::int32_t mcid = 0;
    std::int32_t actionCount = 0;

    bool operator==(const MwcEntry&) const = default;
};

// One action line: which agent plays which data, with its numbers.
struct MwcAction {
    std::string agent;
    std::string dataName;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::uint32_t hex1 = 0;
    std::uint32_t hex2 = 0;
    std::int32_t int3 = 0;

    bool operator==(const MwcAction&) const = default;
};

// The message of a package without an MWC.CFG file for the model.
inline constexpr const char* MWC_NO_EMOTICON = "No emoticon in this directory.";

// The parser of a package's MWC.CFG text. Each parse replaces everything the object held.
//
// Numbers: decimals are 0 to 2147483647 (there is no sign); a larger one is a syntax error.
// A hexadecimal field must be written "0x" followed by one to eight significant hex digits;
// "0X10", "1x10", a bare "0x" and values beyond 32 bits are syntax errors naming "hex number".
class CMwcConfig {
  public:
    // 0 parsed and the totals agree; 1 syntax error (message names the line, the lists hold
    // what came before it); 2 parsed but the totals disagree (lists complete); 3 the file
    // cannot be opened ("No emoticon in this directory.").
    int ParseMwcFile(const std::string& path, std::string& message);
    // The same over text in memory (results 0 to 2).
    int ParseMwcText(std::string_view text, std::string& message);

    std::int32_t declaredEntries() const { return declaredEntries_; }
    std::int32_t declaredActions() const { return declaredActions_; }
    const std::vector<MwcEntry>& entries() const { return entries_; }
    const std::vector<MwcAction>& actions() const { return actions_; }

  private:
    void Reset();

    std::int32_t declaredEntries_ = 0;
    std::int32_t declaredActions_ = 0;
    std::vector<MwcEntry> entries_;
    std::vector<MwcAction> actions_;
};
