#pragma once

#include <future>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "roster/RosterList.h"
#include "xmpp/StanzaReadings.h"

// Roster versioning for one login (RFC 6121 section 2.6), where the server offers it: the
// login shows the cached roster at once and asks only for what changed since its version;
// the server then answers with nothing (the cache is current) and pushes, or with the whole
// roster. A version the server refuses falls back to a plain fetch. What the server's
// roster holds (not the pending requests beside it) is cached when the session ends.
//
// The cache is read while the login's handshake runs, and a whole roster fetched is cached
// in the background: a roster of tens of thousands of items costs the login neither.
class RosterVersions {
  public:
    enum class Answer {
        Apply,    // items to apply as usual
        Nothing,  // the fetch's empty answer: the cached roster is current
        Refetch,  // the version was refused: drop what was cached and fetch it all
    };

    ~RosterVersions();

    // When the login begins: reads what is cached for the account, in the background.
    void Prepare(const std::string& account);
    // Once logged in (what Prepare read is used when it was for this account).
    void Start(bool offered, const std::string& account);
    // At logout, with the list in its order: caches what the server said last.
    void Stop(const RosterList& list);

    // What the roster fetch carries as "ver"; none when the server offers no versioning.
    std::optional<std::string> QueryVersion() const;
    // The cached roster to show before the server answers, as a list (once per login).
    RosterList TakePreload();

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
    struct Cached {
        std::string version;
        RosterList list;
        std::unordered_set<std::string> known;
    };
    static std::optional<Cached> Read(const std::string& account);
    // Waits for the background save, if one runs.
    void Saved();

    bool on_ = false;
    std::string account_;
    std::optional<std::string> version_;
    RosterList preload_;
    // The JIDs of the server's roster: of the list's items, these are the server's (the
    // list holds them as the server last sent them), the others are requests.
    std::unordered_set<std::string> known_;
    std::string preparedFor_;
    std::future<std::optional<Cached>> prepared_;
    std::future<void> saving_;
};
