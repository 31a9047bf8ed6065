#pragma once

#include <map>
#include <string>

// What a chat window's "&Emoticons" menu chose for its buddy.
enum class EnactChoice {
    AllBuddies = 0,     // "Enact from &All Buddies": the default
    ThisBuddyOnly = 1,  // "Enact from this &Buddy only"
    NotEnact = 2,       // "Do &Not Enact"
};

// Whose received triggers may make the robot enact. Every buddy's may, unless one buddy was
// chosen as the only one (then only that buddy's) or a buddy was muted. Choosing one buddy
// only replaces an earlier such choice; choosing all buddies ends it and unmutes that buddy.
// Buddies are bare JIDs, compared as addresses compare (NormalizeJid). The choices are kept
// in the settings section "Emoticon Enactment" (value: the bare JID, number: the choice;
// absent means all buddies) and written as soon as they change.
class EnactPolicy {
  public:
    // Reads the stored choices; values that cannot be read count as the default.
    EnactPolicy();

    // The choice made in this buddy's window.
    EnactChoice Choice(const std::string& bareJid) const;
    void SetChoice(const std::string& bareJid, EnactChoice choice);

    // Whether a trigger in a message from this buddy may be enacted.
    bool ShouldEnact(const std::string& bareJid) const;
    // Whether some buddy was chosen as the only one whose triggers are enacted.
    bool HasOnlyBuddy() const;

  private:
    void Save() const;

    std::map<std::string, EnactChoice> choices_;  // only choices other than the default
};
