#pragma once

#include <string>
#include <string_view>
#include <vector>

// File-name patterns with their desktop meaning: letters match in any case, "*" matches any
// run of characters, "?" one character other than "."; a run of "?" that ends the pattern
// matches one up to that many characters, so "*.???" is "an extension of one to three
// characters". "*" and "*.*" match every name.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// True when the names differ at most in the letter case of "A" to "Z".
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The name with "A" to "Z" in lower case: the same for all names SameNameIgnoringCase
// takes as one.
std::string FoldedName(std::string name);

// Orders names alphabetically without regard to letter case (ties in byte order), so that
// listings do not depend on the file system's order.
bool NameLess(std::string_view a, std::string_view b);

// The names of the folder's entries (files and folders, never "." or "..") that match the
// pattern, sorted with NameLess. A folder that cannot be listed gives an empty list, and
// complete, when given, tells whether the whole folder could be read.
std::vector<std::string> ListFolder(const std::string& folder, std::string_view pattern,
                                    bool* complete = nullptr);
