/*
 * Tries the store's packages in list order with a plain substring search, skipping those without a
 * number or trigger, and writes number and position only on a match.
 */
#include "chat/TriggerSearch.h"

#include "emoticons/EmoticonStore.h"

int FindTrigger(const EmoticonStore& store, const std::string& text, int& number,
                std::size_t& position) {
    for (const EmoticonPackage& package : store.packages) {
        if (package.mcid == 0 || package.trigger.empty()) {
            continue;
        }
        const std::size_t at = text.find(package.trigger);
        if (at != std::string::npos) {
            number = package.mcid - FIRST_MCID;
            position = at;
            return 0;
        }
    }
    return 1;
}
