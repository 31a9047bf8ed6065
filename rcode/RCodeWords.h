#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One source line as the ERS-7 reads it.
struct RCodeLine {
    enum class Kind { Blank, Comment, Label, Statement };
    Kind kind = Kind::Blank;
    // A statement's words, or a label line's words after its ":" (one, when it is sound).
    std::vector<std::string> words;
    std::string problem;  // why the line cannot be read; empty when it can
};

// Splits a line (without its line break). Words are separated by ":", spaces and tabs, and a
// run of separators counts as one (the ERS-7 runtimes ignore continuous delimiters, so
// "SET::a:1" is "SET:a:1"). A string in double quotes is one word, quotes kept. "//" outside
// a string starts a comment; so does a first character that is neither a letter, a digit
// nor ":".
RCodeLine SplitRCodeLine(std::string_view line);

// An R-CODE number: an optional + or -, then decimal digits or 0x, 0o, 0b and digits of
// that base. Values up to 0xFFFFFFFF are taken as their 32 bits.
std::optional<std::int32_t> ParseRCodeNumber(std::string_view word);
// Words that are numbers start with +, - or a digit.
bool IsRCodeNumberWord(std::string_view word);
// A variable's name: letters, digits and "_", not a number.
bool IsRCodeName(std::string_view word);
// An action's name may also hold "." and "+" (SEARCH.HEAD.NORMAL).
bool IsRCodeActionName(std::string_view word);
// A label is any word without quotes ("100", "main", "__cmrcode_mainloop").
bool IsRCodeLabel(std::string_view word);
bool IsRCodeString(std::string_view word);
// The text of a string word without its quotes; other words as they are.
std::string_view RCodeStringText(std::string_view word);

// The named constants of the robot's dictionary (ON, NULL, PINK_BALL, MOTION_ALL, ...).
std::optional<std::int32_t> RCodeConstant(std::string_view word);
// The constants that name resource groups for WAIT (MOTION_ALL, SOUND_ALL, LED_FACE, ...).
bool IsRCodeWaitMask(std::string_view word);
