#pragma once

#include <string>

// The console's line for an error on a line of the program: "ERROR: line 12: ...".
inline std::string RCodeLineError(int line, const std::string& text) {
    return "ERROR: line " + std::to_string(line) + ": " + text;
}
