#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One command of pawpalio-stick. Commands come in groups, one file per group; a new group
// is a new file with a function like those below and one line in main.cpp's list.
struct StickCommand {
    std::string_view name;
    std::string_view arguments;  // as shown in the help, e.g. "IN OUT"
    std::size_t minArguments = 0;
    std::size_t maxArguments = 0;  // ANY_NUMBER: no limit
    std::string_view help;         // what it does, what it prints, how it exits
    int (*run)(const std::vector<std::string>& arguments) = nullptr;
};

constexpr std::size_t ANY_NUMBER = static_cast<std::size_t>(-1);
// Exit status for a command line that names no command or gives wrong arguments.
constexpr int EXIT_USAGE = 64;

std::vector<StickCommand> CfgCommands();
std::vector<StickCommand> MwcCommands();
std::vector<StickCommand> OdaCommands();
std::vector<StickCommand> PackageCommands();

// Text from files, printable on one line: in double quotes, with \", \\ and \xNN for
// every byte outside printable ASCII.
std::string Quoted(std::string_view bytes);
// "0x" and eight lower-case hex digits.
std::string Hex32(std::uint32_t value);
