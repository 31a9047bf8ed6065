#include <unistd.h>

#include <cstdio>

#include "chat/TriggerSearch.h"
#include "emoticons/EmoticonStore.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace {

// Splits off "--data-dir D" and changes into D, as the program does at start; the rest are
// the command's own arguments, of which there must be the given number. 0, EXIT_USAGE for
// a wrong line, or 1 when D cannot be entered.
int EnterDataFolder(const std::vector<std::string>& arguments, std::size_t own,
                    std::vector<std::string>& rest) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--data-dir") {
            rest.push_back(arguments[i]);
        } else if (++i == arguments.size()) {
            std::fprintf(stderr, "--data-dir needs a folder\n");
            return EXIT_USAGE;
        } else if (chdir(arguments[i].c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot be entered\n", arguments[i].c_str());
            return 1;
        }
    }
    return rest.size() == own ? 0 : EXIT_USAGE;
}

// The store as the program holds it after start-up.
EmoticonStore LoadedStore() {
    EmoticonStore store;
    store.ScanFolder(EMOTICON_FOLDER);
    store.LoadCatalogue();
    return store;
}

int List(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    if (const int entered = EnterDataFolder(arguments, 0, rest); entered != 0) {
        return entered;
    }
    for (const EmoticonPackage& p : LoadedStore().packages) {
        std::printf("package %s available %u selected %u default %u trigger %s mcid %d\n",
                    Quoted(p.fileName).c_str(), p.availableModels, p.selectedModels,
                    p.defaultModels, Quoted(p.trigger).c_str(), p.mcid);
    }
    return 0;
}

int FindTriggerCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    if (const int entered = EnterDataFolder(arguments, 1, rest); entered != 0) {
        return entered;
    }
    int number = 0;
    std::size_t position = 0;
    if (FindTrigger(LoadedStore(), rest[0], number, position) != 0) {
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
