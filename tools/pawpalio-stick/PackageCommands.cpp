/*
 * Prints the installed emoticon packages and tests a text against their triggers. Both commands go
 * through one helper that parses the words, checks their count and changes the working folder;
 * only then do they load the store, because the scan starts from the current folder. Nothing is
 * kept between runs: each call builds its own store.
 */
#include <cstdio>

#include "chat/TriggerSearch.h"
#include "emoticons/EmoticonStore.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace {

// Reads "[--data-dir D]" and the command's `own` arguments and changes into D: 0,
// EXIT_USAGE for a wrong line, or 1 when D cannot be entered.
int ReadPackageLine(const std::vector<std::string>& arguments, std::size_t own, CommandLine& line) {
    // The table's limits count all words, this check only those left after the option.
    // `find-trigger a b` passes the limits of 1 to 3 but leaves two words where `own` is 1, so it
    // is a usage error.
    if (!ReadCommandLine(arguments, {"--data-dir"}, {}, line) || line.rest.size() != own) {
        return EXIT_USAGE;
    }
    return EnterDataFolder(line);
}

int List(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const int read = ReadPackageLine(arguments, 0, line); read != 0) {
        return read;
    }
    // The loop binds to a data member of the temporary store, which keeps the whole store alive
    // until the loop ends. A getter returning a reference would not do that before C++23.
    for (const EmoticonPackage& p : LoadedStore().packages) {
        std::printf("package %s available %u selected %u default %u trigger %s mcid %d\n",
                    Quoted(p.fileName).c_str(), p.availableModels, p.selectedModels,
                    p.defaultModels, Quoted(p.trigger).c_str(), p.mcid);
    }
    return 0;
}

int FindTriggerCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const int read = ReadPackageLine(arguments, 1, line); read != 0) {
        return read;
    }
    int number = 0;
    std::size_t position = 0;
    if (FindTrigger(LoadedStore(), line.rest[0], number, position) != 0) {
        std::printf("none\n");
        return 1;
    }
    std::printf("emoticon %d position %zu\n", number, position);
    return 0;
}

}  // namespace

std::vector<StickCommand> PackageCommands() {
    return {
        {"list", "[--data-dir D]", 0, 2,
         "Lists the emoticon packages as the program sees them at start: the ZIPs of\n"
         "D/emoticon/ (default: the current folder) that read as packages, in list order,\n"
         "with the catalogue of the user's settings laid over them, one line each:\n"
         "  package FILE available MODELS selected MODELS default MODELS trigger TEXT mcid N\n"
         "with MODELS as bit sets (1 ERS-210, 2 ERS-220, 4 ERS-31x, 8 ERS-7). Exits with 0,\n"
         "or 1 when D cannot be entered.",
         List},
        {"find-trigger", "TEXT [--data-dir D]", 1, 3,
         "Searches TEXT for the trigger of an installed package as a received message is\n"
         "searched, and prints \"emoticon NUMBER position POSITION\" (exit 0) or \"none\"\n"
         "(exit 1; 1 also when D cannot be entered).",
         FindTriggerCommand},
    };
}
