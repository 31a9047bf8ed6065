// pawpalio-stick: reads, checks and writes the files of an AIBO Programming Memory Stick.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pawpalio-stick/StickCommand.h"

namespace {

// Every command group, in the order the help lists them.
std::vector<StickCommand> AllCommands() {
    // A group's vector is gone once its inner loop ends, and a StickCommand copies its texts as
    // views. The characters behind name, arguments and help must therefore outlive that vector, as
    // string literals do.
    std::vector<StickCommand> all;
    for (auto group : {CfgCommands, MwcCommands, OdaCommands, MotionCommands, PackageCommands,
                       InstallCommands}) {
        for (auto& command : group()) {
            all.push_back(command);
        }
    }
    return all;
}

void PrintUsageLine(std::FILE* out, const StickCommand& command) {
    // A string_view need not end in a null character, so each text is printed with its length as
    // the precision, which printf takes as an int.
    std::fprintf(out, "  pawpalio-stick %.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.arguments.size()),
                 command.arguments.data());
}

void PrintCommandHelp(const StickCommand& command) {
    PrintUsageLine(stdout, command);
    // The indent is put before the first line and again after each line break, so a help text of
    // several lines stays aligned. A text ending in a line break would add a line of blanks.
    std::string help = "      ";
    for (const char c : command.help) {
        help += c;
        if (c == '\n') {
            help += "      ";
        }
    }
    std::printf("%s\n", help.c_str());
}

void PrintHelp(const std::vector<StickCommand>& commands) {
    std::printf(
        "Usage: pawpalio-stick COMMAND ARGUMENTS...\n"
        "Reads, checks and writes the files of an AIBO Programming Memory Stick: MWC.CFG\n"
        "texts, binary MWC files and ODA archives, emoticon packages and whole sticks.\n\n"
        "Commands:\n");
    for (const auto& command : commands) {
        PrintCommandHelp(command);
    }
    std::printf("\n'pawpalio-stick COMMAND --help' shows one command's.\n");
    std::printf("A wrong command line exits with %d.\n", EXIT_USAGE);
}

// Finds the word at any position, even where it would be an option's value: "--data-dir -h" asks
// for help too.
bool AsksForHelp(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--help") != arguments.end() ||
           std::find(arguments.begin(), arguments.end(), "-h") != arguments.end();
}

// Goes to stderr, unlike the help that was asked for, and returns the exit status so that main can
// pass it straight on.
int Usage(const std::vector<StickCommand>& commands) {
    std::fprintf(stderr, "Usage:\n");
    for (const auto& command : commands) {
        PrintUsageLine(stderr, command);
    }
    std::fprintf(stderr, "Try 'pawpalio-stick --help' for more.\n");
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    const auto commands = AllCommands();
    if (argc < 2) {
        return Usage(commands);
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h") {
        PrintHelp(commands);
        return 0;
    }
    // argc is at least 2 here, so argv + 2 is at most the end of the words; a command given alone
    // gets an empty list.
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    for (const auto& command : commands) {
        if (command.name != name) {
            continue;
        }
        // Help is never taken for a file to read or write.
        if (AsksForHelp(arguments)) {
            std::printf("Usage:\n");
            PrintCommandHelp(command);
            return 0;
        }
        // The limits count raw words, before the command sorts out its options: "--data-dir D IN"
        // counts as three. A command that takes options must allow for them in maxArguments.
        if (arguments.size() < command.minArguments ||
            (command.maxArguments != ANY_NUMBER && arguments.size() > command.maxArguments)) {
            std::fprintf(stderr, "Usage:\n");
            PrintUsageLine(stderr, command);
            return EXIT_USAGE;
        }
        // What the command returns becomes the exit status of the program.
        return command.run(arguments);
    }
    std::fprintf(stderr, "pawpalio-stick: unknown command '%s'\n", name.c_str());
    return Usage(commands);
}
