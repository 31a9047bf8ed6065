// Stanzas as the clients people use send them (Pidgin, Profanity, Gajim, Conversations)
// and as Prosody and ejabberd pass them on, run through the session's handlers: what each
// makes of them — the line, the other events, the answers sent.

#include <QRegularExpression>
#include <QTest>

#include <variant>

#include "BuildSettings.h"
#include "tests/support/StanzaXml.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/Capabilities.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"
#include "xmpp/XmppTime.h"

namespace {

// Runs written stanzas through HandleStanza() and compares what the session made of them, put into
// words, with a list of expected strings. init() builds a new session for each row, with an outlet
// that collects what it sends. stanzas() first sends the text below to Bob if the row speaks of
// "$LINE", then Outcome() hands over the stanzas, empties both event queues and adds the answers
// and the roster. The Describe() overloads write the strings and Masked() replaces the parts that
// differ from run to run.
const char* const kLine = "Shall we go for a walk in the park today, Bob?";

// The subscription is a number: init() gives 3 to Bob, 2 to Carol, who does not see the user, and
// 1 to Fido, whom the user does not see. The receipt rows depend on the difference between 3 and
// 2.
RosterItem Buddy(const std::string& jid, int subscription) {
    RosterItem item;
    item.jid = jid;
    item.group = "Friends";
    item.subscription = subscription;
    return item;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The session's own stanza ids read as "*", the line sent before the row as "$LINE", and
// the clock as what it is made of.
QString Masked(QString text, const std::string& lineId) {
    // Rows without "$LINE" have an empty id, and replacing an empty string would put "$LINE" at
    // every position of the text.
    if (!lineId.empty()) {
        // This goes before the patterns: an id of the session's usual shape would otherwise become
        // "*", and a row could not tell the user's line from another stanza.
        text.replace(Q(lineId), "$LINE");
    }
    // Matches for example "pw3k9x0a-s12": "pw", six small letters or digits, "-s" and a number. A
    // request's own id such as "d1" does not match, so the rows can check that an answer repeats
    // it.
    static const QRegularExpression own("pw[a-z0-9]{6}-s[0-9]+");
    // Just whole seconds with a "Z" match. A clock written in another form stays in the text and
    // fails the row, so the mask checks the format as well.
    static const QRegularExpression utc("<utc>\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ</utc>");
    static const QRegularExpression tzo("<tzo>[+-]\\d\\d:\\d\\d</tzo>");
    return text.replace(own, "*").replace(utc, "<utc>UTC</utc>").replace(tzo, "<tzo>TZO</tzo>");
}

// The optional parts are added when they are set and left out otherwise, so a flag the row does
// not expect changes the string and fails the comparison.
QString Describe(const SessionEvent& line) {
    QString text = "line " + Q(line.from) + ": " + Q(line.body);
    // The time is written in UTC whatever offset the stanza had: 20:30 at +02:00 reads as
    // 18:30:00Z.
    if (line.sentTime) {
        text += " [sent " + Q(XmppUtcStamp(*line.sentTime)) + "]";
    }
    if (!line.action.empty()) {
        text += " [action " + Q(line.action) + "]";
    }
    if (line.receiptRequested) {
        text += " [receipt asked]";
    }
    if (line.carbonCopy) {
        text += " [copy]";
    }
    return text;
}

// std::visit needs an operator() that fits each alternative of the variant, so a new kind of event
// does not compile until it has its wording here.
QString Describe(const PeerEvent& event) {
    struct {
        QString operator()(const ChatStateEvent& e) const {
            return "state " + Q(e.buddy) + "/" + Q(e.resource) + " " + ChatStateName(e.state);
        }
        QString operator()(const DeliveredEvent& e) const {
            return "delivered " + Q(e.buddy) + " " + Q(e.lineId);
        }
        // The fields are the reason, the server's words, the line's id and its start. Empty ones
        // keep their bars, so a bounce that fits no line ends in " |  |  | ".
        QString operator()(const UndeliveredEvent& e) const {
            return "undelivered " + Q(e.buddy) + ": " + Q(e.reason) + " | " + Q(e.serverText) +
                   " | " + Q(e.lineId) + " | " + Q(e.lineStart);
        }
        // A missing password leaves its place empty between the bars, as in the row for an
        // invitation passed on by the room.
        QString operator()(const InvitationEvent& e) const {
            return "invitation " + Q(e.buddy) + ": " + Q(e.room) + " | " + Q(e.reason) + " | " +
                   Q(e.password) + (e.direct ? " | direct" : " | by the room");
        }
        QString operator()(const SentElsewhereEvent& e) const {
            return "sent elsewhere " + Q(e.buddy) + ": " + Q(e.line.to) + " " + Q(e.line.body);
        }
    } describe;
    return std::visit(describe, event);
}

QString Describe(const RosterItem& item) {
    QString text = "presence " + Q(item.jid) + ": " + (item.IsOnline() ? "online" : "offline");
    // The shown resource is a pointer that can be null; this part is then left out.
    if (const ResourceEntry* shown = item.ShownResource()) {
        text +=
            ", shown " + Q(shown->resource) + " " + Q(PresenceText(shown->state, shown->status));
    }
    text += ", resources";
    // Resources are listed in the order the roster holds them, with the state as a number. In the
    // rows below 1 goes with Online, 2 with Away and 6 with Offline. A resource with an empty name
    // reads "(none)", so it cannot be overlooked.
    for (const ResourceEntry& entry : item.resources) {
        text += " " + (entry.resource.empty() ? QString("(none)") : Q(entry.resource)) + "=" +
                QString::number(entry.state);
    }
    return text;
}

// Makes the stamp an action element carries. Number and text have to be those of the element
// itself: Stamp(7, "sit") goes with id='7' and the content "sit".
QString Stamp(std::uint32_t number, const std::string& text) {
    return Q(CStampCipher::StampText(CStampCipher(BUILTIN_STAMP_KEY).MakeStamp(number, text)));
}

}  // namespace

// Qt uses one object of this class for all rows, so the members live on from row to row; init()
// and stanzas() reset what a row may change.
class ClientStanzasTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Replaced in init() and dropped in cleanup(). Its outlet writes to the members of this
    // object, so the session has to go first.
    std::unique_ptr<CJabberSession> session;
    std::vector<std::string> sent;  // what the session sent, as text
    // The id of the line sent to Bob for a row with "$LINE", empty for the others; Masked() needs
    // it to find the id again.
    std::string lineId;

