#pragma once

#include <loudmouth/loudmouth.h>

#include <string>

// The condition a stream error, or the "error" child of a stanza, names: its first child
// other than "text" ("host-unknown", "service-unavailable"); empty when there is none.
std::string ErrorCondition(LmMessageNode* error);

// What it says: the condition, followed by ": " and the server's text when it gives one;
// "undefined-condition" when it names none.
std::string ErrorText(LmMessageNode* error);

// A stanza error's condition in plain words, for the user: "the buddy's server could not be
// found" for "remote-server-not-found"; one the program does not know is named as it is.
std::string ConditionInWords(const std::string& condition);
