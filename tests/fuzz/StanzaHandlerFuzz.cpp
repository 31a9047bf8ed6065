// Feeds arbitrary XML to one of the session's stanza handlers, as a stanza of its type
// (PAWPALIO_FUZZ_STANZA_TYPE: message, presence or iq; the top element's own name is not
// looked at). The XML is read with GLib's markup parser, the one Loudmouth reads streams
// with. Besides not crashing: a message is queued exactly when it names a sender, under
// the sender's normalised address, and roster data from anyone but the account leaves the
// list as it was.
#include <glib.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "roster/Jid.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"

namespace {

// State shared by the parser callbacks, passed to them as user data. The back of `open` is the
// innermost element still open, where children and text go; the list is empty outside the top
// element. The nodes belong to `message`, and there is no destructor, so the code that runs the
// parser must unref the message.
struct Builder {
    explicit Builder(LmMessageType stanzaType) : type(stanzaType) {}
    LmMessageType type;
    LmMessage* message = nullptr;
    std::vector<LmMessageNode*> open;
};

// The first element becomes the stanza's own node, so its name is dropped and only its attributes
// count; deeper ones become children of the innermost open node. For `<x from="a"><body/></x>` the
// root gets `from` and a child named `body`.
void Start(GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values,
           gpointer data, GError**) {
    auto* b = static_cast<Builder*>(data);
    LmMessageNode* node = nullptr;
    if (b->open.empty()) {
        if (b->message == nullptr) {
            // Made only once: a further top element would write to the same root instead of
            // replacing, and so leaking, the first message.
            b->message = lm_message_new(nullptr, b->type);
        }
        node = lm_message_get_node(b->message);
    } else {
        node = lm_message_node_add_child(b->open.back(), name, nullptr);
    }
    // GLib passes names and values as parallel arrays ended by a null pointer.
    for (int i = 0; names[i] != nullptr; ++i) {
        lm_message_node_set_attribute(node, names[i], values[i]);
    }
    b->open.push_back(node);
}

void End(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
    // GLib reports an end only for an element it has opened, so there is a node to pop.
    static_cast<Builder*>(data)->open.pop_back();
}

// One element's text can come in pieces: `<b>one<i/>two</b>` gives two calls for `b`, which must
// add up to "onetwo". The text is not null-terminated, hence the length.
void Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
    auto* b = static_cast<Builder*>(data);
    if (b->open.empty()) {
        return;
    }
    LmMessageNode* node = b->open.back();
    // The old value is copied before the new one is set, since the node owns the old string.
    const char* before = lm_message_node_get_value(node);
    std::string value = before != nullptr ? before : "";
    value.append(text, length);
    lm_message_node_set_value(node, value.c_str());
}

const GMarkupParser kParser = {&Start, &End, &Text, nullptr, nullptr};

// Built on the first input and kept for the whole process, so whatever a handler leaves in the
// session is still there for the next input.
CJabberSession& Session() {
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        // Set before the application and the session exist, so that configuration looked up
        // through this variable goes to the temporary folder.
        g_setenv("XDG_CONFIG_HOME", g_get_tmp_dir(), TRUE);
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    static CJabberSession* session = [] {
        auto* s = new CJabberSession;
        // These two must stay equal to the addresses that FromOwnAccount compares with.
        State().ownBareJid = "alice@localhost";
        State().server = "localhost";
        return s;
    }();
    return *session;
}

// Tells whether roster data may change the list: no sender, the account or its server. Case is
// ignored but the rest must match, so "ALICE@localhost" passes and "alice@localhost/home" does
// not.
bool FromOwnAccount(LmMessageNode* node) {
    const char* from = lm_message_node_get_attribute(node, "from");
    return from == nullptr || g_ascii_strcasecmp(from, "alice@localhost") == 0 ||
           g_ascii_strcasecmp(from, "localhost") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CJabberSession& session = Session();
    Builder builder(PAWPALIO_FUZZ_STANZA_TYPE);
    GMarkupParseContext* context = g_markup_parse_context_new(&kParser, {}, &builder, nullptr);
    // The end is checked only after a successful parse; it refuses unfinished input such as
    // `<a><b/>`.
    const bool parsed = g_markup_parse_context_parse(context, reinterpret_cast<const char*>(data),
                                                     static_cast<gssize>(size), nullptr) &&
                        g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    // Input that fails half way may already have built a message, which has to be released here.
    if (!parsed || builder.message == nullptr) {
        if (builder.message != nullptr) {
            lm_message_unref(builder.message);
        }
        return 0;
    }
    LmMessageNode* node = lm_message_get_node(builder.message);
    // Every stanza meets the same list, one nameless contact, so the check after Iq can tell a
    // change by the count or the name.
    session.Roster().Clear();
    session.Roster().AddOrUpdateItem({"", "bob@localhost", "Friends", 3, 0, 0, {}});
    LmHandlerResult result = LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
    switch (builder.type) {
        case LM_MESSAGE_TYPE_MESSAGE: {
            result = SessionHandlers::Message(nullptr, nullptr, builder.message, &session);
            const char* from = lm_message_node_get_attribute(node, "from");
            const std::string sender = NormalizeJid(from != nullptr ? from : "");
            SessionEvent event;
            // PopEvent returns 0 when it delivers an event. The second call below must find none,
            // and it comes last because it may overwrite the `event.from` being compared.
            const bool queued = session.PopEvent(event) == 0;
            if (queued != !sender.empty() || (queued && event.from != sender) ||
                session.PopEvent(event) == 0) {
                std::abort();
            }
            break;
        }
        case LM_MESSAGE_TYPE_PRESENCE:
            result = SessionHandlers::Presence(nullptr, nullptr, builder.message, &session);
            break;
        default: {
            result = SessionHandlers::Iq(nullptr, nullptr, builder.message, &session);
            const auto bob = session.Roster().FindItem("bob@localhost");
            if (!FromOwnAccount(node) &&
                (session.Roster().count() != 1 || !bob || session.Roster()[*bob].name != "")) {
                std::abort();
            }
            break;
        }
    }
    // Released only after the checks, which still read attributes from its node.
    lm_message_unref(builder.message);
    // Whatever the stanza holds, the handler has to report it as dealt with.
    if (result != LM_HANDLER_RESULT_REMOVE_MESSAGE) {
        std::abort();
    }
    return 0;
}
