/*
 * Keeps a map of exceptions that the constructor loads and SetChoice changes and saves at once.
 * Keys pass through NormalizeJid when stored and when looked up, so spellings it makes equal share
 * one entry. An only buddy turns the default answer of ShouldEnact from yes to no.
 */
#include "chat/EnactPolicy.h"

#include <algorithm>

#include "platform/Registry.h"
#include "roster/Jid.h"

namespace {

const char* const kSection = "Emoticon Enactment";

}  // namespace

EnactPolicy::EnactPolicy() {
    const Registry registry;
    for (const std::string& name : registry.ValueNames(kSection)) {
        const int stored = registry.ReadInt(kSection, name, 0);
        if (stored == static_cast<int>(EnactChoice::ThisBuddyOnly) ||
            stored == static_cast<int>(EnactChoice::NotEnact)) {
            choices_[NormalizeJid(name)] = static_cast<EnactChoice>(stored);
        }
    }
}

EnactChoice EnactPolicy::Choice(const std::string& bareJid) const {
    const auto it = choices_.find(NormalizeJid(bareJid));
    return it == choices_.end() ? EnactChoice::AllBuddies : it->second;
}

void EnactPolicy::SetChoice(const std::string& bareJid, EnactChoice choice) {
    if (choice != EnactChoice::NotEnact) {
        // Muting skips this, so the only buddy stays in force unless it is the one muted. Muted
        // entries survive either way.
        std::erase_if(choices_,
                      [](const auto& entry) { return entry.second == EnactChoice::ThisBuddyOnly; });
    }
    if (choice == EnactChoice::AllBuddies) {
        choices_.erase(NormalizeJid(bareJid));
    } else {
        choices_[NormalizeJid(bareJid)] = choice;
    }
    Save();
}

bool EnactPolicy::ShouldEnact(const std::string& bareJid) const {
    const EnactChoice own = Choice(bareJid);
    return HasOnlyBuddy() ? own == EnactChoice::ThisBuddyOnly : own != EnactChoice::NotEnact;
}

bool EnactPolicy::HasOnlyBuddy() const {
    return std::any_of(choices_.begin(), choices_.end(), [](const auto& entry) {
        return entry.second == EnactChoice::ThisBuddyOnly;
    });
}

void EnactPolicy::Save() const {
    Registry registry;
    // Buddies back at the default are missing from the map, so without this their old values would
    // return at the next load.
    registry.DeleteSection(kSection);
    for (const auto& [jid, choice] : choices_) {
        registry.WriteInt(kSection, jid, static_cast<int>(choice));
    }
}
