// The dispatcher on its own, without a window or a server: the roster and the messages are
// handed to its session as the stanza handlers would, and what it tells the views is read
// from its signals. (Over a real server and robot: DispatcherServerTest.)
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/Dispatcher.h"
#include "history/HistoryFiles.h"
#include "platform/Registry.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/ZipBuilder.h"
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

// A data folder of its own with an emoticon folder of packages (name and trigger), for a
// dispatcher made inside it.
class PackageFolder {
  public:
    explicit PackageFolder(const std::vector<std::pair<std::string, std::string>>& packages) {
        QDir(data_.path()).mkdir("emoticon");
        for (const auto& [name, trigger] : packages) {
            ZipBuilder().file("trigger.txt", trigger).write(Path(name));
        }
    }
    std::string Path(const std::string& name) const {
        return data_.filePath(QString::fromStdString("emoticon/" + name)).toStdString();
    }
    QString Emoticons() const { return data_.filePath("emoticon"); }
    // The dispatcher reads the emoticon folder of the current folder when it is made.
    std::unique_ptr<Dispatcher> MakeDispatcher(std::optional<int> aiboPort = std::nullopt) {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(data_.path());
        auto dispatcher = std::make_unique<Dispatcher>(aiboPort);
        QDir::setCurrent(previous);
        return dispatcher;
    }

  private:
    QTemporaryDir data_;
};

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
        PackageFolder folder({{"bark.zip", "*bark*"}, {"wag.zip", "*wag*"}});
        {
            CRegistry catalogue;
            catalogue.WriteInt("Emoticon", "bark.zip.mcid", 26500);
            catalogue.WriteInt("Emoticon", "wag.zip.mcid", 26503);
        }
        TcpRobotPeer robot;
        const auto dispatcher = folder.MakeDispatcher(robot.port());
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
        std::vector<std::pair<std::string, std::string>> packages;
        for (int i = 0; i < 300; ++i) {
            const std::string stem = QString("p%1").arg(i, 3, 10, QChar('0')).toStdString();
            packages.emplace_back(stem + ".zip", "*" + stem + "*");
        }
        PackageFolder folder(packages);
        const auto dispatcher = folder.MakeDispatcher();
        QSignalSpy notices(dispatcher.get(), &Dispatcher::Notice);
        dispatcher->LoadPackages();
        if (folderRemoved) {
            QVERIFY(QDir(folder.Emoticons()).removeRecursively());
        } else {
            for (std::size_t i = 0; i < packages.size(); i += 2) {
                QFile file(QString::fromStdString(folder.Path(packages[i].first)));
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
                [&](const std::string& text, CPrompts::Icon) { notices.push_back(text); });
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
        dispatcher.Session().SetOutlet([](LmMessage* stanza) { lm_message_unref(stanza); });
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
