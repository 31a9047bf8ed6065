#pragma once

#include <ctime>
#include <string>

// The pieces of a conversation's transcript lines.

// "(HH:MM:SS)" of the given moment in local time.
std::string TimeStamp(std::time_t when);

// What stands before a received line: the time, a space, the sender as received (made safe
// to show, see ShownText), ": ".
std::string ReceivedPrefix(std::time_t when, const std::string& from);
// What stands before a line the user typed: the time and " : ".
std::string SentPrefix(std::time_t when);

// The end of every transcript line.
inline constexpr const char* kLineEnd = "\r\n";
// The line written under a typed line that could not be sent, so the transcript does not
// pass it off as delivered.
inline constexpr const char* kNotSentNotice = "(not sent)";
