#pragma once

// Building the stanzas the session sends.

#include <loudmouth/loudmouth.h>

#include <memory>
#include <string>

struct StanzaUnref {
    void operator()(LmMessage* message) const { lm_message_unref(message); }
};
using Stanza = std::unique_ptr<LmMessage, StanzaUnref>;

inline Stanza NewStanza(const char* to, LmMessageType type, LmMessageSubType subType) {
    return Stanza(lm_message_new_with_sub_type(to, type, subType));
}

// XML cannot carry control characters other than tab, line feed and carriage return: one
// pasted into a line would make the server close the whole stream. They are left out.
std::string Carried(const std::string& text);

// A child element in its own namespace (ns may be null: the parent's), with text.
LmMessageNode* AddChild(LmMessageNode* parent, const char* name, const char* ns,
                        const std::string& text = {});
