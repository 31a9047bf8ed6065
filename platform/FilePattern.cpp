/*
 * Matches names against wildcard patterns and sorts them, folding only "A" to "Z" so that results
 * do not depend on the locale. MatchesPattern starts the recursive Match, and ListFolder passes a
 * folder's entries through it before sorting them. No state is kept between calls.
 */
#include "platform/FilePattern.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when pattern[p..] is a run of "?" up to its end.
bool TrailingQuestionRun(std::string_view pattern, std::size_t p) {
    return pattern.find_first_not_of('?', p) == std::string_view::npos;
}

bool Match(std::string_view name, std::size_t n, std::string_view pattern, std::size_t p) {
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*') {
            while (p < pattern.size() && pattern[p] == '*') {
                ++p;
            }
            // Tries every length for the star, from nothing to the whole rest, so "a*" also
            // matches "a".
            for (std::size_t k = n; k <= name.size(); ++k) {
                if (Match(name, k, pattern, p)) {
                    return true;
                }
            }
            return false;
        }
        if (c == '?' && TrailingQuestionRun(pattern, p)) {
            const std::size_t rest = name.size() - n;
            const std::size_t run = pattern.size() - p;
            return rest >= 1 && rest <= run && name.find('.', n) == std::string_view::npos;
        }
        if (n >= name.size()) {
            return false;
        }
        if (c == '?' ? name[n] == '.' : Fold(c) != Fold(name[n])) {
            return false;
        }
        ++p;
        ++n;
    }
    return n == name.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // Taken literally this would need a dot and miss names such as "README".
    if (pattern == "*.*") {
        return true;
    }
    return Match(name, 0, pattern, 0);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Fold(x) == Fold(y); });
}

std::string FoldedName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), Fold);
    return name;
}

bool NameLess(std::string_view a, std::string_view b) {
    const auto folded = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Fold(x) < Fold(y); });
    if (folded) {
        return true;
    }
    // Tells equal from greater: "b" against "A" is greater and gives false, while "a" and "A" tie
    // and byte order puts "A" first.
    const auto reverse = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) { return Fold(x) < Fold(y); });
    return !reverse && a < b;
}

std::vector<std::string> ListFolder(const std::string& folder, std::string_view pattern,
                                    bool* complete) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
    // An error while stepping ends the loop; the names read so far are still returned.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (MatchesPattern(name, pattern)) {
            names.push_back(std::move(name));
        }
    }
    if (complete != nullptr) {
        *complete = !ec;
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    return names;
}
