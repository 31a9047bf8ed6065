#pragma once

#include <QString>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// The lines of a conversation and the pieces of their transcript lines.

// One line of a buddy's conversation, as the dispatcher hands it to whatever shows it.
struct ChatLine {
    enum class Kind {
        Received,  // a message of the buddy
        Sent,      // a line of the user's: typed here, or on another device of the account
        Notice,    // what Pawpalio says about the conversation: a bounce, an invitation
    };
    Kind kind = Kind::Received;
    std::string bareJid;      // whose conversation: the buddy's bare JID
    std::string from;         // the sender as received, resource included; Sent: the own JID
    std::string text;         // the body as received, the line as typed, or the notice
    std::time_t shownAt = 0;  // when it was shown: the transcript's time
    bool notSent = false;     // Sent: the session could not send it
    bool waiting = false;     // Sent: typed while logged out; it leaves at the next login
    std::time_t typedAt = 0;  // Sent after waiting: when it was typed (0: sent as typed)
    // When a line that came late (from the server's offline storage) was written; it is
    // shown instead of shownAt. None for a line that came as it was sent.
    std::optional<std::time_t> sentTime{};
    // The message's stanza id; a line of the user's is named by it in its receipt or bounce.
    std::string id{};
    bool delivered = false;  // Sent: the buddy's client said it arrived
    // Its place in the conversation: lines stand in the order they were sent (ms since
    // 1970 UTC), then of their place in the history (0: the history does not hold it).
    std::int64_t sentMs = 0;
    std::int64_t historyId = 0;
    // The id the user's archive on the server gave it, where known: the history knows the
    // line again by it (and by its stanza id).
    std::string archiveId;
};

// Where a line stands in its conversation.
struct ChatPosition {
    std::int64_t sentMs = 0;
    std::int64_t id = 0;
};

inline ChatPosition PositionOf(const ChatLine& line) {
    return {line.sentMs, line.historyId};
}

// "(HH:MM:SS)" of the given moment in local time.
std::string TimeStamp(std::time_t when);
// When a line was written: TimeStamp, or "(YYYY-MM-DD HH:MM:SS)" when that was on another
// day than `today` (both in local time).
std::string TimeStamp(std::time_t when, std::time_t today);

// What stands before a received line: the time, a space, the sender as received (made safe
// to show, see ShownText), ": ".
std::string ReceivedPrefix(std::time_t when, const std::string& from);
// What stands before a line the user typed: the time and " : ".
std::string SentPrefix(std::time_t when);
// The prefix of the line's kind, at the time it was written (a notice: the time and a
// space).
std::string LinePrefix(const ChatLine& line);

// The line that stands before the first line of a day: the day's date in local time
// ("Tuesday, 5 March 2024") between dashes.
std::string DateLine(std::time_t when);
// The day of the moment in local time, as a number that grows by one a day.
long LocalDay(std::time_t when);

// A line as it is saved: its prefix, its text made safe to show as in the transcript (with
// every line break a "\n"), "\n".
std::string SavedLine(const ChatLine& line);
// The text as the transcript's plain text holds it: every line break (CR LF, CR, the line
// and paragraph separators) one "\n".
QString WithPlainLineBreaks(QString text);

// The end of every transcript line.
inline constexpr const char* kLineEnd = "\r\n";
// The line written under a typed line that could not be sent, so the transcript does not
// pass it off as delivered.
inline constexpr const char* kNotSentNotice = "(not sent)";
// The line under a typed line that waits for the connection.
inline constexpr const char* kWaitingNotice =
    "(not sent yet: it goes once Pawpalio is logged in again)";
// The line under a typed line that went once the connection was back: "(sent late, typed
// at HH:MM:SS)".
std::string SentLateNotice(std::time_t typedAt);
// The note under a line of the line's kind, if any: not sent, waiting or sent late.
std::string LineNotice(const ChatLine& line);
