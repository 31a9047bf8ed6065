// What the session sends to buddies' clients, by what it learnt of them: where a line
// goes, when it asks for a receipt, when it sends chat states; its own capabilities; and
// the small readers and writers that serve it.

#include <QRegularExpression>
#include <QTest>

#include <set>
#include <utility>

#include "BuildSettings.h"
#include "tests/support/StanzaXml.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/Capabilities.h"
#include "xmpp/ClientResource.h"
#include "xmpp/JabberSession.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SentLines.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"
#include "xmpp/StanzaTree.h"
#include "xmpp/XmppTime.h"

namespace {

// Subscription 3 is the mutual state, where buddy and user see each other's presence. The tests
// put such an entry in the roster first because the session treats people outside it differently,
// as the stranger checks below show.
RosterItem Buddy(const std::string& jid) {
    RosterItem item;
    item.jid = jid;
    item.group = "Friends";
    item.subscription = 3;
    return item;
}

}  // namespace

// No server is involved here: stanzas are handed to the session as text, and what it would send is
// caught by an outlet and kept as text. A test alternates Receive() with Sent() or Line(), so each
// check sees only what was sent since the one before it.
class SessionPeersTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Made anew in init() for each test function and data row, so nothing learnt about a client in
    // one test reaches the next.
    std::unique_ptr<CJabberSession> session;
    // Filled by the outlet in the order the session sends, and emptied by Sent(). A test that
    // wants to ignore earlier traffic has to call Sent() first.
    std::vector<std::string> sent;

    // The text may hold several stanzas in a row. QVERIFY returns only from this helper, so after
    // a failure the failure is recorded but the calling test runs on.
    void Receive(const std::string& xml) { QVERIFY(HandleStanzas(*session, xml)); }
    // What the session sent since the last call.
    std::vector<std::string> Sent() { return std::exchange(sent, {}); }
    // The line the user types to jid, as it went out.
    std::string Line(const std::string& jid) {
        // Sending a line can also send a service discovery query, so the line is picked out by its
        // body. The other stanzas are dropped with it; a test that needs the query's id calls
        // SendChatMessage itself and reads Sent(). The two fallback texts tell a refused line from
        // one that never reached the outlet.
        SessionEvent line;
        if (session->SendChatMessage(jid, {"", "", "sit", "sit"}, &line) != 0) {
            return "not sent";
        }
        for (const std::string& stanza : Sent()) {
            if (stanza.find("<body>sit</body>") != std::string::npos) {
                return stanza;
            }
        }
        return "no line";
    }
    // The id of the disco#info query sent to jid, from what was sent.
    static std::string QueryId(const std::vector<std::string>& stanzas, const std::string& jid) {
        // Matches the text as the session writes it, with id, to and type in this order and single
        // quotes. If the writer orders its attributes differently, this finds nothing.
        static const QRegularExpression query(
            "<iq id='([^']+)' to='([^']+)' type='get'><query "
            "xmlns='http://jabber.org/protocol/disco#info'");
        for (const std::string& stanza : stanzas) {
            const auto match = query.match(QString::fromStdString(stanza));
            // The whole address has to match, resource included: a query to bob@localhost/home is
            // not found when asking for bob@localhost.
            if (match.hasMatch() && match.captured(2).toStdString() == jid) {
                return match.captured(1).toStdString();
            }
        }
        // An empty id means no query went to jid, and tests use it both ways: to check that a
        // client was asked and that it was not.
        return {};
    }
    // The identity is fixed, so the features alone decide whether the answer hashes to the
    // announced ver. An empty node leaves the attribute out, as suits a query that was not about a
    // capability hash.
    static std::string DiscoAnswer(const std::string& from, const std::string& id,
                                   const std::string& node, const std::string& features) {
        return "<iq from='" + from + "' type='result' id='" + id +
               "'><query xmlns='http://jabber.org/protocol/disco#info'" +
               (node.empty() ? "" : " node='" + node + "'") +
               "><identity category='client' type='pc' name='Rexy'/>" + features + "</query></iq>";
    }

  private slots:
    void init() {
        session = std::make_unique<CJabberSession>();
        // The outlet owns the stanza it is given, so it has to release it once the text is taken.
        session->SetOutlet([this](LmMessage* stanza) {
            sent.push_back(StanzaText(stanza));
            lm_message_unref(stanza);
        });
        // There is no Connect() in these tests, so the account's address and server are written
        // straight into the state.
        State().ownBareJid = "alice@localhost";
        State().server = "localhost";
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost"));
        session->Roster().AddOrUpdateItem(Buddy("carol@localhost"));
        // Drops whatever the setup itself may have sent, so that a test's first Sent() holds its
        // own traffic only.
        sent.clear();
    }
    // Members are destroyed in reverse order, so the list of sent stanzas would go before the
    // session whose outlet writes to it. Ending the session here keeps the list alive for as long
    // as the outlet can be called.
    void cleanup() { session.reset(); }

    // The published examples of capability hashes (XEP-0115), and a form without its FORM_TYPE.
    void capabilitiesHash_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ver");
        QTest::newRow("simple")
            << "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='client' "
               "name='Exodus 0.9.1' type='pc'/><feature var='http://jabber.org/protocol/caps'/>"
               "<feature var='http://jabber.org/protocol/disco#info'/><feature "
               "var='http://jabber.org/protocol/disco#items'/><feature "
               "var='http://jabber.org/protocol/muc'/></query>"
            << "client/pc//Exodus 0.9.1<http://jabber.org/protocol/caps<http://jabber.org/"
               "protocol/disco#info<http://jabber.org/protocol/disco#items<http://jabber.org/"
               "protocol/muc<"
            << "QgayPKawpkPSDYmwT/WM94uAlu0=";
        // The ip_version values come as ipv6, ipv4 and have to appear in the text as ipv4, ipv6:
        // values are sorted within their field.
        const QString form =
            "<x xmlns='jabber:x:data' type='result'><field var='FORM_TYPE' type='hidden'>"
            "<value>urn:xmpp:dataforms:softwareinfo</value></field><field var='ip_version'>"
            "<value>ipv6</value><value>ipv4</value></field><field var='os'><value>Mac</value>"
            "</field><field var='os_version'><value>10.5.1</value></field><field "
            "var='software'><value>Psi</value></field><field var='software_version'>"
            "<value>0.11</value></field></x>";
        // English comes first here and Greek first in the expected text, since "client/pc/el/"
        // sorts before "client/pc/en/". Reading the identities in document order would give
        // another hash.
        const QString identities = QString::fromUtf8(
            "<identity xml:lang='en' category='client' name='Psi 0.11' "
            "type='pc'/><identity xml:lang='el' category='client' "
            "name='\u03a8 0.11' type='pc'/>");
        const QString features =
            "<feature var='http://jabber.org/protocol/caps'/><feature "
            "var='http://jabber.org/protocol/disco#info'/><feature "
            "var='http://jabber.org/protocol/disco#items'/><feature "
            "var='http://jabber.org/protocol/muc'/>";
        // The order is identities, features, the form's FORM_TYPE value, then each field's name
        // followed by its values, with "<" after every piece. FORM_TYPE gives its value but not
        // its name.
        const QString complexText = QString::fromUtf8(
            "client/pc/el/\u03a8 0.11<client/pc/en/Psi 0.11<http://jabber.org/protocol/caps<"
            "http://jabber.org/protocol/disco#info<http://jabber.org/protocol/disco#items<"
            "http://jabber.org/protocol/muc<urn:xmpp:dataforms:softwareinfo<ip_version<ipv4<"
            "ipv6<os<Mac<os_version<10.5.1<software<Psi<software_version<0.11<");
        QTest::newRow("complex, with a form")
            << "<query xmlns='http://jabber.org/protocol/disco#info'>" + identities + features +
                   form + "</query>"
            << complexText << "q07IKJEyjvHSyhy//CH0CxmKi8w=";
        // Expects the same text and hash as the row above, so the second form must leave no trace,
        // not even its field name.
        QTest::newRow("a form without FORM_TYPE does not count")
            << "<query xmlns='http://jabber.org/protocol/disco#info'>" + identities + features +
                   form +
                   "<x xmlns='jabber:x:data' type='result'><field var='a'><value>b</value>"
                   "</field></x></query>"
            << complexText << "q07IKJEyjvHSyhy//CH0CxmKi8w=";
    }
    void capabilitiesHash() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(QString, ver);
        const StanzaXml xml(query.toStdString(), LM_MESSAGE_TYPE_IQ);
        QVERIFY(xml.wellFormed());
        const DiscoInfo info = ReadDiscoInfo(lm_message_get_node(xml.stanzas().at(0)));
        // The text is compared before the hash because a wrong order or a missing piece can be
        // read there, while a wrong hash only shows that something differs.
        QCOMPARE(QString::fromStdString(CapsVerificationText(info)), text);
        QCOMPARE(QString::fromStdString(CapsVer(info)), ver);
    }

    // What the presence announces is what the answer says, and only what the program does.
    void ownCapabilitiesAgree() {
        // Away is used as one of the states that do announce capabilities; the end of the test
        // sends the offline one, which does not.
        QCOMPARE(session->SendPresence(PresenceAway, ""), 0);
        std::vector<std::string> out = Sent();
        QCOMPARE(out.size(), std::size_t(1));
        const std::string caps = "<c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='" +
                                 std::string(kCapsNode) + "' ver='" + OwnCapsVer() + "'/>";
        QVERIFY2(out[0].find(caps) != std::string::npos, out[0].c_str());
        Receive(
            "<iq from='bob@localhost/home' type='get' id='q'><query "
            "xmlns='http://jabber.org/protocol/disco#info' node='" +
            std::string(kCapsNode) + "#" + OwnCapsVer() + "'/></iq>");
        out = Sent();
        QCOMPARE(out.size(), std::size_t(1));
        // Kept in a variable because the query node read next points into the parsed message,
        // which has to outlive it.
        const StanzaXml answer(out[0]);
        LmMessageNode* query =
            StanzaTree::Child(lm_message_get_node(answer.stanzas().at(0)), "query", Ns::kDiscoInfo);
        const DiscoInfo info = ReadDiscoInfo(query);
        // Hashes the features in the answer again and compares with the announced ver, as a
        // buddy's client would. A feature added to only one of the two places fails here.
        QCOMPARE(CapsVer(info), OwnCapsVer());
        QVERIFY(info.Has(Ns::kReceipts) && info.Has(Ns::kChatStates) && info.Has(Ns::kCarbons));
        QVERIFY(info.Has(ACTION_NAMESPACE));
        QVERIFY(!info.Has("http://jabber.org/protocol/xhtml-im"));
        // Going offline announces nothing.
        session->SendPresence(PresenceOffline, "");
        // The offline presence itself still goes out, so there is a stanza to look at.
        QVERIFY(Sent().at(0).find("caps") == std::string::npos);
    }

    void versionNamesTheSystemOnlyWhenAllowed() {
        const std::string ask =
            "<iq from='bob@localhost/home' type='get' id='v'><query "
            "xmlns='jabber:iq:version'/></iq>";
        Receive(ask);
        // The question is answered even with the setting off, which is how a new session starts;
        // only the system's name is left out.
        QVERIFY(Sent().at(0).find("<os>") == std::string::npos);
        session->SetShowOperatingSystem(true);
        Receive(ask);
        static const QRegularExpression os("<os>[^<]+</os>");
        QVERIFY(QString::fromStdString(Sent().at(0)).contains(os));
    }

    // A line to the bare JID goes to the resource he last wrote from, while that is online.
    void linesGoWhereTheBuddyWrote() {
        Receive("<presence from='bob@localhost/home'/><presence from='bob@localhost/phone'/>");
        Sent();
        // The closing quote matters: it tells the bare address from one with a resource. Both
        // clients are online, but neither has written yet, so the server is left to choose.
        QVERIFY(Line("bob@localhost").find("to='bob@localhost'") != std::string::npos);
        Receive("<message from='bob@localhost/phone' type='chat'><body>woof</body></message>");
        QVERIFY(Line("bob@localhost").find("to='bob@localhost/phone'") != std::string::npos);
        // A chat state names no conversation partner's device; a line to a full JID goes there.
        Receive(
            "<message from='bob@localhost/home'><composing "
            "xmlns='http://jabber.org/protocol/chatstates'/></message>");
        // The composing state came from /home after the line from /phone, and the line still goes
        // to /phone: only a message with a body moves the conversation.
        QVERIFY(Line("bob@localhost").find("to='bob@localhost/phone'") != std::string::npos);
        QVERIFY(Line("bob@localhost/home").find("to='bob@localhost/home'") != std::string::npos);
        Receive(
            "<presence from='bob@localhost/phone' type='unavailable'/>"
            "<presence from='bob@localhost/phone'/>");
        // Going offline forgets the choice, and coming back does not restore it. Bob has to write
        // from /phone again before lines go there.
        QVERIFY(Line("bob@localhost").find("to='bob@localhost'") != std::string::npos);
        // A stranger's resource is never kept.
        Receive("<message from='eve@localhost/x' type='chat'><body>hi</body></message>");
        // Eve is not in the roster, so her message does not bind her address to /x as Bob's did to
        // /phone.
        QVERIFY(Line("eve@localhost").find("to='eve@localhost'") != std::string::npos);
    }

    // Receipts are asked for from clients that take them: as their capabilities say (asked
    // once per hash), as their service discovery says, or as they showed.
    void receiptsWhereTheClientTakesThem() {
        const std::string receipts = "<feature var='urn:xmpp:receipts'/>";
        const std::string request = "<request xmlns='urn:xmpp:receipts'/>";
        // Capabilities: the hash of the answer matches, so Carol's client with the same hash
        // needs no question.
        DiscoInfo rexy;
        // Has to agree with the identity in DiscoAnswer and with the features passed to it below;
        // otherwise the hash would not match and this would test the mismatch case instead.
        rexy.identities = {{"client", "pc", "", "Rexy"}};
        rexy.features = {Ns::kDiscoInfo, Ns::kReceipts};
        const std::string ver = CapsVer(rexy);
        const std::string caps =
            "<c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='urn:rexy' ver='" + ver +
            "'/>";
        Receive("<presence from='bob@localhost/home'>" + caps + "</presence>");
        const std::string id = QueryId(Sent(), "bob@localhost/home");
        QVERIFY(!id.empty());
        // Until the answer arrives the session knows only a hash, so the line goes out without a
        // request.
        QVERIFY(Line("bob@localhost").find(request) == std::string::npos);
        // An answer from anyone else counts for nothing.
        Receive(DiscoAnswer("eve@localhost/x", id, "urn:rexy#" + ver,
                            "<feature var='http://jabber.org/protocol/disco#info'/>" + receipts));
        // Eve's answer carried the right id and node, so the sender is what rules it out. The
        // query stays open, and Bob's own answer is still accepted next.
        QVERIFY(Line("bob@localhost").find(request) == std::string::npos);
        Receive(DiscoAnswer("bob@localhost/home", id, "urn:rexy#" + ver,
                            "<feature var='http://jabber.org/protocol/disco#info'/>" + receipts));
        QVERIFY(Line("bob@localhost").find(request) != std::string::npos);
        Receive("<presence from='carol@localhost/desk'>" + caps + "</presence>");
        // Carol was never asked, yet her next line requests a receipt: the matching answer from
        // Bob's client is kept by hash, not by address.
        QVERIFY(QueryId(Sent(), "carol@localhost/desk").empty());
        QVERIFY(Line("carol@localhost").find(request) != std::string::npos);

        // A hash its answer does not match stands for that client only.
        const std::string forged =
            "<c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='urn:x' ver='forged='/>";
        session->Roster().AddOrUpdateItem(Buddy("dave@localhost"));
        session->Roster().AddOrUpdateItem(Buddy("erin@localhost"));
        Receive("<presence from='dave@localhost/a'>" + forged + "</presence>");
        // A ver of "forged=" can match no answer, since a SHA-1 in base64 has 28 characters.
        // Dave's answer still counts for Dave, but must not be stored under the hash, or one
        // client could decide what others are taken to support.
        const std::string forgedId = QueryId(Sent(), "dave@localhost/a");
        Receive(DiscoAnswer("dave@localhost/a", forgedId, "urn:x#forged=", receipts));
        QVERIFY(Line("dave@localhost").find(request) != std::string::npos);
        Receive("<presence from='erin@localhost/b'>" + forged + "</presence>");
        QVERIFY(!QueryId(Sent(), "erin@localhost/b").empty());  // asked again: not known
        QVERIFY(Line("erin@localhost").find(request) == std::string::npos);

        // No capabilities: the first line asks his client, the next one follows its answer.
        session->Roster().AddOrUpdateItem(Buddy("fido@localhost"));
        Receive("<presence from='fido@localhost/kennel'/>");
        // Presence without capabilities triggers no query; the question waits until there is a
        // line to send.
        QVERIFY(Sent().empty());
        SessionEvent line;
        // Called directly and not through Line(), which would throw away the query that goes out
        // along with the line.
        QCOMPARE(session->SendChatMessage("fido@localhost", {"", "", "sit", "sit"}, &line), 0);
        QVERIFY(!line.receiptRequested);
        const std::string plain = QueryId(Sent(), "fido@localhost/kennel");
        QVERIFY(!plain.empty());
        // The query named no node, so the answer names none either.
        Receive(DiscoAnswer("fido@localhost/kennel", plain, "", receipts));
        QCOMPARE(session->SendChatMessage("fido@localhost", {"", "", "sit", "sit"}, &line), 0);
        QVERIFY(line.receiptRequested);
        QVERIFY(QueryId(Sent(), "fido@localhost/kennel").empty());  // asked once
    }

    void chatStatesToClientsThatTakeThem() {
        // SendChatState returns 1 when it holds the state back and 0 when it sends it. Nothing is
        // known of Bob's client yet.
        QCOMPARE(session->SendChatState("bob@localhost", ChatState::Composing), 1);
        QVERIFY(Sent().empty());
        Receive(
            "<message from='bob@localhost/home' type='chat'><active "
            "xmlns='http://jabber.org/protocol/chatstates'/></message>");
        PeerEvent event;
        // Takes out the event of Bob's own "active", so that the empty queue checked after the
        // bounce really speaks for the bounce.
        QCOMPARE(session->PopPeerEvent(event), 0);
        QCOMPARE(session->SendChatState("bob@localhost", ChatState::Composing), 0);
        const std::vector<std::string> out = Sent();
        QCOMPARE(out.size(), std::size_t(1));
        // The state goes to the bare address although /home sent the one before: a chat state
        // without a body does not choose a resource.
        QVERIFY2(
            out[0].find("to='bob@localhost' type='chat'><composing "
                        "xmlns='http://jabber.org/protocol/chatstates'/>") != std::string::npos,
            out[0].c_str());
        QCOMPARE(session->SendChatState("carol@localhost", ChatState::Paused), 1);
        // A chat state that bounces is no news to the user.
        static const QRegularExpression id("id='([^']+)'");
        // The bounce has to carry the id of the state that was sent, since that is how an error
        // can be tied to it.
        const std::string stateId =
            id.match(QString::fromStdString(out[0])).captured(1).toStdString();
        Receive("<message from='bob@localhost' type='error' id='" + stateId +
                "'><error type='cancel'><service-unavailable "
                "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
        QCOMPARE(session->PopPeerEvent(event), 1);
        // Every line says the user is active; the one he last used goes back to him.
        Receive(
            "<message from='bob@localhost/home'><body>woof</body><thread>t-42</thread>"
            "</message>");
        // The thread came with Bob's last message and is repeated in the reply, next to the
        // "active" state.
        const std::string line = Line("bob@localhost");
        QVERIFY2(line.find("<active xmlns='http://jabber.org/protocol/chatstates'/>") !=
                         std::string::npos &&
                     line.find("<thread>t-42</thread>") != std::string::npos,
                 line.c_str());
    }

    // Until a receiver takes them, the events of a chatty buddy keep only the latest.
    void peerEventsDoNotPileUp() {
        // Each message comes from its own resource, so the name shows its place in the queue. With
        // 100 too many, r0 to r99 have to give way and r100 is the oldest one left.
        const std::size_t sent = CJabberSession::kPeerEventLimit + 100;
        for (std::size_t i = 0; i < sent; ++i) {
            Receive("<message from='bob@localhost/r" + std::to_string(i) +
                    "'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>");
        }
        PeerEvent event;
        QCOMPARE(session->PopPeerEvent(event), 0);
        QCOMPARE(std::get<ChatStateEvent>(event).resource, std::string("r100"));
        // Starts at 1 for the event already taken above.
        std::size_t left = 1;
        while (session->PopPeerEvent(event) == 0) {
            ++left;
        }
        QCOMPARE(left, CJabberSession::kPeerEventLimit);
        // The last call found the queue empty, so this relies on PopPeerEvent leaving the event
        // untouched when it returns 1.
        QCOMPARE(std::get<ChatStateEvent>(event).resource, "r" + std::to_string(sent - 1));
    }

    void stamps_data() {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("utc");  // empty: no stamp
        QTest::addColumn<int>("millis");   // the milliseconds past its second
        QTest::newRow("UTC") << "2024-05-01T18:30:00Z"
                             << "2024-05-01T18:30:00Z" << 0;
        QTest::newRow("fractions") << "2024-05-01T18:30:00.123Z"
                                   << "2024-05-01T18:30:00Z" << 123;
        // Fraction digits are read by place, so ".1" is 100 milliseconds and not 1.
        QTest::newRow("a tenth") << "2024-05-01T18:30:00.1Z"
                                 << "2024-05-01T18:30:00Z" << 100;
        QTest::newRow("microseconds") << "2024-05-01T18:30:00.123456Z"
                                      << "2024-05-01T18:30:00Z" << 123;
        QTest::newRow("east of UTC") << "2024-05-01T20:30:00+02:00"
                                     << "2024-05-01T18:30:00Z" << 0;
        // The offset is subtracted: 23:00 minus -05:30 is 28:30, which is 04:30 on the next day.
        QTest::newRow("west of UTC, across midnight") << "2024-04-30T23:00:00-05:30"
                                                      << "2024-05-01T04:30:00Z" << 0;
        // This form counts as UTC without a zone, while the dashed form without one is refused in
        // the next row.
        QTest::newRow("the older form") << "20240501T18:30:00"
                                        << "2024-05-01T18:30:00Z" << 0;
        QTest::newRow("no zone") << "2024-05-01T18:30:00"
                                 << "" << 0;
        QTest::newRow("no time") << "2024-05-01"
                                 << "" << 0;
        QTest::newRow("month 13") << "2024-13-01T18:30:00Z"
                                  << "" << 0;
        QTest::newRow("trailing text") << "2024-05-01T18:30:00Zx"
                                       << "" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }
    void stamps() {
        QFETCH(QString, stamp);
        QFETCH(QString, utc);
        QFETCH(int, millis);
        const std::optional<std::time_t> moment = ParseXmppStamp(stamp.toStdString());
        // A refused stamp gives a null QString, which compares equal to the empty text of the row.
        QCOMPARE(moment ? QString::fromStdString(XmppUtcStamp(*moment)) : QString(), utc);
        const std::optional<std::int64_t> ms = ParseXmppStampMs(stamp.toStdString());
        // Both readers have to accept and refuse the same stamps, also in the rows that expect
        // none.
        QCOMPARE(ms.has_value(), moment.has_value());
        if (ms) {
            // Widened before multiplying, as the product would overflow a 32-bit time_t. For the
            // ".123Z" row this is the whole second times 1000, plus 123.
            QCOMPARE(*ms, std::int64_t(*moment) * 1000 + millis);
        }
    }

    void firstWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("short") << "  sit down  "
                               << "sit down";
        QTest::newRow("six words") << "one two three four five six"
                                   << "one two three four five six";
        QTest::newRow("seven words") << "one two three four five six seven"
                                     << "one two three four five six...";
        // Below six words, length is the limit: 40 characters are kept, and the dots come on top
        // of them.
        QTest::newRow("one long word") << "supercalifragilisticexpialidocious-and-then-some-more"
                                       << "supercalifragilisticexpialidocious-and-t...";
        // The limit counts bytes, not letters. The text has 22 letters but 43 bytes, as each
        // accented letter takes two in UTF-8; twenty of them make the 40 that are kept.
        QTest::newRow("not inside a character")
            << QString::fromUtf8(
                   "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                   "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                   "\u00e9x")
            << QString::fromUtf8(
                   "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                   "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9...");
        // Blanks alone give an empty result without dots, since nothing was cut off.
        QTest::newRow("nothing") << "   "
                                 << "";
    }
    void firstWords() {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QCOMPARE(QString::fromStdString(FirstWords(text.toStdString())), words);
    }

    void installationResources() {
        // Anchored at both ends, so exactly four lower-case letters or digits may follow the dash.
        static const QRegularExpression form("^pawpalio-[a-z0-9]{4}$");
        const std::string one = NewInstallationResource();
        QVERIFY2(QString::fromStdString(one).contains(form), one.c_str());
        std::set<std::string> seen;
        for (int i = 0; i < 20; ++i) {
            seen.insert(NewInstallationResource());
        }
        // Single repeats among the 20 names are allowed, as nothing promises they are unique; a
        // generator that always gives the same name fails.
        QVERIFY(seen.size() > 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SessionPeersTest)
#include "SessionPeersTest.moc"
