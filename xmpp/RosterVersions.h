#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "roster/RosterList.h"
#include "xmpp/StanzaReadings.h"

// Roster versioning for one login (RFC 6121 section 2.6), where the server offers it: the
// login shows the cached roster at once and asks only for what changed since its version;
// the server then answers with nothing (the cache is current) and pushes, or with the whole
// roster. A version the server refuses falls back to a plain fetch. What the server's
// roster holds (not the pending requests beside it) is cached when the session ends.
class CRosterVersions {
  public:
    enum class Answer {
        Apply,    // items to apply as usual
        Nothing,  // the fetch's empty answer: the cached roster is current
        Refetch,  // the version was refused: drop what was cached and fetch it all
    };

    // At login.
    void Start(bool offered, const std::string& account);
    // At logout, with the list in its order: caches what the server said last.
    void Stop(const RosterList& list);

    // What the roster fetch carries as "ver"; none when the server offers no versioning.
    std::optional<std::string> QueryVersion() const;
    // The cached items to show before the server answers (once per login).
    std::vector<RosterItem> TakePreload();

    Answer Classify(const RosterReading& reading) const;
    // The items known from the server that a whole roster (a fetch's result) leaves out.
    std::vector<std::string> Missing(const RosterReading& reading) const;
    // Forgets everything known and fetches without a version from now on; what was known.
    std::vector<std::string> Refused();

    void Kept(const RosterItem& item);
    void Removed(const std::string& jid);
    // After a reading was applied: its version is the one held now.
    void Applied(const RosterReading& reading, const RosterList& list);

  private:
    bool on_ = false;
    std::string account_;
    std::optional<std::string> version_;
    std::vector<RosterItem> preload_;
    std::unordered_map<std::string, RosterItem> known_;  // the server's roster, by JID
};
