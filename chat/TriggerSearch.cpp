/*
 * Searches a text for package triggers; FindTrigger reuses the general search with a filter on
 * mcid.
 */
#include "chat/TriggerSearch.h"

#include "emoticons/EmoticonStore.h"

int FindPackageTrigger(const EmoticonStore& store, const std::string& text,
                       const std::function<bool(const EmoticonPackage&)>& counts,
                       std::size_t& index, std::size_t& position) {
    for (std::size_t i = 0; i < store.packages.size(); ++i) {
        const EmoticonPackage& package = store.packages[i];
        // An empty trigger would be found at position 0 of every text.
        if (package.trigger.empty() || !counts(package)) {
            continue;
        }
        const std::size_t at = text.find(package.trigger);
        if (at != std::string::npos) {
            // Written only on a hit, so a miss leaves the caller's values alone. With triggers
            // "bye" and ":)" in that order, ":) bye" gives index 0, position 3.
            index = i;
            position = at;
            return 0;
        }
    }
    return 1;
}

int FindTrigger(const EmoticonStore& store, const std::string& text, int& number,
                std::size_t& position) {
    std::size_t index = 0;
    if (FindPackageTrigger(
            store, text, [](const EmoticonPackage& package) { return package.mcid != 0; }, index,
            position) != 0) {
        return 1;
    }
    number = store.packages[index].mcid - FIRST_MCID;
    return 0;
}
