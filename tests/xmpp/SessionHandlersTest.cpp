// The reading rules of the stanza handlers, fed with stanzas built here.

#include <QTest>

#include <glib.h>

#include "BuildSettings.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"

namespace {

int g_callbacks = 0;
std::string g_libraryTrace;

// GLib hands over printed text in pieces, so they are appended; a test that searches the trace
// clears it first.
void KeepTrace(const gchar* text) {
    g_libraryTrace += text;
}

int CountCallbacks(RosterList*) {
    ++g_callbacks;
    return 0;
}

struct Attr {
    const char* name;
    const char* value;
};

// A stanza with attributes on its top element; children are added with Child().
struct Stanza {
    // Holds one reference to the message, released in the destructor. The nodes belong to the
    // message, so pointers from node() and Child() are good only while the Stanza lives.
    explicit Stanza(LmMessageType type, std::initializer_list<Attr> attributes = {})
        : message(lm_message_new(nullptr, type)) {
        LmMessageNode* node = lm_message_get_node(message);
        for (const Attr& a : attributes) {
            lm_message_node_set_attribute(node, a.name, a.value);
        }
    }
    ~Stanza() { lm_message_unref(message); }
    LmMessageNode* node() const { return lm_message_get_node(message); }

    LmMessage* message;
};

// Returns the new element, so calls can be nested: Child(Child(query, "item"), "group", "Friends")
// puts the group inside the item. A null value makes an element without text.
LmMessageNode* Child(LmMessageNode* parent, const char* name, const char* value = nullptr,
                     std::initializer_list<Attr> attributes = {}) {
    LmMessageNode* child = lm_message_node_add_child(parent, name, value);
    for (const Attr& a : attributes) {
        lm_message_node_set_attribute(child, a.name, a.value);
    }
    return child;
}

// Everything but the address and the group keeps its default, so tests that need a subscription or
// a pending request set it themselves.
RosterItem Buddy(const std::string& jid) {
    RosterItem item;
    item.jid = jid;
    item.group = "Friends";
    return item;
}

}  // namespace

class SessionHandlersTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    std::unique_ptr<CJabberSession> session;
    // Set by Deliver and read by the tests afterwards, since Deliver already returns the event.
    bool consumed = false;

    // Runs the message handler and takes at most one event from the queue. PopEvent leaves its
    // argument alone when the queue is empty, so a body of "<no event>" means that the handler
    // queued nothing.
    SessionEvent Deliver(const Stanza& stanza) {
        consumed = SessionHandlers::Message(nullptr, nullptr, stanza.message, session.get()) ==
                   LM_HANDLER_RESULT_REMOVE_MESSAGE;
        SessionEvent event;
        event.body = "<no event>";
        session->PopEvent(event);
        return event;
    }
    // A failed QCOMPARE in a helper marks the test as failed but returns only from the helper, so
    // the calling test runs on to its next line.
    void Present(const Stanza& stanza) {
        QCOMPARE(SessionHandlers::Presence(nullptr, nullptr, stanza.message, session.get()),
                 LM_HANDLER_RESULT_REMOVE_MESSAGE);
    }
    void Answer(const Stanza& stanza) {
        QCOMPARE(SessionHandlers::Iq(nullptr, nullptr, stanza.message, session.get()),
                 LM_HANDLER_RESULT_REMOVE_MESSAGE);
    }
    // Returns null for an unknown address. The pointer leads into the session's own list, so look
    // the item up again after a stanza or call that changes the roster.
    const RosterItem* Find(const std::string& jid) {
        const auto index = session->Roster().FindItem(jid);
        return index ? &session->Roster()[*index] : nullptr;
    }

  private slots:
    void initTestCase() {
        // The library's network trace shows where it connects.
        qputenv("LM_DEBUG", "net");
        g_set_print_handler(&KeepTrace);
    }

    void init() {
        session = std::make_unique<CJabberSession>();
        session->SetRosterCallback(&CountCallbacks);
        // A login would normally provide these. The roster handler compares a stanza's sender with
        // them, so rosterOnlyFromTheAccount depends on exactly these values.
        State().ownBareJid = "alice@localhost";
        State().ownFullJid = "alice@localhost/pawpalio";
        State().server = "localhost";
        g_callbacks = 0;
    }
    // Destroys the session before init() makes the next one. Otherwise make_unique would build the
    // new session while the old one still lived, and the old one would be destroyed after it.
    void cleanup() { session.reset(); }

    void messageNumbers_data() {
        QTest::addColumn<QString>("text");  // "<null>": no attribute
        QTest::addColumn<quint32>("number");
        QTest::newRow("absent") << "<null>" << 0u;
        QTest::newRow("zero") << "0" << 0u;
        QTest::newRow("plain") << "41" << 41u;
        QTest::newRow("plus") << "+7" << 7u;
        QTest::newRow("minus one") << "-1" << 0xFFFFFFFFu;
        QTest::newRow("int min") << "-2147483648" << 0x80000000u;
        QTest::newRow("unsigned max") << "4294967295" << 0xFFFFFFFFu;
        QTest::newRow("leading digits") << "12abc" << 12u;
        QTest::newRow("no digits") << "abc" << 0u;
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("sign only") << "-" << 0u;
        QTest::newRow("huge wraps") << "4294967297" << 1u;
    }
    void messageNumbers() {
        QFETCH(QString, text);
        QFETCH(quint32, number);
        const QByteArray bytes = text.toUtf8();
        QCOMPARE(ReadMessageNumber(text == "<null>" ? nullptr : bytes.constData()), number);
        // And through the handler: a stamp made for that number is accepted.
        Stanza message(LM_MESSAGE_TYPE_MESSAGE, {{"from", "bob@localhost/home"}});
        const std::string stamp =
            CStampCipher::StampText(CStampCipher(BUILTIN_STAMP_KEY).MakeStamp(number, "x"));
        Child(message.node(), "body", "x");
        LmMessageNode* action = Child(message.node(), "action", "x",
                                      {{"xmlns", ACTION_NAMESPACE}, {"stamp", stamp.c_str()}});
        if (text != "<null>") {
            lm_message_node_set_attribute(action, "id", bytes.constData());
        }
        QCOMPARE(Deliver(message).action, std::string("x"));
        QVERIFY(consumed);
    }

    void messagesWithMissingParts() {
        // Without a sender there is nobody to show it from: dropped, but consumed.
        for (const char* from : {static_cast<const char*>(nullptr), ""}) {
            Stanza bare(LM_MESSAGE_TYPE_MESSAGE);
            if (from != nullptr) {
                lm_message_node_set_attribute(bare.node(), "from", from);
            }
            Child(bare.node(), "body", "who am I?");
            QCOMPARE(Deliver(bare).body, std::string("<no event>"));
            QVERIFY(consumed);
        }
        {
            // Odd type, empty body element, an action without text: all still queued.
            Stanza odd(
                LM_MESSAGE_TYPE_MESSAGE,
                {{"type", "headline"}, {"from", "bob@localhost/home"}, {"to", "alice@localhost"}});
            Child(odd.node(), "body");
            const std::string stamp =
                CStampCipher::StampText(CStampCipher(BUILTIN_STAMP_KEY).MakeStamp(3, ""));
            Child(odd.node(), "action", nullptr,
                  {{"xmlns", ACTION_NAMESPACE}, {"stamp", stamp.c_str()}, {"id", "3"}});
            const SessionEvent e = Deliver(odd);
            QCOMPARE(e.to, std::string("alice@localhost"));
            QCOMPARE(e.body, std::string());
            QCOMPARE(e.action, std::string());
        }
        {
            const std::string huge(1 << 20, 'w');
            Stanza big(LM_MESSAGE_TYPE_MESSAGE, {{"from", "bob@localhost"}});
            Child(big.node(), "body", huge.c_str());
            Child(big.node(), "action", huge.c_str(),
                  {{"xmlns", ACTION_NAMESPACE}, {"stamp", "00"}, {"id", "1"}});
            const SessionEvent e = Deliver(big);
            QCOMPARE(e.body.size(), huge.size());
            QCOMPARE(e.action, std::string());
        }
    }

    // A show element decides before the type does: "unavailable" with "away" gives 2, not 6. An
    // unknown or empty show counts as available, 1, and types such as "probe" and "error" without
    // a show give 0.
    void presenceStates_data() {
        QTest::addColumn<QString>("type");  // "<null>": none
        QTest::addColumn<QString>("show");  // "<null>": none
        QTest::addColumn<int>("state");
        QTest::newRow("available") << "<null>"
                                   << "<null>" << 1;
        QTest::newRow("away") << "<null>"
                              << "away" << 2;
        QTest::newRow("chat") << "<null>"
                              << "chat" << 3;
        QTest::newRow("dnd") << "<null>"
                             << "dnd" << 4;
        QTest::newRow("xa") << "<null>"
                            << "xa" << 5;
        QTest::newRow("unavailable") << "unavailable"
                                     << "<null>" << 6;
        QTest::newRow("unavailable but away") << "unavailable"
                                              << "away" << 2;
        QTest::newRow("probe") << "probe"
                               << "<null>" << 0;
        QTest::newRow("error") << "error"
                               << "<null>" << 0;
        QTest::newRow("odd show") << "<null>"
                                  << "sleeping" << 1;
        QTest::newRow("empty show") << "<null>"
                                    << "" << 1;
    }
    void presenceStates() {
        QFETCH(QString, type);
        QFETCH(QString, show);
        QFETCH(int, state);
        // The buddy must be on the list first, because a presence from a stranger changes nothing
        // there.
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost"));
        Stanza presence(LM_MESSAGE_TYPE_PRESENCE, {{"from", "bob@localhost/home"}});
        if (type != "<null>") {
            lm_message_node_set_attribute(presence.node(), "type", qPrintable(type));
        }
        if (show != "<null>") {
            Child(presence.node(), "show", qPrintable(show));
        }
        Child(presence.node(), "status", "walking");
        Present(presence);
        QCOMPARE(g_callbacks, 1);
        const RosterItem* bob = Find("bob@localhost");
        QCOMPARE(bob->resources.size(), std::size_t(1));
        // The resource is the part of the sender's address behind the slash: "bob@localhost/home"
        // updates the entry "bob@localhost" and its resource "home".
        QCOMPARE(bob->resources[0].resource, std::string("home"));
        QCOMPARE(bob->resources[0].state, state);
        QCOMPARE(bob->resources[0].status, std::string("walking"));
    }

    void oddPresences() {
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost"));
        // Split at the first "/": the resource keeps its own "/".
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE, {{"from", "bob@localhost/x/phone"}}));
        QCOMPARE(Find("bob@localhost")->resources.at(0).resource, std::string("x/phone"));
        // Strangers, no sender, empty sender: nothing changes, the callback still runs.
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE, {{"from", "eve@localhost/r"}}));
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE));
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE, {{"from", ""}}));
        QCOMPARE(session->Roster().count(), std::size_t(1));
        QCOMPARE(g_callbacks, 4);
        // Answers to our own requests change nothing and call nobody.
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE,
                       {{"from", "bob@localhost/x"}, {"type", "subscribed"}}));
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE,
                       {{"from", "bob@localhost/x"}, {"type", "unsubscribed"}}));
        QCOMPARE(g_callbacks, 4);
        QCOMPARE(Find("bob@localhost")->resources.size(), std::size_t(1));
    }

    void subscriptionRequests() {
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost"));
        Present(
            Stanza(LM_MESSAGE_TYPE_PRESENCE, {{"from", "carol@localhost"}, {"type", "subscribe"}}));
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE,
                       {{"from", "bob@localhost/home"}, {"type", "subscribe"}}));
        // Both requests reach the callback, whether or not the sender was on the list.
        QCOMPARE(g_callbacks, 2);
        const RosterItem* carol = Find("carol@localhost");
        QVERIFY(carol);
        // A stranger's request creates an entry in the group "Requesting", with one resource that
        // carries the state and status to display. A buddy who is already listed keeps the group
        // and only gets the pending mark.
        QCOMPARE(carol->group, std::string("Requesting"));
        QCOMPARE(carol->requestPending, std::uint8_t(1));
        QCOMPARE(carol->resources.size(), std::size_t(1));
        QCOMPARE(carol->resources[0].state, int(PresenceRequesting));
        QCOMPARE(carol->resources[0].status, std::string("Requesting"));
        const RosterItem* bob = Find("bob@localhost");
        QCOMPARE(bob->group, std::string("Friends"));
        QCOMPARE(bob->requestPending, std::uint8_t(1));
    }

    // A buddy the user asked first, or already follows, gets the user's presence without a
    // question (a request sent from here, with its early grant, is seen against a real
    // server).
    void requestFromABuddyAskedFirst_data() {
        // The numbers are those that rosterItems expects: 0 for none, 1 for "from", 2 for "to" and
        // 3 for "both". The question is skipped when ask is set or the subscription includes "to",
        // that is 2 or 3. With 1 the buddy sees the user but not the other way round, so the
        // question is still put.
        QTest::addColumn<int>("subscription");
        QTest::addColumn<int>("ask");
        QTest::addColumn<bool>("question");
        QTest::newRow("asked, no answer yet") << 0 << 1 << false;
        QTest::newRow("follows the buddy") << 2 << 0 << false;
        QTest::newRow("both ways already") << 3 << 0 << false;
        QTest::newRow("never asked") << 0 << 0 << true;
        QTest::newRow("only seen by the buddy") << 1 << 0 << true;
    }
    void requestFromABuddyAskedFirst() {
        QFETCH(int, subscription);
        QFETCH(int, ask);
        QFETCH(bool, question);
        RosterItem bob = Buddy("bob@localhost");
        bob.subscription = subscription;
        bob.askSubscribe = static_cast<std::uint8_t>(ask);
        session->Roster().AddOrUpdateItem(bob);
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE,
                       {{"from", "bob@localhost/home"}, {"type", "subscribe"}}));
        // Without a question the request leaves no trace in the entry: neither the pending mark
        // nor the extra resource that shows it.
        QCOMPARE(Find("bob@localhost")->requestPending, std::uint8_t(question ? 1 : 0));
        QCOMPARE(Find("bob@localhost")->resources.size(), std::size_t(question ? 1 : 0));
    }

    // Servers may keep the letter case a buddy typed at login.
    void addressesFromTheWireAreNormalised() {
        Stanza result(LM_MESSAGE_TYPE_IQ, {{"type", "result"}, {"id", "roster_1"}});
        LmMessageNode* query =
            Child(result.node(), "query", nullptr, {{"xmlns", "jabber:iq:roster"}});
        Child(query, "item", nullptr, {{"jid", "Rex@Kennel.Test"}, {"subscription", "both"}});
        Answer(result);
        // Only the part before the slash is put in lower case. Resources are case-sensitive in
        // XMPP, so "PawPalio" must stay as it is, and the presence below must find this entry in
        // spite of "REX".
        QCOMPARE(session->Roster()[0].jid, std::string("rex@kennel.test"));
        Present(Stanza(LM_MESSAGE_TYPE_PRESENCE, {{"from", "REX@kennel.test/PawPalio"}}));
        const RosterItem* rex = Find("rex@kennel.test");
        QCOMPARE(rex->resources.size(), std::size_t(1));
        QCOMPARE(rex->resources[0].resource, std::string("PawPalio"));
        QCOMPARE(rex->resources[0].state, int(PresenceAvailable));
        Stanza message(LM_MESSAGE_TYPE_MESSAGE,
                       {{"from", "Rex@Kennel.Test/PawPalio"}, {"to", "Alice@LocalHost/pawpalio"}});
        Child(message.node(), "body", "sit");
        const SessionEvent event = Deliver(message);
        // Events get the same treatment for both addresses, so a sender can be matched against the
        // roster without a second conversion.
        QCOMPARE(event.from, std::string("rex@kennel.test/PawPalio"));
        QCOMPARE(event.to, std::string("alice@localhost/pawpalio"));
    }

    void presenceBurst() {
        for (int i = 0; i < 100; ++i) {
            session->Roster().AddOrUpdateItem(Buddy("b" + std::to_string(i) + "@localhost"));
        }
        for (int i = 0; i < 5000; ++i) {
            // Since 100 % 3 is 1, a buddy's resource moves on by one in each round of 100: b0 gets
            // r0 at 0, r1 at 100 and r2 at 200. After three rounds every buddy has all three.
            const std::string from =
                "b" + std::to_string(i % 100) + "@localhost/r" + std::to_string(i % 3);
            Stanza presence(LM_MESSAGE_TYPE_PRESENCE, {{"from", from.c_str()}});
            // The last round sends one goodbye per buddy. For b0 that is i = 4900, and 4900 % 3 is
            // 1, so r1 goes offline while r0 and r2 stay available.
            if (i >= 4900) {
                lm_message_node_set_attribute(presence.node(), "type", "unavailable");
            }
            Present(presence);
        }
        QCOMPARE(g_callbacks, 5000);
        for (std::size_t i = 0; i < 100; ++i) {
            const RosterItem& item = session->Roster()[i];
            // A resource that goes offline keeps its entry and only changes its state, so there
            // are still three.
            QCOMPARE(item.resources.size(), std::size_t(3));
            int offline = 0;
            for (const ResourceEntry& r : item.resources) {
                offline += r.state == PresenceOffline;
            }
            QCOMPARE(offline, 1);  // the last presence of each buddy said goodbye
        }
    }

    // One result with five items and a stray element, each item odd in its own way. The handler
    // works item by item: the callback runs five times, and the list keeps the order of the
    // stanza.
    void rosterItems() {
        Stanza result(LM_MESSAGE_TYPE_IQ, {{"type", "result"}, {"id", "roster_1"}});
        LmMessageNode* query =
            Child(result.node(), "query", nullptr, {{"xmlns", "jabber:iq:roster"}});
        // The resource in the address is cut off, so this item is stored as "bob@localhost".
        Child(Child(query, "item", nullptr,
                    {{"jid", "bob@localhost/desk"}, {"name", "Bob"}, {"subscription", "both"}}),
              "group", "Friends");
        LmMessageNode* two =
            Child(query, "item", nullptr,
                  {{"jid", "carol@localhost"}, {"subscription", "to"}, {"ask", "subscribe"}});
        Child(two, "group", "Work");
        // An item may name several groups in XMPP, but an entry holds just one, and the first
        // wins.
        Child(two, "group", "Ignored");
        Child(query, "note", "not an item");
        // An item without an address is still listed, under an empty one. Its group element is
        // present but empty and gives "", while an item with no group element at all goes to
        // "Unfiled".
        Child(Child(query, "item", nullptr, {{"subscription", "from"}}), "group");
        // The ask value is compared with its letter case, so "Subscribe" does not count as a
        // request, whereas carol's "subscribe" does.
        Child(query, "item", nullptr,
              {{"jid", "dave@localhost"}, {"subscription", "none"}, {"ask", "Subscribe"}});
        // An unknown subscription value is treated like "none" and gives 0.
        Child(query, "item", nullptr, {{"jid", "eve@localhost"}, {"subscription", "weird"}});
        Answer(result);
        QCOMPARE(g_callbacks, 5);
        QCOMPARE(session->Roster().count(), std::size_t(5));
        const struct {
            const char *jid, *name, *group;
            int subscription, ask;
        } expected[] = {{"bob@localhost", "Bob", "Friends", 3, 0},
                        {"carol@localhost", "", "Work", 2, 1},
                        {"", "", "", 1, 0},
                        {"dave@localhost", "", "Unfiled", 0, 0},
                        {"eve@localhost", "", "Unfiled", 0, 0}};
        for (std::size_t i = 0; i < 5; ++i) {
            const RosterItem& item = session->Roster()[i];
            QCOMPARE(item.jid, std::string(expected[i].jid));
            QCOMPARE(item.name, std::string(expected[i].name));
            QCOMPARE(item.group, std::string(expected[i].group));
            QCOMPARE(item.subscription, expected[i].subscription);
            QCOMPARE(int(item.askSubscribe), expected[i].ask);
        }
    }

    void rosterPushesAndRemovals() {
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost"));
        session->Roster().AddRequest("bob@localhost");
        session->Roster().UpdatePresence("bob@localhost", "home", PresenceAway, "");
        Stanza push(LM_MESSAGE_TYPE_IQ, {{"type", "set"}, {"from", "Alice@LocalHost"}});
        LmMessageNode* query =
            Child(push.node(), "query", nullptr, {{"xmlns", "jabber:iq:roster"}});
        Child(Child(query, "item", nullptr, {{"jid", "bob@localhost"}, {"name", "Bobby"}}), "group",
              "Pals");
        Answer(push);
        const RosterItem* bob = Find("bob@localhost");
        QCOMPARE(bob->name, std::string("Bobby"));
        // A push that grants nothing may come between the request and its answer.
        QCOMPARE(bob->requestPending, std::uint8_t(1));
        QCOMPARE(bob->resources.size(), std::size_t(1));
        lm_message_node_set_attribute(lm_message_node_get_child(query, "item"), "subscription",
                                      "from");
        Answer(push);
        QCOMPARE(Find("bob@localhost")->requestPending, std::uint8_t(0));  // answered

        Stanza removal(LM_MESSAGE_TYPE_IQ, {{"type", "set"}, {"from", "localhost"}});
        query = Child(removal.node(), "query", nullptr, {{"xmlns", "jabber:iq:roster"}});
        Child(query, "item", nullptr, {{"jid", "bob@localhost"}, {"subscription", "remove"}});
        Child(query, "item", nullptr, {{"jid", "nobody@localhost"}, {"subscription", "remove"}});
        Answer(removal);
        QCOMPARE(session->Roster().count(), std::size_t(0));
        QCOMPARE(g_callbacks, 4);

        // Without any item nothing happens at all.
        Answer(Stanza(LM_MESSAGE_TYPE_IQ, {{"type", "result"}, {"id", "roster_2"}}));
        QCOMPARE(g_callbacks, 4);
    }

    // A roster change is taken only without a sender, or from the account's bare address, this
    // login's full address or its server. Anyone else, including another client of the same
    // account, is ignored, because otherwise a buddy could rewrite the list. An empty sender is
    // not the same as none, and an error never applies.
    void rosterOnlyFromTheAccount_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("applied");
        QTest::newRow("no from") << "<null>"
                                 << "set" << true;
        QTest::newRow("own bare JID") << "alice@localhost"
                                      << "set" << true;
        QTest::newRow("server") << "localhost"
                                << "result" << true;
        QTest::newRow("a buddy") << "bob@localhost/home"
                                 << "set" << false;
        QTest::newRow("own full JID of this login") << "alice@localhost/pawpalio"
                                                    << "result" << true;
        QTest::newRow("own full JID of another client") << "alice@localhost/other"
                                                        << "set" << false;
        QTest::newRow("another server") << "evil.example"
                                        << "set" << false;
        QTest::newRow("empty from") << ""
                                    << "set" << false;
        QTest::newRow("error echo") << "<null>"
                                    << "error" << false;
    }
    void rosterOnlyFromTheAccount() {
        QFETCH(QString, from);
        QFETCH(QString, type);
        QFETCH(bool, applied);
        Stanza iq(LM_MESSAGE_TYPE_IQ, {{"type", qPrintable(type)}});
        if (from != "<null>") {
            lm_message_node_set_attribute(iq.node(), "from", qPrintable(from));
        }
        LmMessageNode* query = Child(iq.node(), "query", nullptr, {{"xmlns", "jabber:iq:roster"}});
        Child(query, "item", nullptr, {{"jid", "evil@localhost"}, {"name", "Evil"}});
        // Answer also checks that a refused stanza is reported as handled; refusing means leaving
        // the list and the callback alone.
        Answer(iq);
        QCOMPARE(session->Roster().count(), std::size_t(applied ? 1 : 0));
        QCOMPARE(g_callbacks, applied ? 1 : 0);
    }

    // A fetched roster knows nothing of presences or of open requests, so it has to be merged into
    // the list and must not replace it.
    void refetchKeepsWhatTheListKnows() {
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost"));
        session->Roster().UpdatePresence("bob@localhost", "home", PresenceAvailable, "");
        session->Roster().AddRequest("bob@localhost");
        session->Roster().AddRequest("carol@localhost");
        Stanza result(LM_MESSAGE_TYPE_IQ, {{"type", "result"}, {"id", "roster_1"}});
        LmMessageNode* query =
            Child(result.node(), "query", nullptr, {{"xmlns", "jabber:iq:roster"}});
        Child(Child(query, "item", nullptr, {{"jid", "bob@localhost"}, {"subscription", "both"}}),
              "group", "Friends");
        Answer(result);
        const RosterItem* bob = Find("bob@localhost");
        QCOMPARE(bob->subscription, 3);
        // The result says "both", yet the request stays pending; in rosterPushesAndRemovals a
        // pushed "from" cleared it.
        QCOMPARE(bob->requestPending, std::uint8_t(1));
        QCOMPARE(bob->resources.size(), std::size_t(1));
        QVERIFY(Find("carol@localhost"));
        // Carol is not in the result at all, but her open request keeps her on the list.
        QCOMPARE(Find("carol@localhost")->requestPending, std::uint8_t(1));
    }

    void withoutConnection() {
        SessionEvent event;
        QCOMPARE(session->PopEvent(event), 1);
        QCOMPARE(session->SendChatMessage("bob@localhost", {"", "", "hi", "hi"}), 2);
        QCOMPARE(session->SendPresence(PresenceAvailable, ""), 2);
        QCOMPARE(session->SendSubscribed("bob@localhost"), 2);
        QCOMPARE(session->RequestRoster(), 2);
        QCOMPARE(session->SetRosterItem("bob@localhost", "Bob", "Friends", true), 5);
        QCOMPARE(session->RemoveRosterItem("bob@localhost"), 5);
        QCOMPARE(session->Connect("", 5222, "alice", "secret"),
                 CJabberSession::ConnectResult::BadArguments);
        QCOMPARE(session->Connect("localhost", 5222, "", "secret"),
                 CJabberSession::ConnectResult::BadArguments);
        std::string server;
        int port = 0;
        QCOMPARE(session->GetServer(server, port), 1);
        QVERIFY(!session->IsConnected());
        // Logging out while logged out still empties the list and tells the owner.
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost"));
        QCOMPARE(session->Disconnect(), 0);
        QCOMPARE(session->Roster().count(), std::size_t(0));
        QCOMPARE(g_callbacks, 1);
    }

    void portZeroMeansTheDefaultPort() {
        CJabberSession::SetWaitLimit(2000);
        g_libraryTrace.clear();
        // Whatever answers on 127.0.0.1:5222 here (usually nothing), it is not a login.
        QVERIFY(session->Connect("127.0.0.1", 0, "alice", "secret") !=
                CJabberSession::ConnectResult::Ok);
        QVERIFY2(g_libraryTrace.find("Trying 127.0.0.1 port 5222...") != std::string::npos,
                 g_libraryTrace.c_str());
    }

    void aGoneSessionGetsNothing() {
        Stanza message(LM_MESSAGE_TYPE_MESSAGE, {{"from", "bob@localhost"}});
        Child(message.node(), "body", "sit");
        CJabberSession* stale = session.get();
        CJabberSession other;  // now the process's session
        QCOMPARE(SessionHandlers::Message(nullptr, nullptr, message.message, stale),
                 LM_HANDLER_RESULT_REMOVE_MESSAGE);
        SessionEvent event;
        QCOMPARE(other.PopEvent(event), 1);
        QCOMPARE(stale->PopEvent(event), 2);  // not the process's session any more
    }
};

QTEST_GUILESS_MAIN(SessionHandlersTest)
#include "SessionHandlersTest.moc"
