// Feeds arbitrary XML to one of the session's stanza handlers, as stanzas of its type
// (PAWPALIO_FUZZ_STANZA_TYPE: message, presence or iq; the top elements' own names are not
// looked at). The XML is read with GLib's markup parser, the one Loudmouth reads streams
// with. Besides not crashing: a message makes at most one line, only when it names a
// sender, and under the sender's normalised address unless it is a copy from the account
// itself; roster data from anyone but the account leaves the list as it was.
#include <glib.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "roster/Jid.h"
#include "tests/support/StanzaXml.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"

namespace {

CJabberSession& Session() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        g_setenv("XDG_CONFIG_HOME", g_get_tmp_dir(), TRUE);
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    static CJabberSession* session = [] {
        auto* s = new CJabberSession;
        State().ownBareJid = "alice@localhost";
        State().server = "localhost";
        s->SetOutlet([](LmMessage* stanza) { lm_message_unref(stanza); });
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

void Check(CJabberSession& session, LmMessage* stanza) {
    LmMessageNode* node = lm_message_get_node(stanza);
    session.Roster().Clear();
    session.Roster().AddOrUpdateItem({"", "bob@localhost", "Friends", 3, 0, 0, {}});
    LmHandlerResult result = LM_HANDLER_RESULT_ALLOW_MORE_HANDLERS;
    switch (PAWPALIO_FUZZ_STANZA_TYPE) {
        case LM_MESSAGE_TYPE_MESSAGE: {
            result = SessionHandlers::Message(nullptr, nullptr, stanza, &session);
            const char* from = lm_message_node_get_attribute(node, "from");
            const std::string sender = NormalizeJid(from != nullptr ? from : "");
            SessionEvent event;
            if (session.PopEvent(event) == 0) {
                const bool own = event.carbonCopy && sender == "alice@localhost";
                if (sender.empty() || (!own && event.from != sender) ||
                    session.PopEvent(event) == 0) {
                    std::abort();
                }
            }
            PeerEvent peer;
            while (session.PopPeerEvent(peer) == 0) {
            }
            break;
        }
        case LM_MESSAGE_TYPE_PRESENCE:
            result = SessionHandlers::Presence(nullptr, nullptr, stanza, &session);
            break;
        default: {
            result = SessionHandlers::Iq(nullptr, nullptr, stanza, &session);
            const auto bob = session.Roster().FindItem("bob@localhost");
            if (!FromOwnAccount(node) &&
                (session.Roster().count() != 1 || !bob || session.Roster()[*bob].name != "")) {
                std::abort();
            }
            break;
        }
    }
    if (result != LM_HANDLER_RESULT_REMOVE_MESSAGE) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CJabberSession& session = Session();
    const StanzaXml xml(std::string(reinterpret_cast<const char*>(data), size),
                        PAWPALIO_FUZZ_STANZA_TYPE);
    if (xml.wellFormed()) {
        for (LmMessage* stanza : xml.stanzas()) {
            Check(session, stanza);
        }
    }
    return 0;
}
