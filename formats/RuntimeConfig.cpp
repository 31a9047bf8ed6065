/*
 * Turns the text of a configuration file into NamedItem entries: the first word of a line as the
 * name, the second as the number, and the line it stood on. Both readers hand a lambda to
 * ForEachLine, which cuts the text into lines and each line into words, and the lambda decides
 * whether to keep the line. A line that does not fit is skipped without a report, so comments and
 * headings need no handling of their own.
 */
#include "formats/RuntimeConfig.h"

#include <charconv>

namespace {

constexpr std::uint32_t FIRST_COMMAND = 0xFFF00000;

// The line's words, split at spaces, tabs and commas.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t,", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t,", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// A decimal or "0x" hexadecimal number, all of the word.
bool Number(std::string_view word, std::uint32_t& value) {
    int base = 10;
    // A bare "0x" stays decimal and then fails below, since the parse stops at the "x".
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    // from_chars knows no "0x" prefix for base 16, so it is cut off first. A value beyond 32 bits
    // gives an error, and the check of `end` turns down words such as "12ab".
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

template <typename Take>
void ForEachLine(std::string_view text, Take&& take) {
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // A last line without "\n" has `end` equal to the size, and the min keeps the cut within
        // the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        take(Words(line), number);
    }
}

}  // namespace

std::vector<NamedItem> ReadPostureSettings(std::string_view text) {
    std::vector<NamedItem> items;
    ForEachLine(text, [&](const std::vector<std::string_view>& words, int line) {
        std::uint32_t mcid = 0;
        if (words.size() >= 2 && (words[0] == "P" || words[0] == "Q" || words[0] == "A") &&
            Number(words[1], mcid)) {
            items.push_back({std::string(words[0]), mcid, line});
        }
    });
    return items;
}

std::vector<NamedItem> ReadActionItems(std::string_view text) {
    std::vector<NamedItem> items;
    ForEachLine(text, [&](const std::vector<std::string_view>& words, int line) {
        std::uint32_t mcid = 0;
        const bool named = !words.empty() && !words[0].empty() &&
                           words[0].find_first_not_of(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "abcdefghijklmnopqrstuvwxyz0123456789_.+") == std::string_view::npos;
        // The bound itself is left out: 0xFFEFFFFF is kept, 0xFFF00000 is not.
        if (named && words.size() >= 2 && Number(words[1], mcid) && mcid < FIRST_COMMAND) {
            items.push_back({std::string(words[0]), mcid, line});
        }
    });
    return items;
}
