#pragma once

#include <string>

// The template's line before which the generated switch goes; it stays in the program.
inline constexpr const char* PROGRAM_MARKER =
    "\t// *** DO NOT EDIT *** Actions configured by the messenger are inserted above this line";
// The template below the images folder, and the program's name on the stick.
inline constexpr const char* PROGRAM_TEMPLATE = "onboard.r";
inline constexpr const char* PROGRAM_ON_STICK = "r-code.r";

// Replaces the first occurrence of `search` (exact bytes): 0 replaced; 1 not found; 2 out of
// memory. The text is unchanged unless it was replaced.
int ReplaceFirst(std::string& text, const std::string& search, const std::string& replacement);