    // A method of its own because QCOMPARE leaves with a plain return, which does not compile in
    // Outcome(), as that returns a list. A failure here ends this call and marks the test failed,
    // while Outcome() goes on with the next stanza.
    void Handle(LmMessage* stanza) {
        QCOMPARE(HandleStanza(*session, stanza), LM_HANDLER_RESULT_REMOVE_MESSAGE);
    }

    // Everything the session made of the stanzas, in order: lines, other events, answers,
    // and the presence of every buddy who has resources.
    QStringList Outcome(const std::string& xml) {
        // One row can hold several stanzas side by side, so the text need not have a single root
        // element.
        const StanzaXml stanzas(xml);
        // Without this a mistyped row that expects nothing would pass, since unreadable XML yields
        // no events either.
        if (!stanzas.wellFormed()) {
            return {"not well-formed"};
        }
        // All stanzas are handled before a queue is read. The outcome is therefore grouped by
        // kind, lines first, and keeps the order of arrival within a kind.
        for (LmMessage* stanza : stanzas.stanzas()) {
            Handle(stanza);
        }
        QStringList outcome;
        SessionEvent line;
        // PopEvent() returns 0 as long as it has filled in a line; any other value ends the loop.
        while (session->PopEvent(line) == 0) {
            outcome << Masked(Describe(line), lineId);
        }
        PeerEvent event;
        while (session->PopPeerEvent(event) == 0) {
            outcome << Masked(Describe(event), lineId);
        }
        for (const std::string& answer : sent) {
            outcome << "answer " + Masked(Q(answer), lineId);
        }
        for (std::size_t i = 0; i < session->Roster().count(); ++i) {
            // Buddies without resources are skipped. Bob, Carol and Fido are in the roster from
            // init() on and would otherwise stand in each outcome.
            if (!session->Roster()[i].resources.empty()) {
                outcome << Describe(session->Roster()[i]);
            }
        }
        return outcome;
    }

  private slots:
    // Qt calls this before each row, so no roster entry, event or answer carries over from the row
    // before.
    void init() {
        session = std::make_unique<CJabberSession>();
        sent.clear();
        // The outlet takes the place of a connection. It has to give back the reference it
        // receives, and to take the text first, as the stanza may be freed by the unref.
        session->SetOutlet([this](LmMessage* stanza) {
            sent.push_back(StanzaText(stanza));
            lm_message_unref(stanza);
        });
        // No login takes place here, so the account's own names are set by hand. The carbon rows
        // rely on the bare JID: a copy counts when it comes from alice@localhost.
        State().ownBareJid = "alice@localhost";
        State().ownFullJid = "alice@localhost/pawpalio-test";
        State().server = "localhost";
        // Dave and Eve are left out on purpose of the rows: they stand for people who are not in
        // the roster.
        session->Roster().AddOrUpdateItem(Buddy("bob@localhost", 3));
        session->Roster().AddOrUpdateItem(Buddy("carol@localhost", 2));  // she does not see us
        session->Roster().AddOrUpdateItem(Buddy("fido@localhost", 1));   // we do not see him
    }
    // Ends the session while the list its outlet writes to still exists.
    void cleanup() { session.reset(); }

