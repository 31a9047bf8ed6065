#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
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

class EmoticonStore;

constexpr std::size_t ANY_NUMBER = static_cast<std::size_t>(-1);
// Exit status for a command line that names no command or gives wrong arguments.
constexpr int EXIT_USAGE = 64;

std::vector<StickCommand> CfgCommands();
std::vector<StickCommand> MwcCommands();
std::vector<StickCommand> OdaCommands();
std::vector<StickCommand> MotionCommands();
std::vector<StickCommand> PackageCommands();
std::vector<StickCommand> InstallCommands();

// A command's own arguments: options that take a value ("--data-dir D"), switches
// ("--yes") and the rest in their order. Words that are none of the given options are
// plain arguments, whatever they begin with.
struct CommandLine {
    std::map<std::string, std::string> values;
    std::set<std::string> switches;
    std::vector<std::string> rest;

    bool Has(const std::string& option) const { return values.count(option) > 0; }
};

// False, with the reason printed, when an option lacks its value.
bool ReadCommandLine(const std::vector<std::string>& arguments,
                     const std::set<std::string>& valueOptions,
                     const std::set<std::string>& switchOptions, CommandLine& line);

// The model bit of the name given with --model ("ers-7"); 0 without the option. False, said
// why, for a name that is no model's.
bool ReadModel(const CommandLine& line, std::uint32_t& model);

// Changes into the data folder given with --data-dir, as the program does at start: 0, or
// 1 (said why) when it cannot be entered. Without the option an installed tool changes into
// the data folder installed with it, and one in a build tree stays in the current folder.
int EnterDataFolder(const CommandLine& line);

// The packages as the program holds them after start-up: the data folder's and the user's
// emoticon folders scanned and the user's catalogue laid over them.
EmoticonStore LoadedStore();

// Text from files, printable on one line: in double quotes, with \", \\ and \xNN for
// every byte outside printable ASCII.
std::string Quoted(std::string_view bytes);
// The inverse of Quoted: reads one quoted text from the start of `text` and removes it from
// there. False when `text` does not start with a well-formed quoted text.
bool Unquote(std::string_view& text, std::string& bytes);
// "0x" and eight lower-case hex digits.
std::string Hex32(std::uint32_t value);
