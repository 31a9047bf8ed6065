#pragma once

#include <cstdint>
#include <string>

#include "xmpp/XmppSession.h"

// Logging in again by itself after the connection was lost: the account of the last login
// the user made, held in memory for the run, is tried after 2, 4, 8 ... up to 120 seconds,
// each delay spread by up to a tenth either way so that many clients dropped at once do not
// come back at once. A connection that lasted a minute starts the tries at 2 seconds when
// it is lost; each quicker loss starts them one delay later than the loss before, so a
// server that takes the login and drops it at once is not hammered. A server that cannot
// be reached after a loss is out of reach, not dropping logins: its tries start again at
// 2 seconds. The tries stop when the user logs in or out, or when a login fails for a
// reason another try cannot mend. Times are milliseconds of a steady clock the caller gives.
class Reconnector {
  public:
    struct Account {
        std::string server;
        int port = 0;
        std::string username;
        std::string password;
    };

    enum class State {
        Off,         // no login to come back to (or the user said so)
        Online,      // a login holds
        Waiting,     // lost; the next try is due at DueAt()
        Attempting,  // a try is running
        Stopped,     // a try failed for good; StopReason() says why
    };

    static constexpr std::int64_t kFirstDelayMs = 2000;
    static constexpr std::int64_t kLongestDelayMs = 120000;
    static constexpr std::int64_t kSteadyMs = 60000;

    // Whether a failed login (a Connect result) is one that trying again cannot mend: the
    // password refused, a certificate not trusted, no encryption offered, ...
    static bool IsFinal(XmppSession::ConnectResult connectResult);

    // The delay before try number `tries` (0 first), spread by `spread` in [0, 1]:
    // 0 makes it a tenth shorter, 1 a tenth longer, never longer than kLongestDelayMs.
    static std::int64_t DelayMs(int tries, double spread);

    // The user logged in: this is the account to come back to.
    void LoggedIn(const Account& account, std::int64_t now);
    // The user logged out, logs in anew or ends the program: no more tries; the account
    // is forgotten.
    void Stop();

    // The connection was found lost; `reason` says why. With `enabled` off the account is
    // let go instead of tried again.
    void Lost(const std::string& reason, bool enabled, std::int64_t now, double spread);
    // The connection was lost in a way another try cannot mend (another login took it
    // over): the tries stop at once, with `reason` shown.
    void LostForGood(const std::string& reason);
    bool IsDue(std::int64_t now) const { return state_ == State::Waiting && now >= dueAt_; }
    // The user does not want to wait: a try that waits is due now.
    void TryNow(std::int64_t now);
    // A try begins; the account to log in with.
    const Account& Attempt();
    // How the try ended: 0 logged in; a final failure stops (with `text` as the reason to
    // show); any other waits for the next try.
    void Attempted(XmppSession::ConnectResult connectResult, const std::string& text,
                   std::int64_t now, double spread);

    State state() const { return state_; }
    std::int64_t DueAt() const { return dueAt_; }
    int Tries() const { return tries_; }
    // Why the connection was lost, or why the tries stopped.
    const std::string& LostReason() const { return lostReason_; }
    const std::string& StopReason() const { return stopReason_; }
    const Account& account() const { return account_; }

  private:
    void Schedule(std::int64_t now, double spread);
    void Forget();

    State state_ = State::Off;
    Account account_;
    int tries_ = 0;                 // the number of the next delay (DelayMs)
    int quickLosses_ = 0;           // losses since one of a connection that lasted kSteadyMs
    bool failedSinceLoss_ = false;  // a try has failed since the last loss
    std::int64_t upSince_ = 0;      // when the current login began
    std::int64_t dueAt_ = 0;
    std::string lostReason_;
    std::string stopReason_;
};

// What the main window shows of the tries: a short line, and the details for its tooltip
// (why the connection was lost and when the next try is due, as `dueClock` says, or why
// the tries stopped). Both empty while there is nothing to say.
struct ReconnectionText {
    std::string line;
    std::string detail;
};
ReconnectionText DescribeReconnection(const Reconnector& reconnector, std::int64_t now,
                                      const std::string& dueClock);
