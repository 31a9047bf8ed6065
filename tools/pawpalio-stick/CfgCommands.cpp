/*
 * Supplies the command that runs the MWC.CFG parser on one file and prints what it found as plain
 * lines. The parser fills a CMwcConfig, ParseCfg prints its message, totals and two lists, and the
 * parser's result becomes the exit status.
 */
#include <cstdio>

#include "formats/MwcConfig.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace {

int ParseCfg(const std::vector<std::string>& arguments) {
    CMwcConfig config;
    std::string message;
    const int result = config.ParseMwcFile(arguments[0], message);
    std::printf("%s\n", message.c_str());
    // Results 1 and 2 carry on, so that the entries and actions read before a syntax error, or
    // behind totals that do not match, can still be looked at.
    if (result == 3) {
        return result;
    }
    // These are the totals the file claims, not counts of the lines printed below, so a result of
    // 2 can be traced by comparing the two.
    std::printf("totals %d %d\n", config.declaredEntries(), config.declaredActions());
    for (const auto& entry : config.entries()) {
        std::printf("entry %d %d\n", entry.mcid, entry.actionCount);
    }
    for (const auto& action : config.actions()) {
        std::printf("action %s %s %d %d %s %s %d\n", action.agent.c_str(), action.dataName.c_str(),
                    action.int1, action.int2, Hex32(action.hex1).c_str(),
                    Hex32(action.hex2).c_str(), action.int3);
    }
    return result;
}

}  // namespace

std::vector<StickCommand> CfgCommands() {
    return {
        {"parse-cfg", "FILE", 1, 1,
         "Parses an MWC.CFG text. The first line is the parser's message (empty when it\n"
         "has none); then, unless the file cannot be opened:\n"
         "  totals DECLARED-ENTRIES DECLARED-ACTIONS\n"
         "  entry MCID ACTION-COUNT                         (one per entry, in file order)\n"
         "  action AGENT DATA-NAME INT1 INT2 HEX1 HEX2 INT3  (the flat action list)\n"
         "with HEX1 and HEX2 as 0x and eight hex digits. After a syntax error the lists\n"
         "hold what came before it. Exits with the parser's result: 0 parsed, 1 syntax\n"
         "error, 2 totals do not match, 3 the file cannot be opened.",
         ParseCfg},
    };
}
