/*
 * Source text is taken apart in two stages. SplitRCodeLine cuts one line into words and says what
 * kind of line it is; the tests and converters after it judge a single word by its spelling alone.
 * They share nothing but the constant table, which is read-only, so they can be called in any
 * order. One word can pass several tests: "100" is a number word and also a sound label, so the
 * place where a word stands decides which test applies.
 */
#include "rcode/RCodeWords.h"

#include <array>

namespace {

// Spelled out as ranges because std::isalnum depends on the locale and is undefined for a negative
// char; here bytes from 0x80 up simply fail.
bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsSeparator(char c) {
    return c == ':' || c == ' ' || c == '\t';
}

struct Constant {
    std::string_view name;
    std::int64_t value;
    bool waitMask;
};

// The masks occupy separate bits (motion 0 to 15, sound 16 to 23, LED 24 to 31), so they can be
// combined with OR. The array size must equal the number of rows: a spare element would have an
// empty name and match an empty word.
constexpr std::array<Constant, 23> CONSTANTS = {{
    {"NULL", 0, false},
    {"OFF", 0, false},
    {"ON", 1, false},
    {"DEFAULT", 0, false},
    {"PINK_BALL", 1, false},
    {"TARGET1", 1, false},
    {"TARGET2", 2, false},
    {"TARGET3", 3, false},
    {"SENSORS", 0, false},
    {"MOTION_ALL", 0xFFFF, true},
    {"MOTION_HEAD", 0x1, true},
    {"MOTION_LEG", 0x2, true},
    {"MOTION_TAIL", 0x4, true},
    {"MOTION_MOUTH", 0x8, true},
    {"MOTION_EAR", 0x10, true},
    {"SOUND_ALL", 0xFF0000, true},
    {"SOUND_SPK", 0x10000, true},
    {"LED_ALL", 0xFF000000, true},
    {"LED_FACE", 0x01000000, true},
    {"LED_MODE", 0x02000000, true},
    {"LED_LIVE", 0x08000000, true},
    {"LED_HEAD", 0x20000000, true},
    {"LED_BACK", 0x80000000, true},
}};

const Constant* FindConstant(std::string_view word) {
    for (const Constant& constant : CONSTANTS) {
        if (constant.name == word) {
            return &constant;
        }
    }
    return nullptr;
}

}  // namespace

RCodeLine SplitRCodeLine(std::string_view line) {
    RCodeLine result;
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    if (at == line.size() || line[at] == '\r') {
        return result;
    }
    const char first = line[at];
    if (first != ':' && !IsAsciiAlnum(first)) {
        result.kind = RCodeLine::Kind::Comment;
        return result;
    }
    result.kind = first == ':' ? RCodeLine::Kind::Label : RCodeLine::Kind::Statement;
    // A label's leading ":" is skipped here as a separator, so ":100" yields the one word "100".
    while (at < line.size()) {
        const char c = line[at];
        if (IsSeparator(c) || c == '\r') {
            ++at;
            continue;
        }
        if (c == '/' && at + 1 < line.size() && line[at + 1] == '/') {
            break;
        }
        const std::size_t start = at;
        if (c == '"') {
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) {
                // Words read before the open quote stay in the result, so problem has to be
                // checked before they are used.
                result.problem = "a string without its closing quote";
                return result;
            }
            at = close + 1;
        } else {
            // The tests above guarantee one ordinary character here, so the scan always advances.
            // A quote or "//" ends a word even without a separator: ab"c d"//x gives ab and "c d".
            while (at < line.size() && !IsSeparator(line[at]) && line[at] != '\r' &&
                   line[at] != '"' && line.substr(at, 2) != "//") {
                ++at;
            }
        }
        result.words.emplace_back(line.substr(start, at - start));
    }
    if (result.kind == RCodeLine::Kind::Label && result.words.empty()) {
        result.problem = "a label line without its label";
    }
    return result;
}

// The first character alone decides: "1abc" and "+" are number words, though ParseRCodeNumber
// rejects both.
bool IsRCodeNumberWord(std::string_view word) {
    return !word.empty() &&
           (word[0] == '+' || word[0] == '-' || (word[0] >= '0' && word[0] <= '9'));
}

bool IsRCodeName(std::string_view word) {
    if (word.empty() || IsRCodeNumberWord(word)) {
        return false;
    }
    for (char c : word) {
        if (!IsAsciiAlnum(c) && c != '_') {
            return false;
        }
    }
    return true;
}

bool IsRCodeActionName(std::string_view word) {
    if (word.empty() || IsRCodeNumberWord(word)) {
        return false;
    }
    for (char c : word) {
        if (!IsAsciiAlnum(c) && c != '_' && c != '.' && c != '+') {
            return false;
        }
    }
    return true;
}

bool IsRCodeLabel(std::string_view word) {
    if (word.empty()) {
        return false;
    }
    for (char c : word) {
        // Bytes from 0x80 up fail whether char is signed (then below the space) or unsigned (then
        // above "~").
        if (c <= ' ' || c > '~' || c == '"') {
            return false;
        }
    }
    return true;
}

bool IsRCodeString(std::string_view word) {
    return word.size() >= 2 && word.front() == '"' && word.back() == '"';
}

std::string_view RCodeStringText(std::string_view word) {
    return IsRCodeString(word) ? word.substr(1, word.size() - 2) : word;
}

std::optional<std::int32_t> ParseRCodeNumber(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for a prefix, stays decimal and fails at its "x". A leading zero
    // alone changes nothing: "010" is 10.
    if (word.size() > 2 && word[0] == '0') {
        const char prefix = word[1];
        base = prefix == 'x' || prefix == 'X'   ? 16
               : prefix == 'o' || prefix == 'O' ? 8
               : prefix == 'b' || prefix == 'B' ? 2
                                                : 10;
        if (base != 10) {
            word.remove_prefix(2);
        }
    }
    if (word.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : word) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit arithmetic cannot wrap, however long the word is.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    // Negation wraps modulo 2^32: "-0x10" gives -16, "0xFFFFFFFF" gives -1 and "-0xFFFFFFFF" gives
    // 1.
    const auto bits = static_cast<std::uint32_t>(negative ? 0u - value : value);
    return static_cast<std::int32_t>(bits);
}

// An unknown word gives no value, which keeps it apart from NULL or OFF, whose value is 0. High
// masks come out negative: LED_ALL is -16777216.
std::optional<std::int32_t> RCodeConstant(std::string_view word) {
    const Constant* constant = FindConstant(word);
    if (constant == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(constant->value));
}

bool IsRCodeWaitMask(std::string_view word) {
    const Constant* constant = FindConstant(word);
    return constant != nullptr && constant->waitMask;
}