    // Qt calls this once before the first init(), so there is no session yet and no id to write
    // into a row; "$LINE" holds its place until stanzas() runs.
    void stanzas_data() {
        QTest::addColumn<QString>("xml");  // "$LINE": the id of a line the user sent to Bob
        QTest::addColumn<QStringList>("outcome");
        const QString active = "<active xmlns='http://jabber.org/protocol/chatstates'/>";
        // This holds a body element too, in the XHTML namespace and with markup inside. A search
        // by name alone would stop at it when it comes before the real one.
        const QString xhtml =
            "<html xmlns='http://jabber.org/protocol/xhtml-im'><body "
            "xmlns='http://www.w3.org/1999/xhtml'><p><b>sit</b> down</p></body></html>";
        // Both values go into one arg() call, which fills the places in a single pass; a percent
        // sign inside a value is not taken for another place.
        const QString action = QString("<action xmlns='%1' stamp='%2' id='7'>sit</action>")
                                   .arg(ACTION_NAMESPACE, Stamp(7, "sit"));

        // Bodies: the direct child in jabber:client, wherever it stands.
        QTest::newRow("Pidgin: XHTML before the body")
            << "<message from='bob@localhost/home' to='alice@localhost/pawpalio-test' "
               "type='chat' id='p1'>" +
                   active + xhtml + "<body>sit down</body></message>"
            << QStringList{"line bob@localhost/home: sit down", "state bob@localhost/home active"};
        // The other order of the row before. There is no chat state in the stanza, so the line is
        // the whole outcome.
        QTest::newRow("XHTML after the body")
            << "<message from='bob@localhost/home' type='chat'><body>sit down</body>" + xhtml +
                   "</message>"
            << QStringList{"line bob@localhost/home: sit down"};
        // The action is found although it stands ahead of the body, and it is reported with the
        // line, not as an event of its own.
        QTest::newRow("ejabberd's order: action and XHTML first")
            << "<message from='bob@localhost/home' type='chat' xml:lang='en'>" + action + xhtml +
                   "<body>sit</body></message>"
            << QStringList{"line bob@localhost/home: sit [action sit]"};
        // Name, stamp and id are the same as in a real action, so the namespace alone makes the
        // difference. The body still gives its line.
        QTest::newRow("an action of another namespace counts for nothing")
            << QString(
                   "<message from='bob@localhost/home'><body>sit</body><action "
                   "xmlns='urn:example:other' stamp='%1' id='7'>sit</action></message>")
                   .arg(Stamp(7, "sit"))
            << QStringList{"line bob@localhost/home: sit"};
        // The body without a language is chosen although the German one stands first and the
        // message itself says 'en'.
        QTest::newRow("several bodies: the one without a language")
            << "<message from='bob@localhost/home' xml:lang='en'><body xml:lang='de'>Sitz</body>"
               "<body>sit</body></message>"
            << QStringList{"line bob@localhost/home: sit"};
        // No body is without a language here, so the message's own decides. 'EN' matches 'en':
        // case does not count in language tags.
        QTest::newRow("several bodies: the message's language")
            << "<message from='bob@localhost/home' xml:lang='en'><body xml:lang='de'>Sitz</body>"
               "<body xml:lang='EN'>sit</body></message>"
            << QStringList{"line bob@localhost/home: sit"};
        // Neither 'de' nor 'fr' fits 'en'. The line is still shown, in the first language given,
        // rather than lost.
        QTest::newRow("several bodies in other languages: the first")
            << "<message from='bob@localhost/home' xml:lang='en'><body xml:lang='de'>Sitz</body>"
               "<body xml:lang='fr'>assis</body></message>"
            << QStringList{"line bob@localhost/home: Sitz"};
        // The prefix c stands for jabber:client, so this is a real body; what counts is the
        // namespace and not how the name is written.
        QTest::newRow("a prefixed body")
            << "<message from='bob@localhost/home' xmlns:c='jabber:client'><c:body>sit</c:body>"
               "</message>"
            << QStringList{"line bob@localhost/home: sit"};
        // The outcome is empty, which is not the same as a line without text.
        QTest::newRow("a body of another namespace is none")
            << "<message from='bob@localhost/home'><body xmlns='urn:example'>sit</body></message>"
            << QStringList{};
        QTest::newRow("a body deeper down is none")
            << "<message from='bob@localhost/home'><x xmlns='urn:example'><body>sit</body></x>"
               "</message>"
            << QStringList{};
        // The expected string ends in a colon and a blank. An element that is there but empty
        // still makes a line, unlike one that is missing.
        QTest::newRow("an empty body is an empty line")
            << "<message from='bob@localhost/home'><body/></message>"
            << QStringList{"line bob@localhost/home: "};
        QTest::newRow("a headline is a line")
            << "<message from='bob@localhost/home' type='headline'><body>news</body></message>"
            << QStringList{"line bob@localhost/home: news"};
        // Without a sender there is no buddy to file the line under, so it is dropped.
        QTest::newRow("nobody to show it from")
            << "<message><body>who?</body></message>" << QStringList{};

        // Messages without a body are no line.
        QTest::newRow("Pidgin: composing")
            << "<message from='bob@localhost/home' type='chat'><composing "
               "xmlns='http://jabber.org/protocol/chatstates'/></message>"
            << QStringList{"state bob@localhost/home composing"};
        // Three stanzas in one row: each state makes its own event, in the order received. The
        // resource is kept as sent, with its dot and capital letter.
        QTest::newRow("Profanity: paused, inactive, gone")
            << "<message from='bob@localhost/profanity.Xy1' type='chat' id='a'><paused "
               "xmlns='http://jabber.org/protocol/chatstates'/></message>"
               "<message from='bob@localhost/profanity.Xy1' type='chat' id='b'><inactive "
               "xmlns='http://jabber.org/protocol/chatstates'/></message>"
               "<message from='bob@localhost/profanity.Xy1' type='chat' id='c'><gone "
               "xmlns='http://jabber.org/protocol/chatstates'/></message>"
            << QStringList{"state bob@localhost/profanity.Xy1 paused",
                           "state bob@localhost/profanity.Xy1 inactive",
                           "state bob@localhost/profanity.Xy1 gone"};
        QTest::newRow("a chat state of another namespace is none")
            << "<message from='bob@localhost/home'><composing xmlns='urn:example'/></message>"
            << QStringList{};
        // A read marker is neither a line nor a receipt, so nothing is reported as delivered.
        QTest::newRow("read marker")
            << "<message from='bob@localhost/phone' type='chat'><displayed "
               "xmlns='urn:xmpp:chat-markers:0' id='x1'/></message>"
            << QStringList{};

        // Receipts, both ways.
        QTest::newRow("a receipt asked by a buddy who sees the user")
            << "<message from='bob@localhost/home' type='chat' id='r1'><body>sit</body><request "
               "xmlns='urn:xmpp:receipts'/></message>"
            << QStringList{"line bob@localhost/home: sit [receipt asked]",
                           "answer <message id='*' to='bob@localhost/home'><received "
                           "xmlns='urn:xmpp:receipts' id='r1'/></message>"};
        // The line still says that a receipt was asked; what is missing is the answer. Carol's
        // subscription is 2, and a receipt would tell her that the user is online.
        QTest::newRow("no receipt to a buddy who does not see the user")
            << "<message from='carol@localhost/desk' type='chat' id='r2'><body>sit</body><request "
               "xmlns='urn:xmpp:receipts'/></message>"
            << QStringList{"line carol@localhost/desk: sit [receipt asked]"};
        // Eve is in no roster. Her line is shown, but as with Carol nothing is sent back.
        QTest::newRow("no receipt to a stranger")
            << "<message from='eve@localhost/x' type='chat' id='r3'><body>hi</body><request "
               "xmlns='urn:xmpp:receipts'/></message>"
            << QStringList{"line eve@localhost/x: hi [receipt asked]"};
        // Bob would get a receipt for a line, so it is the missing body that keeps the answer
        // back.
        QTest::newRow("no receipt for a message without a body")
            << "<message from='bob@localhost/home' id='r4'><request xmlns='urn:xmpp:receipts'/>"
               "</message>"
            << QStringList{};
        // The line went to the bare bob@localhost and the receipt comes from his resource home.
        // They belong together all the same, and the event names the bare JID.
        QTest::newRow("a receipt for the user's line")
            << "<message from='bob@localhost/home' id='x'><received xmlns='urn:xmpp:receipts' "
               "id='$LINE'/></message>"
            << QStringList{"delivered bob@localhost $LINE"};
        // Here the received element has no id, so the message's own id says which line is meant.
        QTest::newRow("a receipt of the first form names the line by its own id")
            << "<message from='bob@localhost/home' id='$LINE'><received "
               "xmlns='urn:xmpp:receipts'/></message>"
            << QStringList{"delivered bob@localhost $LINE"};
        // The id is right but the sender is not: the line went to Bob, and a receipt from Eve must
        // not mark it as delivered.
        QTest::newRow("a receipt for a line that went to someone else")
            << "<message from='eve@localhost/x'><received xmlns='urn:xmpp:receipts' "
               "id='$LINE'/></message>"
            << QStringList{};
        QTest::newRow("a receipt for no line of the user's")
            << "<message from='bob@localhost/home'><received xmlns='urn:xmpp:receipts' "
               "id='unknown'/></message>"
            << QStringList{};

        // Bounces: never a line, whatever they echo.
        QTest::newRow("a bounce with the user's words echoed")
            << "<message from='bob@localhost' type='error' id='$LINE'><body>" + QString(kLine) +
                   "</body><error type='cancel'><remote-server-not-found "
                   "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>"
            << QStringList{
                   "undelivered bob@localhost: the buddy's server could not be found |  | "
                   "$LINE | Shall we go for a walk..."};
        // The reason is chosen by the error condition, the server's text is passed on beside it.
        // The line is found by the id alone, as nothing is echoed; its start is cut to "Shall we
        // go for a walk...".
        QTest::newRow("a bounce without body, with the server's words")
            << "<message from='bob@localhost/home' type='error' id='$LINE'><error "
               "type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
               "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Offline storage is "
               "full</text></error></message>"
            << QStringList{
                   "undelivered bob@localhost: the buddy cannot receive it now | Offline "
                   "storage is full | $LINE | Shall we go for a walk..."};
        // The id fits no line, so the last two fields stay empty. A condition without a wording of
        // its own is named as it is. The receipt request inside is not answered, since the stanza
        // is an error.
        QTest::newRow("a bounce of something else")
            << "<message from='bob@localhost' type='error' id='other'><error type='wait'><odd-one "
               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error><request "
               "xmlns='urn:xmpp:receipts'/></message>"
            << QStringList{"undelivered bob@localhost: the error \"odd-one\" |  |  | "};

        // Delayed lines carry their time; a burst keeps the order it came in.
        QTest::newRow("Prosody's offline storage")
            << "<message from='bob@localhost/home' type='chat'><body>sit</body><delay "
               "xmlns='urn:xmpp:delay' from='localhost' stamp='2024-05-01T18:30:00Z'/></message>"
            << QStringList{"line bob@localhost/home: sit [sent 2024-05-01T18:30:00Z]"};
        // 20:30 at +02:00 becomes 18:30 UTC and the fraction is dropped. The older jabber:x:delay
        // form has no zone and is read as UTC. The line of 18:00 stays second, because lines are
        // not sorted by their time.
        QTest::newRow("a stamp with fractions and an offset, then an older one")
            << "<message from='bob@localhost/home'><body>second</body><delay "
               "xmlns='urn:xmpp:delay' stamp='2024-05-01T20:30:00.123456+02:00'/></message>"
               "<message from='bob@localhost/home'><body>first</body><x xmlns='jabber:x:delay' "
               "stamp='20240501T18:00:00'/></message>"
            << QStringList{"line bob@localhost/home: second [sent 2024-05-01T18:30:00Z]",
                           "line bob@localhost/home: first [sent 2024-05-01T18:00:00Z]"};
        // A time that cannot be read costs the line its stamp and nothing else.
        QTest::newRow("a stamp that is none")
            << "<message from='bob@localhost/home'><body>sit</body><delay xmlns='urn:xmpp:delay' "
               "stamp='yesterday'/></message>"
            << QStringList{"line bob@localhost/home: sit"};

        // Carbons: only from the user's own bare JID.
        const QString forwarded =
            "<forwarded xmlns='urn:xmpp:forward:0'><message xmlns='jabber:client' "
            "from='%1' to='%2' type='chat' id='c1'><body>%3</body>%4</message></forwarded>";
        // The places in the forwarded text are sender, addressee, body and an extra element. For a
        // line of the user's the buddy is the addressee, and the user's own chat state inside
        // makes no event.
        QTest::newRow("the user's line from another device")
            << "<message from='alice@localhost' to='alice@localhost/pawpalio-test' "
               "type='chat'><sent xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("alice@localhost/phone", "bob@localhost", "on my way", active) +
                   "</sent></message>"
            << QStringList{"sent elsewhere bob@localhost: bob@localhost on my way"};
        // Bob sees the user and asks for a receipt, yet no answer is expected: the line was
        // addressed to the other device. The mark [copy] tells the two cases apart.
        QTest::newRow("a buddy's line to another device")
            << "<message from='alice@localhost' type='chat'><received "
               "xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("bob@localhost/home", "alice@localhost/phone", "sit",
                                 "<request xmlns='urn:xmpp:receipts'/>") +
                   "</received></message>"
            << QStringList{"line bob@localhost/home: sit [receipt asked] [copy]"};
        // A forwarded chat state reads the same as one received directly; there is no mark for a
        // copy here.
        QTest::newRow("a buddy's chat state to another device")
            << "<message from='alice@localhost'><received xmlns='urn:xmpp:carbons:2'>"
               "<forwarded xmlns='urn:xmpp:forward:0'><message xmlns='jabber:client' "
               "from='bob@localhost/home' to='alice@localhost/phone'><composing "
               "xmlns='http://jabber.org/protocol/chatstates'/></message></forwarded></received>"
               "</message>"
            << QStringList{"state bob@localhost/home composing"};
        // The outer sender is Bob and not the account, so the wrapped message is dropped. Being in
        // the roster does not help, and no line is made for Bob either.
        QTest::newRow("a carbon forged by a buddy")
            << "<message from='bob@localhost/home'><received xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("carol@localhost/desk", "alice@localhost/phone", "you owe me",
                                 "") +
                   "</received></message>"
            << QStringList{};
        // The same rule for the sent form: otherwise words the user never wrote would appear in
        // the chat with Bob.
        QTest::newRow("a carbon forged as the user's line")
            << "<message from='eve@localhost'><sent xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("alice@localhost/phone", "bob@localhost", "I quit", "") +
                   "</sent></message>"
            << QStringList{};
        // The account's server sends carbons from the bare JID, so even a full JID of the same
        // account is refused.
        QTest::newRow("a carbon from another device of the user itself")
            << "<message from='alice@localhost/phone'><sent xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("alice@localhost/phone", "bob@localhost", "I quit", "") +
                   "</sent></message>"
            << QStringList{};

        // Invitations, for the inviter.
        QTest::newRow("a direct invitation")
            << "<message from='bob@localhost/home' to='alice@localhost'><x "
               "xmlns='jabber:x:conference' jid='Kennel@conference.localhost' password='bone' "
               "reason='Walkies!'/></message>"
            << QStringList{
                   "invitation bob@localhost: kennel@conference.localhost | Walkies! | "
                   "bone | direct"};
        // The stanza comes from the room, so the buddy is taken from the invite element and cut to
        // the bare JID. The fallback body makes no line, as that would show the invitation twice.
        QTest::newRow("an invitation passed on by the room, with its fallback body")
            << "<message from='kennel@conference.localhost' to='alice@localhost'><body>bob "
               "invites you to the room kennel@conference.localhost</body><x "
               "xmlns='http://jabber.org/protocol/muc#user'><invite "
               "from='bob@localhost/home'><reason>Walkies!</reason></invite></x></message>"
            << QStringList{
                   "invitation bob@localhost: kennel@conference.localhost | Walkies! |  | "
                   "by the room"};

        // Presence per resource.
        QTest::newRow("Prosody's bare unavailable at login, then two devices")
            << "<presence from='bob@localhost' type='unavailable'/>"
               "<presence from='bob@localhost/home'><priority>5</priority></presence>"
               "<presence from='bob@localhost/phone'><show>away</show><status>walking</status>"
               "<priority>0</priority></presence>"
            << QStringList{
                   "presence bob@localhost: online, shown home Online, resources home=1 "
                   "phone=2"};
        // The device that left stays in the list with state 6, but phone is shown now, although
        // its presence names no priority.
        QTest::newRow("the device with the higher priority leaves")
            << "<presence from='bob@localhost/home'><priority>5</priority></presence>"
               "<presence from='bob@localhost/phone'><show>away</show><status>walking</status>"
               "</presence>"
               "<presence from='bob@localhost/home' type='unavailable'/>"
            << QStringList{
                   "presence bob@localhost: online, shown phone Away: walking, resources "
                   "home=6 phone=2"};
        // An unavailable presence from the bare JID sets both known devices to 6 and hands on its
        // status. In the row for Prosody's login no device was known yet, and such a presence left
        // no entry.
        QTest::newRow("the buddy logs out everywhere")
            << "<presence from='bob@localhost/home'/><presence from='bob@localhost/phone'/>"
               "<presence from='bob@localhost' type='unavailable'><status>bye</status></presence>"
            << QStringList{
                   "presence bob@localhost: offline, shown home Offline: bye, resources "
                   "home=6 phone=6"};
        // Dave is not in the roster at first. The request must not leave a resource without a name
        // behind, or "(none)" would stand beside laptop.
        QTest::newRow("a request without a resource, then the buddy's device")
            << "<presence from='dave@localhost' type='subscribe'/>"
               "<presence from='dave@localhost/laptop'/>"
            << QStringList{
                   "presence dave@localhost: online, shown laptop Online, resources "
                   "laptop=1"};
        // The request comes from the bare JID and says nothing about presence, so it must not
        // change the state of the device that is online.
        QTest::newRow("a request from a buddy who is online")
            << "<presence from='fido@localhost/home'/>"
               "<presence from='fido@localhost' type='subscribe'/>"
            << QStringList{"presence fido@localhost: online, shown home Online, resources home=1"};
        // Both presences carry the same node and ver, so the second sends no new query, though it
        // still changes the state to Away. The node asked for is the two joined by "#".
        QTest::newRow("Pidgin's presence: capabilities asked once")
            << "<presence from='bob@localhost/home'><c xmlns='http://jabber.org/protocol/caps' "
               "node='http://pidgin.im/' hash='sha-1' ver='I22W7CegORwdbnu0ZiQwGpxr0Go='/><x "
               "xmlns='vcard-temp:x:update'><photo/></x></presence>"
               "<presence from='bob@localhost/home'><show>away</show><c "
               "xmlns='http://jabber.org/protocol/caps' node='http://pidgin.im/' hash='sha-1' "
               "ver='I22W7CegORwdbnu0ZiQwGpxr0Go='/></presence>"
            << QStringList{
                   "answer <iq id='*' to='bob@localhost/home' type='get'><query "
                   "xmlns='http://jabber.org/protocol/disco#info' "
                   "node='http://pidgin.im/#I22W7CegORwdbnu0ZiQwGpxr0Go='/></iq>",
                   "presence bob@localhost: online, shown home Away, resources home=2"};
        // Eve gets no query, and as she is not in the roster her presence leaves no entry there.
        QTest::newRow("a stranger's capabilities are not asked")
            << "<presence from='eve@localhost/x'><c xmlns='http://jabber.org/protocol/caps' "
               "node='http://example/' hash='sha-1' ver='abc='/></presence>"
            << QStringList{};

        // Every get and set is answered, with the request's id.
        const QString disco =
            "<identity category='client' name='Pawpalio' type='pc'/>"
            "<feature var='http://jabber.org/protocol/disco#info'/>"
            "<feature var='http://jabber.org/protocol/caps'/>"
            "<feature var='urn:xmpp:receipts'/>"
            "<feature var='http://jabber.org/protocol/chatstates'/>"
            "<feature var='urn:xmpp:carbons:2'/>"
            "<feature var='urn:xmpp:ping'/>"
            "<feature var='urn:xmpp:time'/>"
            "<feature var='jabber:iq:version'/>"
            "<feature var='" ACTION_NAMESPACE "'/>";
        // Put together from the program's own values, so the row holds whatever ver the features
        // lead to. The text above is compared as it stands, order of the features included.
        const QString node = QString(kCapsNode) + "#" + Q(OwnCapsVer());
        // The query names no node, so the answer names none either.
        QTest::newRow("Profanity's /caps")
            << "<iq from='bob@localhost/profanity.Xy1' type='get' id='d1'><query "
               "xmlns='http://jabber.org/protocol/disco#info'/></iq>"
            << QStringList{
                   "answer <iq id='d1' to='bob@localhost/profanity.Xy1' type='result'>"
                   "<query xmlns='http://jabber.org/protocol/disco#info'>" +
                   disco + "</query></iq>"};
        // The same features as without a node, but the answer has to repeat the node it was asked
        // about.
        QTest::newRow("disco#info of the announced node")
            << "<iq from='bob@localhost/home' type='get' id='d2'><query "
               "xmlns='http://jabber.org/protocol/disco#info' node='" +
                   node + "'/></iq>"
            << QStringList{
                   "answer <iq id='d2' to='bob@localhost/home' type='result'><query "
                   "xmlns='http://jabber.org/protocol/disco#info' node='" +
                   node + "'>" + disco + "</query></iq>"};
        // The feature query is known and just the node is not, hence item-not-found and not the
        // service-unavailable of an unknown query.
        QTest::newRow("disco#info of a node there is not")
            << "<iq from='bob@localhost/home' type='get' id='d3'><query "
               "xmlns='http://jabber.org/protocol/disco#info' node='urn:example#x'/></iq>"
            << QStringList{
                   "answer <iq id='d3' to='bob@localhost/home' type='error'><error "
                   "type='cancel'><item-not-found "
                   "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"};
        // The answer gives name and version and has no os element, so the user's system is not
        // told. The version is a macro joined to the string when compiling.
        QTest::newRow("Profanity's /software, the system left out")
            << "<iq from='bob@localhost/profanity.Xy1' to='alice@localhost/pawpalio-test' "
               "type='get' id='v1'><query xmlns='jabber:iq:version'/></iq>"
            << QStringList{
                   "answer <iq id='v1' to='bob@localhost/profanity.Xy1' type='result'>"
                   "<query "
                   "xmlns='jabber:iq:version'><name>Pawpalio</name><version>" PAWPALIO_VERSION
                   "</version></query></iq>"};
        // A ping is answered by an empty result; the id and the addressee are the whole answer.
        QTest::newRow("Profanity's /ping")
            << "<iq from='bob@localhost/profanity.Xy1' type='get' id='p1'><ping "
               "xmlns='urn:xmpp:ping'/></iq>"
            << QStringList{"answer <iq id='p1' to='bob@localhost/profanity.Xy1' type='result'/>"};
        // Unlike receipts, pings are answered without regard to the roster.
        QTest::newRow("a ping from a stranger")
            << "<iq from='eve@localhost/x' type='get' id='p2'><ping xmlns='urn:xmpp:ping'/></iq>"
            << QStringList{"answer <iq id='p2' to='eve@localhost/x' type='result'/>"};
        // Masked() puts UTC and TZO in place of the clock, provided that both have the expected
        // form.
        QTest::newRow("the time")
            << "<iq from='bob@localhost/home' type='get' id='t1'><time xmlns='urn:xmpp:time'/>"
               "</iq>"
            << QStringList{
                   "answer <iq id='t1' to='bob@localhost/home' type='result'><time "
                   "xmlns='urn:xmpp:time'><tzo>TZO</tzo><utc>UTC</utc></time></iq>"};
        // An IQ of type get must have an answer, so an unknown one gets an error instead of
        // silence; the sender would otherwise wait for it.
        QTest::newRow("a query the program does not know")
            << "<iq from='bob@localhost/home' type='get' id='u1'><vCard xmlns='vcard-temp'/></iq>"
            << QStringList{
                   "answer <iq id='u1' to='bob@localhost/home' type='error'><error "
                   "type='cancel'><service-unavailable "
                   "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"};
        // The same holds for type set: the request is refused with its own id and nothing is
        // opened.
        QTest::newRow("a set the program does not know")
            << "<iq from='bob@localhost/home' type='set' id='u2'><open "
               "xmlns='http://jabber.org/protocol/ibb' sid='s' block-size='4096'/></iq>"
            << QStringList{
                   "answer <iq id='u2' to='bob@localhost/home' type='error'><error "
                   "type='cancel'><service-unavailable "
                   "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"};
        // The name is ping but the namespace is another one, so it counts as unknown and gets the
        // error.
        QTest::newRow("a known query in another namespace")
            << "<iq from='bob@localhost/home' type='get' id='u3'><ping xmlns='urn:example'/></iq>"
            << QStringList{
                   "answer <iq id='u3' to='bob@localhost/home' type='error'><error "
                   "type='cancel'><service-unavailable "
                   "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"};
        // A push without a sender comes from the user's own account, so it is accepted and the
        // answer has no addressee. Dave has no resources, so Outcome() does not list him.
        QTest::newRow("a roster push from the account")
            << "<iq type='set' id='push1'><query xmlns='jabber:iq:roster'><item "
               "jid='dave@localhost' subscription='none'/></query></iq>"
            << QStringList{"answer <iq id='push1' type='result'/>"};
        // The sender makes the difference to the row above: a buddy's push gets the same error as
        // an unknown query and no result.
        QTest::newRow("a roster push forged by a buddy")
            << "<iq from='bob@localhost/home' type='set' id='push2'><query "
               "xmlns='jabber:iq:roster'><item jid='eve@localhost' name='Evil'/></query></iq>"
            << QStringList{
                   "answer <iq id='push2' to='bob@localhost/home' type='error'><error "
                   "type='cancel'><service-unavailable "
                   "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"};
        // The error echoes a ping, which must not be taken for a new request. Answering results or
        // errors could make two programs reply to each other without end.
        QTest::newRow("results and errors are not answered")
            << "<iq from='bob@localhost/home' type='result' id='z1'/>"
               "<iq from='bob@localhost/home' type='error' id='z2'><ping xmlns='urn:xmpp:ping'/>"
               "<error type='cancel'><service-unavailable "
               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"
            << QStringList{};
    }
    // Runs once per row, between init() and cleanup(). The line has to be sent before the stanzas
    // are read, since they refer to its id.
    void stanzas() {
        QFETCH(QString, xml);
        QFETCH(QStringList, outcome);
        // The id of an earlier row would otherwise still be masked in this one.
        lineId.clear();
        if (xml.contains("$LINE")) {
            SessionEvent line;
            // The call fills in the line it sent, and its id is known from then on. Should it
            // fail, QCOMPARE ends the row here, as the stanzas would refer to nothing.
            QCOMPARE(session->SendChatMessage("bob@localhost", {"", "", kLine, kLine}, &line), 0);
            lineId = line.id;
            xml.replace("$LINE", Q(lineId));
        }
        // The line to Bob went through the outlet too. It is dropped here so that the list holds
        // nothing but answers to the stanzas.
        sent.clear();
        QCOMPARE(Outcome(xml.toStdString()), outcome);
    }
};

// Runs the test with a QCoreApplication, so no display is needed. The .moc file has to be included
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(ClientStanzasTest)
#include "ClientStanzasTest.moc"
