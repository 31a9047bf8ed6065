// Profanity, a client from Debian that nobody here wrote, chatting with the session
// through Prosody: its chat states add no lines, its /software and /ping of the session
// are answered, lines go both ways.
//
// Still to come with the dispatcher that runs without the main window: a Profanity line
// holding an emoticon's trigger enacted on a robot peer. It goes here as one more test
// function: the dispatcher given this session, a TcpRobotPeer as its Wi-Fi link and an
// emoticon store with an installed package; Profanity types the trigger into its chat
// window; the robot peer receives "SET:__cmrcode_emoticonToPlay:NN".

#include <QRegularExpression>
#include <QTest>

#include <variant>

#include "BuildSettings.h"
#include "tests/support/ProfanityClient.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

const char* const kResource = "pawpalio-t3st";

}  // namespace

class ProfanityTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    ProsodyServer prosody;
    CJabberSession session;
    std::unique_ptr<ProfanityClient> carol;
    std::string alice;  // the session's full JID

    template <typename Event>
    std::optional<Event> Next(const std::function<bool(const Event&)>& match,
                              int timeoutMs = 15000) {
        std::optional<Event> found;
        const bool arrived = QTest::qWaitFor(
            [&] {
                PeerEvent event;
                while (!found && session.PopPeerEvent(event) == 0) {
                    if (const Event* e = std::get_if<Event>(&event); e && match(*e)) {
                        found = *e;
                    }
                }
                return found.has_value();
            },
            timeoutMs);
        return arrived ? found : std::nullopt;
    }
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
        QCOMPARE(session.Connect(prosody.host(), prosody.port(), "alice", "secret", kResource), 0);
        QCOMPARE(session.SendPresence(PresenceAvailable, ""), 0);
        alice = prosody.jid("alice") + "/" + kResource;
        carol = std::make_unique<ProfanityClient>(prosody, "carol", "secret");
        QVERIFY2(carol->login(), qPrintable(carol->screen().join('\n')));
    }

    void buddiesBothWays() {
        QCOMPARE(session.SetRosterItem(carol->jid(), "Carol", "Friends", true), 0);
        QVERIFY2(carol->waitForScreen(QRegularExpression("authori[sz]ation request")),
                 qPrintable(carol->screen().join('\n')));
        carol->type("/sub allow " + prosody.jid("alice"));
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
        carol->keys("sit");
        QVERIFY2(Next<ChatStateEvent>(
                     [](const ChatStateEvent& e) { return e.state == ChatState::Composing; }),
                 qPrintable(carol->screen().join('\n')));
        carol->keys("\r");
        SessionEvent line;
        QVERIFY(QTest::qWaitFor([&] { return session.PopEvent(line) == 0; }, 15000));
        QCOMPARE(line.body, std::string("sit"));
        QCOMPARE(line.from.substr(0, line.from.find('/')), carol->jid());

        QCOMPARE(session.SendChatMessage(carol->jid(), {"", "", "good dog", "good dog"}), 0);
        QVERIFY2(carol->waitForScreen(QRegularExpression("good dog")),
                 qPrintable(carol->screen().join('\n')));
        carol->type("/close");
        QVERIFY(Next<ChatStateEvent>(
            [](const ChatStateEvent& e) { return e.state == ChatState::Gone; }));
        QCOMPARE(session.PopEvent(line), 1);
    }

    void cleanupTestCase() {
        carol.reset();
        session.Disconnect();
    }
};

QTEST_GUILESS_MAIN(ProfanityTest)
#include "ProfanityTest.moc"
