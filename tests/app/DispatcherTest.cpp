// The dispatcher on its own, without a window or a server: the roster and the messages are
// handed to its session as the stanza handlers would, and what it tells the views is read
// from its signals. (Over a real server and robot: DispatcherServerTest.)
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "app/Dispatcher.h"
#include "history/HistoryFiles.h"
#include "settings/SettingsStore.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/StanzaXml.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"
#include "xmpp/XmppTime.h"

namespace {

const std::string kAnn = "ann@kennelco.example";
const std::string kBob = "bob@kennelco.example";
const std::string kDave = "dave@kennelco.example";
const std::string kMe = "me@kennelco.example";

// What the dispatcher told the views, one text per signal, in order.
class Seen {
  public:
    explicit Seen(Dispatcher& dispatcher) {
        QObject::connect(&dispatcher, &Dispatcher::ConversationOpened, &context_,
                         [this](const std::string& jid) { Add("opened " + jid); });
        QObject::connect(&dispatcher, &Dispatcher::ConversationFocused, &context_,
                         [this](const std::string& jid) { Add("focused " + jid); });
        QObject::connect(&dispatcher, &Dispatcher::AttentionWanted, &context_,
                         [this] { Add("attention"); });
        QObject::connect(&dispatcher, &Dispatcher::LineAdded, &context_,
                         [this](const ChatLine& line) {
                             lines.push_back(line);
                             Add(Describe(line));
                         });
        QObject::connect(&dispatcher, &Dispatcher::LineDelivered, &context_,
                         [this](const std::string& jid, const std::string& id) {
                             Add("delivered " + jid + " " + id);
                         });
        QObject::connect(&dispatcher, &Dispatcher::BuddyStateChanged, &context_,
                         [this](const std::string& jid, const std::string& text) {
                             Add("state " + jid + ": " + text);
                         });
    }

    QStringList events;
    std::vector<ChatLine> lines;

  private:
    static std::string Describe(const ChatLine& line) {
        std::string text;
        switch (line.kind) {
            case ChatLine::Kind::Received:
                text = "received " + line.bareJid + " " + line.from + ": " + line.text;
                break;
            case ChatLine::Kind::Sent:
                text = "sent " + line.bareJid + " " + line.text;
                // A line of another device names it; one typed here names the own JID.
                if (line.from.find('/') != std::string::npos) {
                    text += " [from " + line.from + "]";
                }
                break;
            case ChatLine::Kind::Notice:
                text = "notice " + line.bareJid + ": " + line.text;
                break;
        }
        if (line.sentTime) {
            text += " [sent " + XmppUtcStamp(*line.sentTime) + "]";
        }
        return text + (line.notSent ? " (not sent)" : "");
    }
    void Add(const std::string& text) { events << QString::fromStdString(text); }
    QObject context_;
};

// Answers the dispatcher's questions as a test says, and notes what was asked.
class ScriptedQuestions : public IUserQuestions {
  public:
    SubscriptionReply AskSubscription(const RosterItem& buddy) override {
        asked.push_back(buddy.jid);
        if (whileAsking) {
            whileAsking();
        }
        return reply;
    }
    bool TrustCertificate(const std::string&, const std::string&) override { return false; }
    XmppSession::ConnectResult WhileConnecting(
        const std::string&, const std::function<XmppSession::ConnectResult()>& attempt) override {
        return attempt();
    }

    SubscriptionReply reply;
    std::function<void()> whileAsking;
    std::vector<std::string> asked;
};

// Ann and Bob on the session's roster, as the server's roster would leave them.
void AddBuddies(Dispatcher& dispatcher) {
    RosterList& roster = dispatcher.Session().Roster();
    for (const std::string& jid : {kAnn, kBob}) {
        RosterItem buddy;
        buddy.jid = jid;
        buddy.name = jid == kAnn ? "Ann" : "Bob";
        buddy.group = "Friends";
        buddy.subscription = 3;
        roster.AddOrUpdateItem(buddy);
    }
    dispatcher.OnRosterChanged(&roster);
}

// A message as the server would hand it to the session; the next tick delivers it.
void Receive(Dispatcher& dispatcher, const std::string& from, const std::string& body) {
    MessageReading reading;
    reading.from = from;
    reading.to = "me@kennelco.example/pawpalio";
    reading.body = body;
    SessionHandlers::Apply(Linked(dispatcher.Session()), reading);
}

// Stanzas as the server would hand them to the session's handlers, the next tick after
// each batch; "<tick/>" ends a batch.
void ReceiveStanzas(Dispatcher& dispatcher, const QString& xml) {
    for (const QString& batch : xml.split("<tick/>")) {
        const StanzaXml stanzas(batch.toStdString());
        QVERIFY2(stanzas.wellFormed(), qPrintable(batch));
        for (LmMessage* stanza : stanzas.stanzas()) {
            SessionHandlers::Message(nullptr, nullptr, stanza, &Linked(dispatcher.Session()));
        }
        dispatcher.Tick();
    }
}

// The chat states the session sent, as "to state".
QStringList ChatStatesIn(const std::vector<std::string>& stanzas) {
    static const QRegularExpression state(
        "^<message [^>]*to='([^']*)'.*<(active|composing|paused|inactive|gone) "
        "xmlns='http://jabber.org/protocol/chatstates'/>");
    QStringList seen;
    for (const std::string& stanza : stanzas) {
        const auto said = state.match(QString::fromStdString(stanza));
        if (said.hasMatch()) {
            seen << said.captured(1) + " " + said.captured(2);
        }
    }
    return seen;
}

void AskToSubscribe(Dispatcher& dispatcher, const std::string& from) {
    PresenceReading reading;
    reading.from = from;
    reading.type = "subscribe";
    SessionHandlers::Apply(Linked(dispatcher.Session()), reading);
}

}  // namespace

class DispatcherTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() { home.reset(); }

    // A buddy's messages open one conversation, after the main window was asked to come
    // back; one from a buddy's resource goes to the bare JID's conversation with the full
    // JID as its sender; a stranger's leaves no trace, and the buddies after it still come.
    // A tick opens the conversations it needs before it shows their lines.
    void messagesFollowTheRoster() {
        Dispatcher dispatcher;
        AddBuddies(dispatcher);
        dispatcher.Tick();
        Seen seen(dispatcher);
        Receive(dispatcher, kBob + "/home", "one");
        Receive(dispatcher, "mallory@kennelco.example/x", "let me in");
        Receive(dispatcher, kBob + "/phone", "two");
        Receive(dispatcher, "ANN@Kennelco.example", "three");
        dispatcher.Tick();
        QCOMPARE(seen.events, (QStringList{
                                  "attention",
                                  "opened bob@kennelco.example",
                                  "attention",
                                  "opened ann@kennelco.example",
                                  "received bob@kennelco.example bob@kennelco.example/home: one",
                                  "received bob@kennelco.example bob@kennelco.example/phone: two",
                                  "received ann@kennelco.example ANN@Kennelco.example: three",
                              }));
        QVERIFY(dispatcher.FindConversation("mallory@kennelco.example") == nullptr);
        // Asked for again, an open conversation only takes the focus.
        dispatcher.OpenChatForJid(kBob);
        QCOMPARE(seen.events.last(), QStringLiteral("focused bob@kennelco.example"));
    }

    // Typed while logged out, lines wait: each is shown once as waiting, in order, however
    // many ticks pass, and closing the conversation keeps them; a line for a conversation
    // that is not open goes nowhere. (Their sending at the next login: DispatcherServerTest.)
    void typedLinesWaitWhileLoggedOut() {
        Dispatcher dispatcher;
        AddBuddies(dispatcher);
        dispatcher.Tick();
        dispatcher.OpenChatForJid(kAnn);
        dispatcher.OpenChatForJid(kBob);
        Seen seen(dispatcher);
        for (const char* line : {"one", "two"}) {
            dispatcher.EnterLine(kBob, line);
        }
        dispatcher.EnterLine(kAnn, "   ");
        dispatcher.EnterLine(kDave, "nobody listens");
        dispatcher.Tick();
        dispatcher.EnterLine(kBob, "three");
        QCOMPARE(dispatcher.CloseConversation(kBob), 0);
        QCOMPARE(dispatcher.CloseConversation(kBob), 1);
        dispatcher.Tick();
        dispatcher.Tick();
        QCOMPARE(seen.events,
                 (QStringList{"sent ann@kennelco.example    ", "sent bob@kennelco.example one",
                              "sent bob@kennelco.example two", "sent bob@kennelco.example three"}));
        for (const ChatLine& line : seen.lines) {
            QCOMPARE(line.kind, ChatLine::Kind::Sent);
            QVERIFY(line.waiting && !line.notSent);
            QVERIFY(line.shownAt != 0);
        }
        QCOMPARE(dispatcher.FindConversation(kBob)->pendingLines.size(), std::size_t(3));
        QVERIFY(dispatcher.FindConversation(kDave) == nullptr);
    }

    // Many buddies writing at once open a few conversations a tick; the others wait in the
    // order they wrote, with their lines in order, while an open conversation's lines and a
    // stranger's drop go on as before. How many wait is told as it changes.
    void aFloodOfBuddiesOpensAFewATick() {
        Dispatcher dispatcher;
        RosterList& roster = dispatcher.Session().Roster();
        std::vector<std::string> buddies;
        for (int i = 0; i < 8; ++i) {
            RosterItem buddy;
            buddy.jid = "b" + std::to_string(i) + "@kennelco.example";
            buddy.subscription = 3;
            roster.AddOrUpdateItem(buddy);
            buddies.push_back(buddy.jid);
        }
        dispatcher.OnRosterChanged(&roster);
        dispatcher.Tick();
        dispatcher.OpenChatForJid(buddies[7]);
        Seen seen(dispatcher);
        std::vector<std::size_t> waiting;
        connect(&dispatcher, &Dispatcher::ConversationsWaiting, this,
                [&](std::size_t n) { waiting.push_back(n); });
        for (int i = 0; i < 7; ++i) {
            Receive(dispatcher, buddies[i] + "/r", "first");
        }
        Receive(dispatcher, "stranger@kennelco.example/x", "hi");
        Receive(dispatcher, buddies[6] + "/r", "second");
        Receive(dispatcher, buddies[7] + "/r", "already open");
        const auto opened = [&] {
            QStringList names;
            for (const QString& event : seen.events) {
                if (event.startsWith("opened ")) {
                    names << event.mid(7, 2);
                }
            }
            return names;
        };
        dispatcher.Tick();
        QCOMPARE(opened(), (QStringList{"b0", "b1", "b2"}));
        QVERIFY(
            seen.events.contains("received b7@kennelco.example b7@kennelco.example/r: "
                                 "already open"));
        QCOMPARE(dispatcher.WaitingConversations(), std::size_t(4));
        // Written meanwhile by one who waits: behind that one's first line.
        Receive(dispatcher, buddies[3] + "/r", "second");
        dispatcher.Tick();
        QCOMPARE(opened(), (QStringList{"b0", "b1", "b2", "b3", "b4", "b5"}));
        dispatcher.Tick();
        QCOMPARE(opened(), (QStringList{"b0", "b1", "b2", "b3", "b4", "b5", "b6"}));
        QCOMPARE(waiting, (std::vector<std::size_t>{4, 1, 0}));
        QStringList lines;
        for (const ChatLine& line : seen.lines) {
            lines << QString::fromStdString(line.bareJid.substr(0, 2) + " " + line.text);
        }
        // Those that waited come first in a tick; b3's second line, once b3's window is
        // open, comes with the tick's new ones.
        QCOMPARE(lines,
                 (QStringList{"b0 first", "b1 first", "b2 first", "b7 already open", "b3 first",
                              "b4 first", "b5 first", "b3 second", "b6 first", "b6 second"}));
        QVERIFY(dispatcher.FindConversation("stranger@kennelco.example") == nullptr);
    }

    // Someone who asks to see the user is asked about before anything of theirs shows;
    // messages that come while the question is open wait for the answer, in order.
    void requestIsAnsweredFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("stillAsking");  // the request is still on the roster copy
        QTest::newRow("No") << int(IUserQuestions::SubscriptionAnswer::No)
                            << QStringList{"attention"} << false;
        QTest::newRow("Later") << int(IUserQuestions::SubscriptionAnswer::Later)
                               << QStringList{"attention", "opened dave@kennelco.example",
                                              "received dave@kennelco.example "
                                              "dave@kennelco.example/desk: first",
                                              "received dave@kennelco.example "
                                              "dave@kennelco.example/desk: second"}
                               << true;
    }
    void requestIsAnsweredFirst() {
        QFETCH(int, answer);
        QFETCH(QStringList, events);
        QFETCH(bool, stillAsking);
        Dispatcher dispatcher;
        ScriptedQuestions questions;
        questions.reply.answer = IUserQuestions::SubscriptionAnswer(answer);
        dispatcher.SetQuestions(&questions);
        AskToSubscribe(dispatcher, kDave + "/desk");
        dispatcher.Tick();
        Seen seen(dispatcher);
        QStringList duringQuestion;
        questions.whileAsking = [&] {
            Receive(dispatcher, kDave + "/desk", "second");
            dispatcher.Tick();  // as the timer would, inside the question
            duringQuestion = seen.events;
        };
        Receive(dispatcher, kDave + "/desk", "first");
        dispatcher.Tick();
        QCOMPARE(questions.asked, std::vector<std::string>{kDave});
        QCOMPARE(duringQuestion, QStringList{"attention"});
        QCOMPARE(seen.events, events);
        RosterItem item;
        QCOMPARE(dispatcher.FindItem(kDave, item) == 0, stillAsking);
        // A refused stranger's later messages are dropped without a second question.
        Receive(dispatcher, kDave + "/desk", "third");
        dispatcher.Tick();
        QCOMPARE(questions.asked.size(), std::size_t(1));
        QCOMPARE(seen.events.size(), events.size() + (stillAsking ? 1 : 0));
    }

    // Stanzas as the clients people use send them, through the session's handlers and the
    // dispatcher: what each row leaves in Bob's conversation (a line, a notice, a delivered
    // mark, his state) or that it opens nothing. "$LINE" is the id of a line the user sent
    // to Bob just before.
    void peerStanzas_data() {
        QTest::addColumn<bool>("open");  // Bob's conversation is open before the row
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("seen");
        const QString composing =
            "<message from='bob@kennelco.example/home' type='chat'><composing "
            "xmlns='http://jabber.org/protocol/chatstates'/></message>";
        const QString opened[] = {"attention", "opened bob@kennelco.example"};
        const QString typing = "state bob@kennelco.example: Bob is typing\u2026";
        const QString stopped = "state bob@kennelco.example: ";
        const QString forwarded =
            "<forwarded xmlns='urn:xmpp:forward:0'><message xmlns='jabber:client' from='%1' "
            "to='%2' type='chat' id='c1'><body>%3</body></message></forwarded>";

        // Chat states show in an open window only, and open none.
        QTest::newRow("composing, no window") << false << composing << QStringList{};
        QTest::newRow("composing, then paused")
            << true
            << composing +
                   "<tick/><message from='bob@kennelco.example/home' type='chat'><paused "
                   "xmlns='http://jabber.org/protocol/chatstates'/></message>"
            << QStringList{typing, stopped};
        QTest::newRow("composing, then gone")
            << true
            << composing +
                   "<tick/><message from='bob@kennelco.example/home' type='chat'><gone "
                   "xmlns='http://jabber.org/protocol/chatstates'/></message>"
            << QStringList{typing, stopped};
        QTest::newRow("composing, then his line without a state")
            << true
            << composing +
                   "<tick/><message from='bob@kennelco.example/home' type='chat'>"
                   "<body>sit</body></message>"
            << QStringList{typing, "received bob@kennelco.example bob@kennelco.example/home: sit",
                           stopped};
        QTest::newRow("a stranger composing")
            << true
            << "<message from='eve@kennelco.example/x'><composing "
               "xmlns='http://jabber.org/protocol/chatstates'/></message>"
            << QStringList{};
        QTest::newRow("a read marker") << false
                                       << "<message from='bob@kennelco.example/home'><displayed "
                                          "xmlns='urn:xmpp:chat-markers:0' id='x1'/></message>"
                                       << QStringList{};

        // Bodies: the plain text, wherever it stands.
        QTest::newRow("XHTML before the body")
            << false
            << "<message from='bob@kennelco.example/home' type='chat'><html "
               "xmlns='http://jabber.org/protocol/xhtml-im'><body "
               "xmlns='http://www.w3.org/1999/xhtml'><p><b>sit</b> down</p></body></html>"
               "<body>sit down</body></message>"
            << QStringList{opened[0], opened[1],
                           "received bob@kennelco.example bob@kennelco.example/home: sit down"};
        QTest::newRow("several bodies")
            << true
            << "<message from='bob@kennelco.example/home' xml:lang='en'><body "
               "xml:lang='de'>Sitz</body><body>sit</body></message>"
            << QStringList{"received bob@kennelco.example bob@kennelco.example/home: sit"};
        QTest::newRow("from offline storage, in the order they came")
            << true
            << "<message from='bob@kennelco.example/home'><body>second</body><delay "
               "xmlns='urn:xmpp:delay' stamp='2024-05-01T18:30:00Z'/></message>"
               "<message from='bob@kennelco.example/home'><body>first</body><delay "
               "xmlns='urn:xmpp:delay' stamp='2024-05-01T18:00:00Z'/></message>"
            << QStringList{
                   "received bob@kennelco.example bob@kennelco.example/home: second "
                   "[sent 2024-05-01T18:30:00Z]",
                   "received bob@kennelco.example bob@kennelco.example/home: first "
                   "[sent 2024-05-01T18:00:00Z]"};

        // Receipts mark the line; they open nothing.
        QTest::newRow("a receipt, no window")
            << false
            << "<message from='bob@kennelco.example/home'><received xmlns='urn:xmpp:receipts' "
               "id='$LINE'/></message>"
            << QStringList{"delivered bob@kennelco.example $LINE"};

        // Bounces are notices, never a line of his (nor the user's words as his).
        QTest::newRow("a bounce with the user's words echoed")
            << true
            << "<message from='bob@kennelco.example' type='error' id='$LINE'><body>Shall we go "
               "for a walk in the park today, Bob?</body><error type='cancel'>"
               "<remote-server-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>"
               "</message>"
            << QStringList{
                   "notice bob@kennelco.example: Your message could not be delivered: "
                   "the buddy's server could not be found \u2014 \"Shall we go for a "
                   "walk...\""};
        QTest::newRow("a bounce without body, with the server's words, no window")
            << false
            << "<message from='bob@kennelco.example/home' type='error' id='other'><error "
               "type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
               "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Offline storage is full</text>"
               "</error></message>"
            << QStringList{opened[0], opened[1],
                           "notice bob@kennelco.example: Your message could not be delivered: "
                           "the buddy cannot receive it now (Offline storage is full)"};
        QTest::newRow("a stranger's bounce")
            << false
            << "<message from='eve@kennelco.example' type='error'><body>hi</body><error "
               "type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
               "</error></message>"
            << QStringList{};

        // Invitations are notices in the inviter's conversation.
        QTest::newRow("a direct invitation")
            << false
            << "<message from='bob@kennelco.example/home'><x xmlns='jabber:x:conference' "
               "jid='kennel@conference.kennelco.example' reason='Walkies!'/></message>"
            << QStringList{opened[0], opened[1],
                           "notice bob@kennelco.example: Bob invites you to the group chat "
                           "kennel@conference.kennelco.example: \"Walkies!\""};
        QTest::newRow("an invitation passed on by the room, with its fallback body")
            << true
            << "<message from='kennel@conference.kennelco.example'><body>bob invites you to "
               "the room</body><x xmlns='http://jabber.org/protocol/muc#user'><invite "
               "from='bob@kennelco.example/home'/></x></message>"
            << QStringList{
                   "notice bob@kennelco.example: Bob invites you to the group chat "
                   "kennel@conference.kennelco.example"};
        QTest::newRow("a stranger's invitation")
            << false
            << "<message from='eve@kennelco.example/x'><x xmlns='jabber:x:conference' "
               "jid='trap@conference.kennelco.example'/></message>"
            << QStringList{};

        // Carbons: the user's line from another device is the user's own line.
        QTest::newRow("the user's line from another device")
            << false
            << "<message from='me@kennelco.example'><sent xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("me@kennelco.example/phone", "bob@kennelco.example", "on my way") +
                   "</sent></message>"
            << QStringList{opened[1],
                           "sent bob@kennelco.example on my way [from me@kennelco.example/phone]"};
        QTest::newRow("the user's line to a stranger from another device")
            << false
            << "<message from='me@kennelco.example'><sent xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("me@kennelco.example/phone", "eve@kennelco.example", "hi") +
                   "</sent></message>"
            << QStringList{};
        QTest::newRow("his line to another device")
            << true
            << "<message from='me@kennelco.example'><received xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("bob@kennelco.example/home", "me@kennelco.example/phone", "sit") +
                   "</received></message>"
            << QStringList{"received bob@kennelco.example bob@kennelco.example/home: sit"};
        QTest::newRow("a carbon forged by a buddy")
            << false
            << "<message from='bob@kennelco.example/home'><sent xmlns='urn:xmpp:carbons:2'>" +
                   forwarded.arg("me@kennelco.example/phone", "ann@kennelco.example", "I quit") +
                   "</sent></message>"
            << QStringList{};
    }
    void peerStanzas() {
        QFETCH(bool, open);
        QFETCH(QString, xml);
        QFETCH(QStringList, seen);
        State().ownBareJid = kMe;
        State().ownFullJid = kMe + "/pawpalio-test";
        Dispatcher dispatcher;
        Linked(dispatcher.Session()).SetOutlet([](LmMessage* stanza) { lm_message_unref(stanza); });
        AddBuddies(dispatcher);
        dispatcher.Tick();
        if (open) {
            dispatcher.OpenChatForJid(kBob);
        }
        SessionEvent sent;
        QCOMPARE(
            dispatcher.Session().SendChatMessage(
                kBob, {kMe, kBob, "Shall we go for a walk in the park today, Bob?", ""}, &sent),
            0);
        Seen shown(dispatcher);
        ReceiveStanzas(dispatcher, QString(xml).replace("$LINE", QString::fromStdString(sent.id)));
        QCOMPARE(shown.events.replaceInStrings(QString::fromStdString(sent.id), "$LINE"), seen);
        QCOMPARE(dispatcher.FindConversation("eve@kennelco.example"), nullptr);
    }

    // Invitations (as bounces and other devices' lines) from many buddies at once open
    // their conversations as messages do, a few a tick; each buddy's come in order, none
    // is lost.
    void peerEventsOpenAFewConversationsATick() {
        Dispatcher dispatcher;
        RosterList& roster = dispatcher.Session().Roster();
        const int buddies = Dispatcher::kOpenedPerTick + 2;
        QString xml;
        QStringList notices;
        for (int i = 0; i < buddies; ++i) {
            const QString jid = QString("b%1@kennelco.example").arg(i);
            RosterItem buddy;
            buddy.jid = jid.toStdString();
            buddy.group = "Friends";
            roster.AddOrUpdateItem(buddy);
            for (const char* room : {"one", "two"}) {
                xml += "<message from='" + jid + "/x'><x xmlns='jabber:x:conference' jid='" + room +
                       "@conference.kennelco.example'/></message>";
                notices << "notice " + jid + ": " + jid + " invites you to the group chat " + room +
                               "@conference.kennelco.example";
            }
        }
        dispatcher.OnRosterChanged(&roster);
        dispatcher.Tick();
        Seen seen(dispatcher);
        ReceiveStanzas(dispatcher, xml);
        QCOMPARE(seen.events.filter("opened ").size(), Dispatcher::kOpenedPerTick);
        dispatcher.Tick();
        QCOMPARE(seen.events.filter("opened ").size(), buddies);
        QCOMPARE(seen.events.filter("notice "), notices);
    }

    // The user's own chat states reach a buddy whose client takes them (Bob's sent one):
    // "composing" once typing starts, "paused" after a while without typing, "active" when
    // the box is emptied (a line says it itself); closing the window while typing says
    // "gone". Nothing goes to Ann, whose client never said it takes them.
    void ownChatStatesWhileTyping() {
        Dispatcher dispatcher;
        std::vector<std::string> stanzas;
        Linked(dispatcher.Session()).SetOutlet([&](LmMessage* stanza) {
            stanzas.push_back(StanzaText(stanza));
            lm_message_unref(stanza);
        });
        AddBuddies(dispatcher);
        dispatcher.Tick();
        dispatcher.OpenChatForJid(kAnn);
        dispatcher.OpenChatForJid(kBob);
        ReceiveStanzas(dispatcher,
                       "<message from='bob@kennelco.example/home'><active "
                       "xmlns='http://jabber.org/protocol/chatstates'/></message>");
        const auto said = [&] {
            const QStringList states = ChatStatesIn(stanzas);
            stanzas.clear();
            return states;
        };
        for (int i = 0; i < 3; ++i) {
            dispatcher.InputEdited(kBob, false);
            dispatcher.InputEdited(kAnn, false);
        }
        QCOMPARE(said(), QStringList{"bob@kennelco.example composing"});
        for (int i = 1; i < Dispatcher::kPausedAfterTicks; ++i) {
            dispatcher.Tick();
        }
        dispatcher.InputEdited(kBob, false);  // typing again: the wait starts over
        for (int i = 1; i < Dispatcher::kPausedAfterTicks; ++i) {
            dispatcher.Tick();
        }
        QCOMPARE(said(), QStringList{});
        dispatcher.Tick();
        QCOMPARE(said(), QStringList{"bob@kennelco.example paused"});
        dispatcher.InputEdited(kBob, false);
        dispatcher.InputEdited(kBob, true);
        QCOMPARE(said(),
                 (QStringList{"bob@kennelco.example composing", "bob@kennelco.example active"}));

        // A line typed says "active" itself (logged out here, it waits to go): no "paused"
        // follows it.
        dispatcher.InputEdited(kBob, false);
        dispatcher.EnterLine(kBob, "sit");
        for (int i = 0; i < 2 * Dispatcher::kPausedAfterTicks; ++i) {
            dispatcher.Tick();
        }
        QCOMPARE(said(), QStringList{"bob@kennelco.example composing"});

        dispatcher.InputEdited(kBob, false);
        dispatcher.CloseConversation(kBob);
        dispatcher.CloseConversation(kAnn);
        QCOMPARE(said(),
                 (QStringList{"bob@kennelco.example composing", "bob@kennelco.example gone"}));
    }

    // What the software version names and the resource every login asks for are kept
    // in the settings: the one off unless switched on, the other chosen once (its keeping
    // after a login: InstallationResourceTest).
    void preferencesAndResourceAreKept() {
        {
            Dispatcher dispatcher;
            dispatcher.Start();
            QVERIFY(!dispatcher.Settings().ShowOperatingSystem);
            MainWindowSettings chosen = dispatcher.Settings();
            chosen.ShowOperatingSystem = true;
            dispatcher.SavePreferences(chosen);
            dispatcher.Stop();
        }
        {
            Dispatcher dispatcher;
            dispatcher.Start();
            QVERIFY(dispatcher.Settings().ShowOperatingSystem);
            const std::string resource = dispatcher.InstallationResource();
            QVERIFY2(QRegularExpression("^pawpalio-[a-z0-9]{4}$")
                         .match(QString::fromStdString(resource))
                         .hasMatch(),
                     resource.c_str());
            QCOMPARE(dispatcher.InstallationResource(), resource);
            QVERIFY(!SettingsStore::LoadResource());  // kept once a login succeeds
            std::vector<std::string> answers;
            Linked(dispatcher.Session()).SetOutlet([&](LmMessage* stanza) {
                answers.push_back(StanzaText(stanza));
                lm_message_unref(stanza);
            });
            IqReading version;
            version.from = kBob + "/home";
            version.type = "get";
            version.id = "v1";
            version.payload = "query";
            version.payloadNamespace = "jabber:iq:version";
            SessionHandlers::Apply(Linked(dispatcher.Session()), version);
            QCOMPARE(answers.size(), std::size_t(1));
            QVERIFY2(QString::fromStdString(answers[0]).contains("<os>"), answers[0].c_str());
            dispatcher.Stop();
        }
        // What the settings keep is used; a value no login could ask for is not.
        SettingsStore::StoreResource("laptop");
        QCOMPARE(Dispatcher().InstallationResource(), std::string("laptop"));
        SettingsStore::StoreResource("pawpalio-\nab");
        QVERIFY(Dispatcher().InstallationResource().find('\n') == std::string::npos);
    }

    // Lines that come while the packages are read show at once; their triggers are looked up
    // once the packages (with their numbers from the catalogue) are there, in the order the
    // lines came. Enact Emoticons switched off meanwhile holds for them too, and so does the
    // end of the program (Stop).
    void triggersWaitForThePackagesInOrder_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QList<QByteArray>>("played");
        QTest::newRow("in order") << ""
                                  << QList<QByteArray>{"SET:__cmrcode_emoticonToPlay:00",
                                                       "SET:__cmrcode_emoticonToPlay:00",
                                                       "SET:__cmrcode_emoticonToPlay:03"};
        QTest::newRow("Enact Emoticons switched off") << "enact off" << QList<QByteArray>{};
        QTest::newRow("stopped") << "stop" << QList<QByteArray>{};
    }
    void triggersWaitForThePackagesInOrder() {
        QFETCH(QString, meanwhile);
        QFETCH(QList<QByteArray>, played);
        const PackageFolder folder({{"bark.zip", "*bark*", 26500}, {"wag.zip", "*wag*", 26503}});
        TcpRobotPeer robot;
        const auto dispatcher = folder.Make<Dispatcher>(robot.port());
        dispatcher->ApplyAiboSettings(AiboModel::Ers7, LinkChannel::WiFi, "127.0.0.1");
        QCOMPARE(robot.lineTexts().size(), 2);  // started and watched
        AddBuddies(*dispatcher);
        dispatcher->Tick();
        QVERIFY(dispatcher->EmoticonScan().Reading());
        Seen seen(*dispatcher);
        for (const char* line : {"*bark*", "walk", "*wag* and *bark*", "*wag*"}) {
            Receive(*dispatcher, kBob, line);
        }
        dispatcher->Tick();
        QCOMPARE(seen.lines.size(), std::size_t(4));
        QCOMPARE(robot.lineTexts().size(), 2);
        if (meanwhile == "enact off") {
            dispatcher->SetEnactEmoticons(false);
        } else if (meanwhile == "stop") {
            dispatcher->Stop();
        }
        // Each play waits for the robot's answer: once the list is in, all have been played.
        QTRY_VERIFY(!dispatcher->EmoticonScan().Reading());
        QCOMPARE(robot.lineTexts().mid(2), played);
    }

    // Packages that go or break while they are read are left out, as a package that cannot
    // be read always is: nothing is told, and what is listed is whole and in name order.
    void packagesBrokenWhileReadAreLeftOut_data() {
        QTest::addColumn<bool>("folderRemoved");
        QTest::newRow("the folder removed") << true;
        QTest::newRow("every other package overwritten") << false;
    }
    void packagesBrokenWhileReadAreLeftOut() {
        QFETCH(bool, folderRemoved);
        std::vector<PackageFolder::Package> packages;
        for (int i = 0; i < 300; ++i) {
            const std::string stem = QString("p%1").arg(i, 3, 10, QChar('0')).toStdString();
            packages.push_back({stem + ".zip", "*" + stem + "*"});
        }
        const PackageFolder folder(packages);
        const auto dispatcher = folder.Make<Dispatcher>();
        QSignalSpy notices(dispatcher.get(), &Dispatcher::Notice);
        dispatcher->LoadPackages();
        if (folderRemoved) {
            QVERIFY(QDir(folder.Emoticons()).removeRecursively());
        } else {
            for (std::size_t i = 0; i < packages.size(); i += 2) {
                QFile file(QString::fromStdString(folder.Path(packages[i].name)));
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("PK\x03\x04 broken");
            }
        }
        QTRY_VERIFY(!dispatcher->EmoticonScan().Reading());
        const std::vector<EmoticonPackage>& listed = dispatcher->Emoticons().packages;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const std::string stem = listed[i].fileName.substr(0, 4);
            QCOMPARE(listed[i].trigger, "*" + stem + "*");
            QVERIFY(i == 0 || listed[i - 1].fileName < listed[i].fileName);
        }
        if (!folderRemoved) {
            QVERIFY(listed.size() >= packages.size() / 2);
        }
        dispatcher->Tick();
        QCOMPARE(notices.count(), 0);
    }

    // Every line shown is kept in the history first, and knows its place there; what goes
    // wrong with the history is told by the next tick, not from inside a call, and the
    // chat goes on.
    void linesShownAreKeptAndProblemsTold() {
        const std::string folder = HistoryFiles::DefaultFolder();
        QVERIFY(HistoryFiles::MakeFolder(folder));
        QFile stranger(QString::fromStdString(HistoryFiles::DatabaseFor(folder, kMe)));
        QVERIFY(stranger.open(QIODevice::WriteOnly) && stranger.write("no database at all") > 0);
        stranger.close();
        Dispatcher dispatcher;
        AddBuddies(dispatcher);
        dispatcher.Tick();
        std::vector<std::string> notices;
        connect(&dispatcher, &Dispatcher::Notice, this,
                [&](const std::string& text, Prompts::Icon) { notices.push_back(text); });
        Seen seen(dispatcher);
        QVERIFY(dispatcher.History().Open(kMe));
        QVERIFY(notices.empty());

        Receive(dispatcher, kBob + "/home", "one");
        Receive(dispatcher, kBob + "/home", "one");
        dispatcher.Tick();
        QCOMPARE(notices.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(notices[0]).contains("was set aside"), notices[0].c_str());
        // A line typed while logged out is kept once it goes, not while it waits.
        dispatcher.EnterLine(kBob, "two");
        dispatcher.Tick();
        QCOMPARE(seen.lines.size(), std::size_t(3));
        QVERIFY(seen.lines[0].historyId != 0 && seen.lines[1].historyId != 0);
        QVERIFY(seen.lines[0].historyId != seen.lines[1].historyId);  // the same text twice
        QVERIFY(seen.lines[2].waiting);
        QCOMPARE(seen.lines[2].historyId, 0);
        QStringList kept;
        dispatcher.History().ForEachLine(kBob, [&](const ChatLine& line) {
            kept << QString::fromStdString(line.text) +
                        (line.kind == ChatLine::Kind::Sent ? " sent" : " received");
            return true;
        });
        QCOMPARE(kept, (QStringList{"one received", "one received"}));
        dispatcher.Tick();
        QCOMPARE(notices.size(), std::size_t(1));
    }

    // What the session says besides lines is kept too: a line the user wrote on another
    // device shows as sent and goes into the history, and a receipt marks the line it
    // names delivered.
    void otherDevicesAndReceiptsReachTheHistory() {
        Dispatcher dispatcher;
        AddBuddies(dispatcher);
        Linked(dispatcher.Session()).SetOutlet([](LmMessage* stanza) { lm_message_unref(stanza); });
        State().ownBareJid = kMe;
        QVERIFY(dispatcher.History().Open(kMe));
        dispatcher.Tick();
        dispatcher.OpenChatForJid(kBob);
        Seen seen(dispatcher);
        // A line that went earlier, with the id the session gave it.
        SessionEvent went;
        QCOMPARE(dispatcher.Session().SendChatMessage(kBob, {kMe, kBob, "typed here", ""}, &went),
                 0);
        const std::string id = went.id;
        HistoryLine typed;
        typed.buddy = kBob;
        typed.outgoing = true;
        typed.body = "typed here";
        typed.stanzaId = id;
        typed.sentMs = typed.arrivedMs = 1;
        QCOMPARE(dispatcher.History().Store().Add(typed), HistoryStore::Added::New);

        MessageReading carbon;
        carbon.from = kMe;
        carbon.carbon = MessageReading::Carbon::Sent;
        auto copied = std::make_shared<MessageReading>();
        copied->from = kMe + "/phone";
        copied->to = kBob;
        copied->id = "p1";
        copied->body = "typed on the phone";
        carbon.forwarded = copied;
        SessionHandlers::Apply(Linked(dispatcher.Session()), carbon);
        MessageReading receipt;
        receipt.from = kBob + "/home";
        receipt.receiptFor = id;
        SessionHandlers::Apply(Linked(dispatcher.Session()), receipt);
        dispatcher.Tick();
        QCOMPARE(seen.events.last(),
                 QStringLiteral("sent bob@kennelco.example typed on the phone [from "
                                "me@kennelco.example/phone]"));
        QStringList kept;
        dispatcher.History().Store().ForEachLine(kBob, [&](const HistoryLine& line) {
            kept << QString::fromStdString((line.outgoing ? "sent " : "received ") + line.body +
                                           " " + line.stanzaId) +
                        (line.delivered ? " delivered" : "");
            return true;
        });
        QCOMPARE(kept, (QStringList{QString::fromStdString("sent typed here " + id + " delivered"),
                                    "sent typed on the phone p1"}));
        State().ownBareJid.clear();
    }
};

QTEST_GUILESS_MAIN(DispatcherTest)
#include "DispatcherTest.moc"
