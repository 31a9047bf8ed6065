// Profanity, a client from Debian that nobody here wrote, chatting with the session
// through Prosody: its chat states add no lines, its /software and /ping of the session
// are answered, lines go both ways, and its line with a trigger reaches the robot.

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include "BuildSettings.h"
#include "app/Dispatcher.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/ProfanityClient.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/SessionWaits.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

// Chosen here rather than left to the server, so the tests know the full JID that /software and
// /ping have to name.
const char* const kResource = "pawpalio-t3st";

}  // namespace

// The tests share one session and one client, and Qt Test runs them in the order they are
// declared. buddiesBothWays makes the subscription the next two build on, and the last one
// disconnects the session, so a new test that uses it belongs before that one.
class ProfanityTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Declared before the session and carol, so it is destroyed after them.
    ProsodyServer prosody;
    CJabberSession session;
    // A pointer, since the client can only be made once the server runs and carol's account
    // exists.
    std::unique_ptr<ProfanityClient> carol;
    std::string alice;  // the session's full JID

    // Null while carol is not in the roster. The test is on index and not on *index, because
    // position 0 is a valid entry. Callers look her up anew at each poll rather than keep the
    // pointer while the roster changes. Needs carol to have been made.
    const RosterItem* Carol() {
        const auto index = session.Roster().FindItem(carol->jid());
        return index ? &session.Roster()[*index] : nullptr;
    }

  private slots:
    void initTestCase() {
        QVERIFY2(prosody.start(), qPrintable(prosody.error()));
        QVERIFY(prosody.addUser("alice", "secret"));
        QVERIFY(prosody.addUser("carol", "secret"));
        prosody.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
        QCOMPARE(session.Connect(prosody.host(), prosody.port(), "alice", "secret", kResource),
                 XmppSession::ConnectResult::Ok);
        // Until it sends presence, a login does not count as available to the server and gets
        // neither the buddies' presence nor their subscription requests.
        QCOMPARE(session.SendPresence(PresenceAvailable, ""), 0);
        alice = prosody.jid("alice") + "/" + kResource;
        carol = std::make_unique<ProfanityClient>(prosody, "carol", "secret");
        QVERIFY2(carol->login(), qPrintable(carol->screen().join('\n')));
    }

    void buddiesBothWays() {
        QCOMPARE(session.SetRosterItem(carol->jid(), "Carol", "Friends", true), 0);
        // The request must have arrived before "/sub allow" can answer it. The pattern takes both
        // spellings of the word.
        QVERIFY2(carol->waitForScreen(QRegularExpression("authori[sz]ation request")),
                 qPrintable(carol->screen().join('\n')));
        carol->type("/sub allow " + prosody.jid("alice"));
        // Asks for the other direction. Nothing in the test accepts this for alice: the session
        // has to do so itself before the subscription can become 3.
        carol->type("/sub request " + prosody.jid("alice"));
        QVERIFY(QTest::qWaitFor(
            [&] { return Carol() != nullptr && Carol()->subscription == 3 && Carol()->IsOnline(); },
            15000));
    }

    // Profanity asks only a contact whose client it knows (its capabilities) for these.
    void softwareAndPingAnswered() {
        carol->type("/software " + alice);
        QVERIFY2(carol->waitForScreen(QRegularExpression("Name\\s*: Pawpalio$")),
                 qPrintable(carol->screen().join('\n')));
        // Escaped because the dots of a version would otherwise match any character, and closed
        // with $ so that a longer version does not pass.
        QVERIFY2(carol->waitForScreen(QRegularExpression(
                     "Version\\s*: " + QRegularExpression::escape(PAWPALIO_VERSION) + "$")),
                 qPrintable(carol->screen().join('\n')));
        carol->type("/ping " + alice);
        QVERIFY2(
            carol->waitForScreen(QRegularExpression(
                "Ping response from " + QRegularExpression::escape(QString::fromStdString(alice)))),
            qPrintable(carol->screen().join('\n')));
    }

    void chatStatesAddNoLines() {
        carol->type("/msg " + prosody.jid("alice"));
        // Typed without Enter, so the text stays in the input line and Profanity reports only that
        // carol is composing. The "\r" below sends it.
        carol->keys("sit");
        const auto isComposing = [](const ChatStateEvent& e) {
            return e.state == ChatState::Composing;
        };
        QVERIFY2(NextPeerEvent<ChatStateEvent>(session, isComposing, 15000),
                 qPrintable(carol->screen().join('\n')));
        carol->keys("\r");
        const auto line = NextLine(session, 15000);
        QVERIFY(line);
        QCOMPARE(line->body, std::string("sit"));
        // The sender is a full JID, so it is cut at the first slash: "carol@host/x" gives
        // "carol@host".
        QCOMPARE(line->from.substr(0, line->from.find('/')), carol->jid());

        QCOMPARE(session.SendChatMessage(carol->jid(), {"", "", "good dog", "good dog"}), 0);
        QVERIFY2(carol->waitForScreen(QRegularExpression("good dog")),
                 qPrintable(carol->screen().join('\n')));
        carol->type("/close");
        const auto isGone = [](const ChatStateEvent& e) { return e.state == ChatState::Gone; };
        QVERIFY(NextPeerEvent<ChatStateEvent>(session, isGone, 15000));
        SessionEvent none;
        // A result of 1 means the queue is empty: "sit" was the only line, and neither the
        // composing nor the gone state added one.
        QCOMPARE(session.PopEvent(none), 1);
    }

    // The whole road with the program's dispatcher (its own session, so last): Profanity's
    // line holding a trigger becomes the robot's command.
    void triggerLineEnactsOnTheRobot() {
        session.Disconnect();
        const PackageFolder folder({{"wag.zip", "*wag*", 26503}});
        QVERIFY(folder.Written());
        TcpRobotPeer robot;
        const auto made = folder.Make<Dispatcher>(robot.port());
        Dispatcher& dispatcher = *made;
        std::vector<ChatLine> lines;
        connect(&dispatcher, &Dispatcher::LineAdded, this,
                [&](const ChatLine& line) { lines.push_back(line); });
        // Nothing else here calls Tick(), so the test does it in the program's place before each
        // look at the condition. A plain wait would run Qt's events but not the dispatcher's own
        // work.
        const auto tickUntil = [&](const std::function<bool()>& done) {
            return QTest::qWaitFor(
                [&] {
                    dispatcher.Tick();
                    return done();
                },
                15000);
        };
        // A new account, so that its subscription with carol starts from nothing, whatever the
        // earlier tests did with alice's.
        QVERIFY(prosody.addUser("dora", "secret"));
        ServerHistory history;
        QCOMPARE(
            dispatcher.LogIn(
                {prosody.host() + ":" + std::to_string(prosody.port()), "dora", "secret"}, history),
            XmppSession::ConnectResult::Ok);
        const std::string dora = prosody.jid("dora");
        QCOMPARE(dispatcher.Session().SetRosterItem(carol->jid(), "Carol", "Friends", true), 0);
        // Names dora in the pattern, because alice's earlier request may still be on the screen
        // and would match without her.
        QVERIFY2(carol->waitForScreen(
                     QRegularExpression("authori[sz]ation request from " +
                                        QRegularExpression::escape(QString::fromStdString(dora)))),
                 qPrintable(carol->screen().join('\n')));
        carol->type("/sub allow " + dora);
        carol->type("/sub request " + dora);
        QVERIFY(tickUntil([&] {
            RosterItem item;
            // This FindItem returns 0 when it finds the buddy and fills in item, unlike the
            // roster's, which gives an index.
            return dispatcher.FindItem(carol->jid(), item) == 0 && item.subscription == 3 &&
                   item.IsOnline();
        }));
        // The robot peer listens on this machine, at the port the dispatcher was made with. This
        // comes before the trigger line, so the command has somewhere to go.
        dispatcher.ApplyAiboSettings(AiboModel::Ers7, LinkChannel::WiFi, "127.0.0.1");

        carol->type("/msg " + dora + " let's *wag* now");
        QVERIFY(tickUntil([&] { return !lines.empty(); }));
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(lines[0].bareJid, carol->jid());
        // The line is shown as typed: enacting the trigger does not take it out of the text.
        QCOMPARE(lines[0].text, std::string("let's *wag* now"));
        // Enacted once the packages are read (long since, here).
        QTRY_VERIFY(robot.lineTexts().contains("SET:__cmrcode_emoticonToPlay:03"));
        dispatcher.Logout();
    }

    // Also runs when initTestCase failed, so carol may still be null here, which reset() allows.
    // The client goes before the server it is logged in to, which stops only when the members are
    // destroyed.
    void cleanupTestCase() {
        carol.reset();
        session.Disconnect();
    }
};

QTEST_GUILESS_MAIN(ProfanityTest)
#include "ProfanityTest.moc"
