#pragma once

#include <loudmouth/loudmouth.h>

#include <optional>
#include <string>
#include <vector>

// Stanzas read from XML text with GLib's markup parser, the one Loudmouth reads streams
// with (so namespaces stay "xmlns" attributes, as the handlers see them): each top-level
// element becomes one stanza, of the type its name says ("message", "presence", "iq") or
// of `type` whatever its name. Released with the object.
class StanzaXml {
  public:
    explicit StanzaXml(const std::string& xml, std::optional<LmMessageType> type = std::nullopt);
    ~StanzaXml();
    StanzaXml(const StanzaXml&) = delete;
    StanzaXml& operator=(const StanzaXml&) = delete;

    bool wellFormed() const { return wellFormed_; }
    const std::vector<LmMessage*>& stanzas() const { return stanzas_; }

  private:
    std::vector<LmMessage*> stanzas_;
    bool wellFormed_ = false;
};

class CJabberSession;

// Hands the stanza to the session's handler of its kind (by its element's name), as the
// connection would.
LmHandlerResult HandleStanza(CJabberSession& session, LmMessage* stanza);
// Every stanza of the XML handed to the session so, in order; false (and none handed) when
// the XML is not well-formed.
bool HandleStanzas(CJabberSession& session, const std::string& xml);

// The stanza as XML in one form, whatever order the library keeps: attributes in single
// quotes, "xmlns" first and the others by name, empty elements closed at once.
std::string StanzaText(LmMessage* stanza);
