/*
 * Turns XML text into Loudmouth stanzas, hands stanzas to the session's handlers and writes them
 * back as text. While reading, GLib's parser calls Start, End and Text, which share one Builder:
 * its stack holds the nodes from the current stanza down to the innermost open element. A stanza
 * joins the list owned by StanzaXml as soon as its start tag is read. HandleStanzas parses the
 * whole text first and then dispatches stanza by stanza, while StanzaText walks a finished node
 * tree through Write.
 */
#include "tests/support/StanzaXml.h"

#include "xmpp/SessionHandlers.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct Builder {
    std::optional<LmMessageType> type;
    // Points at the StanzaXml's own list, so stanzas begun before a parse error are released by
    // its destructor too.
    std::vector<LmMessage*>* stanzas;
    std::vector<LmMessageNode*> open;  // below the one root that holds the stanzas
    bool inRoot = false;
};

LmMessageType TypeNamed(const char* name) {
    return std::strcmp(name, "message") == 0    ? LM_MESSAGE_TYPE_MESSAGE
           : std::strcmp(name, "presence") == 0 ? LM_MESSAGE_TYPE_PRESENCE
           : std::strcmp(name, "iq") == 0       ? LM_MESSAGE_TYPE_IQ
                                                : LM_MESSAGE_TYPE_UNKNOWN;
}

// The first element is the wrapper and only sets inRoot. In "<message><body>hi</body></message>"
// the message then finds the stack empty and becomes a stanza, and the body becomes a child of the
// node on top.
void Start(GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values,
           gpointer data, GError**) {
    auto* b = static_cast<Builder*>(data);
    if (!b->inRoot) {
        b->inRoot = true;
        return;
    }
    LmMessageNode* node = nullptr;
    if (b->open.empty()) {
        LmMessage* message = lm_message_new(nullptr, b->type.value_or(TypeNamed(name)));
        b->stanzas->push_back(message);
        node = lm_message_get_node(message);
    } else {
        node = lm_message_node_add_child(b->open.back(), name, nullptr);
    }
    for (int i = 0; names[i] != nullptr; ++i) {
        lm_message_node_set_attribute(node, names[i], values[i]);
    }
    b->open.push_back(node);
}

void End(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
    auto* b = static_cast<Builder*>(data);
    // With nothing open, the tag that closes is the wrapper's own.
    if (b->open.empty()) {
        b->inRoot = false;
    } else {
        b->open.pop_back();
    }
}

void Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
    auto* b = static_cast<Builder*>(data);
    // Text between the stanzas, such as line breaks in a fixture, belongs to no node and is
    // dropped.
    if (b->open.empty()) {
        return;
    }
    LmMessageNode* node = b->open.back();
    // An element's text can come in pieces, and setting a value replaces the old one, so each
    // piece is appended: "a<b/>c" ends as "ac". GLib's text need not end in a zero byte, hence the
    // length.
    const char* before = lm_message_node_get_value(node);
    std::string value = before != nullptr ? before : "";
    value.append(text, length);
    lm_message_node_set_value(node, value.c_str());
}

const GMarkupParser kParser = {&Start, &End, &Text, nullptr, nullptr};

}  // namespace

StanzaXml::StanzaXml(const std::string& xml, std::optional<LmMessageType> type) {
    Builder builder{type, &stanzas_, {}};
    GMarkupParseContext* context = g_markup_parse_context_new(&kParser, {}, &builder, nullptr);
    // One root for the parser; the stanzas are the elements within it.
    wellFormed_ = g_markup_parse_context_parse(context, "<stanzas>", -1, nullptr) &&
                  g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()),
                                               nullptr) &&
                  g_markup_parse_context_parse(context, "</stanzas>", -1, nullptr) &&
                  g_markup_parse_context_end_parse(context, nullptr);
    // The chain of calls stops at the first failure, because a context that has reported an error
    // may only be freed.
    g_markup_parse_context_free(context);
}

StanzaXml::~StanzaXml() {
    for (LmMessage* stanza : stanzas_) {
        lm_message_unref(stanza);
    }
}

namespace {

// Null gives an empty string. The apostrophe is escaped because Write puts attributes in single
// quotes; double quotes can stay as they are.
std::string Escaped(const char* text) {
    std::string out;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        switch (*c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += *c;
        }
    }
    return out;
}

void Write(LmMessageNode* node, std::string& out) {
    std::vector<std::pair<std::string, std::string>> attributes;
    for (LmMessageNodeAttribute* a = node->attributes; a != nullptr; a = a->next) {
        attributes.emplace_back(a->name, a->value != nullptr ? a->value : "");
    }
    std::sort(attributes.begin(), attributes.end(), [](const auto& a, const auto& b) {
        // False sorts before true, so "xmlns" comes first: type, xmlns, id become xmlns, id, type.
        return std::pair(a.first != "xmlns", a.first) < std::pair(b.first != "xmlns", b.first);
    });
    out += "<" + std::string(node->name);
    for (const auto& [name, value] : attributes) {
        out += " " + name + "='" + Escaped(value.c_str()) + "'";
    }
    const std::string text = Escaped(node->value);
    if (node->children == nullptr && text.empty()) {
        out += "/>";
        return;
    }
    // A node keeps its text as one value, so the text comes before the children wherever it stood
    // among them.
    out += ">" + text;
    for (LmMessageNode* child = node->children; child != nullptr; child = child->next) {
        Write(child, out);
    }
    out += "</" + std::string(node->name) + ">";
}

}  // namespace

std::string StanzaText(LmMessage* stanza) {
    std::string out;
    Write(lm_message_get_node(stanza), out);
    return out;
}

// Any name other than "message" or "presence" goes to the Iq handler. The first two arguments are
// null, so the handlers have just the stanza and the session to work with.
LmHandlerResult HandleStanza(CJabberSession& session, LmMessage* stanza) {
    const std::string name = lm_message_get_node(stanza)->name;
    return name == "message"    ? SessionHandlers::Message(nullptr, nullptr, stanza, &session)
           : name == "presence" ? SessionHandlers::Presence(nullptr, nullptr, stanza, &session)
                                : SessionHandlers::Iq(nullptr, nullptr, stanza, &session);
}

bool HandleStanzas(CJabberSession& session, const std::string& xml) {
    const StanzaXml stanzas(xml);
    // Checked before the first handler runs, since after a parse error the list may still hold
    // stanzas read up to that point.
    if (!stanzas.wellFormed()) {
        return false;
    }
    for (LmMessage* stanza : stanzas.stanzas()) {
        HandleStanza(session, stanza);
    }
    return true;
}
