// The dispatcher on its own, without a window or a server: the roster and the messages are
// handed to its session as the stanza handlers would, and what it tells the views is read
// from its signals. (Over a real server and robot: DispatcherServerTest.)
#include <QFile>
#include <QTest>

#include "app/Dispatcher.h"
#include "history/HistoryFiles.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"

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
                             const bool received = line.kind == ChatLine::Kind::Received;
                             Add((received ? "received " : "sent ") + line.bareJid + " " +
                                 (received ? line.from + ": " : std::string()) + line.text +
                                 (line.notSent ? " (not sent)" : ""));
                         });
    }

    QStringList events;
    std::vector<ChatLine> lines;

  private:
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
    int WhileConnecting(const std::string&, const std::function<int()>& attempt) override {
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
    SessionHandlers::Apply(dispatcher.Session(), reading);
}

void AskToSubscribe(Dispatcher& dispatcher, const std::string& from) {
    PresenceReading reading;
    reading.from = from;
    reading.type = "subscribe";
    SessionHandlers::Apply(dispatcher.Session(), reading);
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

    // Lines typed for a conversation leave one a tick, in order, each shown once it went (or
    // failed to: logged out here). Closing the conversation drops what still waits; a line
    // for a conversation that is not open goes nowhere.
    void typedLinesLeaveOnePerTick() {
        Dispatcher dispatcher;
        AddBuddies(dispatcher);
        dispatcher.Tick();
        dispatcher.OpenChatForJid(kAnn);
        dispatcher.OpenChatForJid(kBob);
        Seen seen(dispatcher);
        for (const char* line : {"one", "two", "three"}) {
            dispatcher.EnterLine(kBob, line);
        }
        dispatcher.EnterLine(kAnn, "   ");
        dispatcher.EnterLine(kDave, "nobody listens");
        dispatcher.Tick();
        QCOMPARE(seen.events, (QStringList{"sent ann@kennelco.example     (not sent)",
                                           "sent bob@kennelco.example one (not sent)"}));
        dispatcher.Tick();
        QCOMPARE(seen.events.size(), 3);
        QCOMPARE(seen.events.last(), QStringLiteral("sent bob@kennelco.example two (not sent)"));
        QCOMPARE(seen.lines.back().kind, ChatLine::Kind::Sent);
        QVERIFY(seen.lines.back().shownAt != 0);

        QCOMPARE(dispatcher.CloseConversation(kBob), 0);
        QCOMPARE(dispatcher.CloseConversation(kBob), 1);
        dispatcher.OpenChatForJid(kBob);
        dispatcher.Tick();
        QCOMPARE(seen.events.size(), 4);  // only the opening: "three" went with the close
        QCOMPARE(dispatcher.FindConversation(kBob)->pendingLines.size(), std::size_t(0));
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
                [&](const std::string& text, CPrompts::Icon) { notices.push_back(text); });
        Seen seen(dispatcher);
        QVERIFY(dispatcher.History().Open(kMe));
        QVERIFY(notices.empty());

        Receive(dispatcher, kBob + "/home", "one");
        Receive(dispatcher, kBob + "/home", "one");
        dispatcher.Tick();
        QCOMPARE(notices.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(notices[0]).contains("was set aside"), notices[0].c_str());
        dispatcher.EnterLine(kBob, "two");
        dispatcher.Tick();
        QCOMPARE(seen.lines.size(), std::size_t(3));
        for (const ChatLine& line : seen.lines) {
            QVERIFY(line.historyId != 0);
        }
        QVERIFY(seen.lines[0].historyId != seen.lines[1].historyId);  // the same text twice
        QStringList kept;
        dispatcher.History().ForEachLine(kBob, [&](const ChatLine& line) {
            kept << QString::fromStdString(line.text) +
                        (line.kind == ChatLine::Kind::Sent ? " sent" : " received");
            return true;
        });
        QCOMPARE(kept, (QStringList{"one received", "one received", "two sent"}));
        dispatcher.Tick();
        QCOMPARE(notices.size(), std::size_t(1));
    }

    // What the session says besides lines is kept too: a line the user wrote on another
    // device shows as sent and goes into the history, and a receipt marks the line it
    // names delivered.
    void otherDevicesAndReceiptsReachTheHistory() {
        Dispatcher dispatcher;
        AddBuddies(dispatcher);
        dispatcher.Session().SetOutlet([](LmMessage* stanza) { lm_message_unref(stanza); });
        State().ownBareJid = kMe;
        QVERIFY(dispatcher.History().Open(kMe));
        dispatcher.Tick();
        dispatcher.OpenChatForJid(kBob);
        Seen seen(dispatcher);
        dispatcher.EnterLine(kBob, "typed here");
        dispatcher.Tick();
        QCOMPARE(seen.lines.size(), std::size_t(1));
        const std::string id = seen.lines[0].stanzaId;
        QVERIFY(!id.empty());

        MessageReading carbon;
        carbon.from = kMe;
        carbon.carbon = MessageReading::Carbon::Sent;
        auto copied = std::make_shared<MessageReading>();
        copied->from = kMe + "/phone";
        copied->to = kBob;
        copied->id = "p1";
        copied->body = "typed on the phone";
        carbon.forwarded = copied;
        SessionHandlers::Apply(dispatcher.Session(), carbon);
        MessageReading receipt;
        receipt.from = kBob + "/home";
        receipt.receiptFor = id;
        SessionHandlers::Apply(dispatcher.Session(), receipt);
        dispatcher.Tick();
        QCOMPARE(seen.events.last(),
                 QStringLiteral("sent bob@kennelco.example typed on the phone"));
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
