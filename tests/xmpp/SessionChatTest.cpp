/*
 * Sends chat lines both ways between a logged-in session and a second client, bob, over a test
 * server, and checks the numbered, stamped action element that goes with them. For outgoing lines,
 * the XML that bob received is taken apart and its stamp compared with one computed here. For
 * incoming lines, bob adds right and wrong elements, and the events popped from the session show
 * which actions were accepted. The tests share one login and one running message number, so their
 * order matters.
 */
#include <QTest>
#include <QXmlStreamReader>

#include "BuildSettings.h"
#include "tests/support/LoggedInSession.h"
#include "tests/support/SessionWaits.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

namespace {

// Global because the roster callback is a plain function pointer and cannot carry a counter of its
// own.
int g_callbacks = 0;

int CountCallbacks(RosterList*) {
    ++g_callbacks;
    return 0;
}

// The present flag tells a missing element from an empty one: a message sent with an empty action
// still has the element, with a number and a stamp.
struct ActionElement {
    bool present = false;
    QString xmlns, stamp, id, text;
};

// The "action" child of a message as the buddy received it.
ActionElement ActionOf(const QString& xml) {
    // Takes the first element with this local name at any depth and leaves its namespace to the
    // caller to check. XML that cannot be parsed also ends the loop, because atEnd() turns true on
    // an error; if that comes before an action element, present stays false.
    QXmlStreamReader reader(xml);
    ActionElement action;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"action") {
            action.present = true;
            action.xmlns = reader.namespaceUri().toString();
            action.stamp = reader.attributes().value("stamp").toString();
            action.id = reader.attributes().value("id").toString();
            action.text = reader.readElementText();
            break;
        }
    }
    return action;
}

// Uses the program's own cipher class, so a match proves that the right key, number and text went
// into the stamp, not that the cipher itself is correct.
QString Stamp(const std::string& key, std::uint32_t number, const std::string& text) {
    return QString::fromStdString(
        CStampCipher::StampText(CStampCipher(key).MakeStamp(number, text)));
}

}  // namespace

class SessionChatTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Owns the server, the session and bob. It is declared before the reference that is taken from
    // it, and the two pointers below are borrowed and stay null until initTestCase has started it.
    LoggedInSession world{MakeTestServer(), {"alice", "bob"}};
    XmppTestServer& xmpp = world.server();
    CJabberSession* session = nullptr;
    SlixmppBuddy* bob = nullptr;

    // The body is what picks out a message, so lines that a test must tell apart need different
    // bodies.
    std::optional<BuddyStanza> BobGetsMessage(const QString& body) {
        return bob->waitFor(
            [&](const BuddyStanza& s) { return s.kind == "message" && s.body == body; });
    }

  private slots:
    void initTestCase() {
        QVERIFY2(world.start(), qPrintable(world.error()));
        session = &world.session();
        session->SetRosterCallback(&CountCallbacks);
        bob = &world.buddy("bob");
    }

    // Runs first: the numbers start at 0 with the program.
    void sentMessagesCarryStampedNumberedActions() {
        const std::string to = bob->jid();
        QCOMPARE(session->SendChatMessage(to, {"", "", "sit", "sit"}), 0);
        session->Disconnect();
        // Refused with 2 while disconnected, but the line still uses up number 1.
        QCOMPARE(session->SendChatMessage(to, {"", "", "lost", "lost"}), 2);
        QCOMPARE(session->Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        QCOMPARE(session->SendPresence(PresenceAvailable, ""), 0);
        QCOMPARE(session->SendChatMessage(to, {"", "", "paw", "wag"}), 0);
        QCOMPARE(session->SendChatMessage(to, {"", "", "", ""}), 0);

        // Four calls were numbered 0 to 3: "sit" is 0, the refused "lost" is 1, "paw" is 2 and the
        // empty line is 3. The gap at 1 shows that a failed send does not give its number back,
        // and that a new login does not restart the count.
        const struct {
            QString body, action, id;
        } expected[] = {{"sit", "sit", "0"}, {"paw", "wag", "2"}, {"", "", "3"}};
        for (const auto& e : expected) {
            const auto message = BobGetsMessage(e.body);
            QVERIFY2(message, qPrintable(e.body));
            QCOMPARE(message->type, QString("chat"));
            const ActionElement action = ActionOf(message->xml);
            QVERIFY2(action.present, qPrintable(message->xml));
            QCOMPARE(action.xmlns, QString(ACTION_NAMESPACE));
            QCOMPARE(action.id, e.id);
            QCOMPARE(action.text, e.action);
            QCOMPARE(action.stamp, Stamp(BUILTIN_STAMP_KEY, e.id.toUInt(), e.action.toStdString()));
        }
        // Messages keep their order: had "lost" gone out, it would be here by now.
        for (const BuddyStanza& s : bob->received()) {
            QVERIFY(s.body != QString("lost"));
        }
    }

    void controlCharactersDoNotBreakTheStream() {
        // XML 1.0 does not allow the characters 0x01 and 0x1b, even escaped, and a server may end
        // the stream over them. They are dropped, so "roll" is what arrives; a tab is allowed and
        // stays.
        QCOMPARE(session->SendChatMessage(bob->jid(), {"", "", "ro\x01ll\x1b", "ro\x01ll\x1b"}), 0);
        QCOMPARE(session->SendChatMessage(bob->jid(), {"", "", "tab\there", "tab\there"}), 0);
        const auto message = BobGetsMessage("roll");
        QVERIFY(message);
        const ActionElement action = ActionOf(message->xml);
        QCOMPARE(action.text, QString("roll"));
        // The stamp has to be made over the cleaned text. Made over the raw one, it would not fit
        // the "roll" that the receiver sees. The number is read from the element, as the count
        // runs on from the test before.
        QCOMPARE(action.stamp, Stamp(BUILTIN_STAMP_KEY, action.id.toUInt(), "roll"));
        QVERIFY(BobGetsMessage("tab\there"));
        QVERIFY(session->IsConnected());
    }

    void receivedActionsNeedTheirStamp_data() {
        QTest::addColumn<QString>("extra");  // the action element the buddy adds
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("action");  // what the event carries

        const std::string key = BUILTIN_STAMP_KEY;
        const QString ns = ACTION_NAMESPACE;
        // A null string leaves its attribute out altogether, which is what {} passes in the rows
        // below.
        const auto element = [&](const QString& stamp, const QString& id) {
            return QString("<action xmlns='%1'%2%3>dance</action>")
                .arg(ns, stamp.isNull() ? "" : " stamp='" + stamp + "'",
                     id.isNull() ? "" : " id='" + id + "'");
        };
        const QString right = Stamp(key, 41, "dance");
        // Guards the "letter case" row: a stamp without capitals would be unchanged by toLower(),
        // and that row would then send the right stamp.
        QVERIFY(right != right.toLower());
        QTest::newRow("right stamp") << element(right, "41") << "chat"
                                     << "dance";
        // The number is unsigned with 32 bits but may be written as a signed id: -1 and 0xFFFFFFFF
        // are the same bits.
        QTest::newRow("negative id") << element(Stamp(key, 0xFFFFFFFFu, "dance"), "-1") << "chat"
                                     << "dance";
        QTest::newRow("no id: number 0") << element(Stamp(key, 0, "dance"), {}) << "chat"
                                         << "dance";
        QTest::newRow("headline") << element(right, "41") << "headline"
                                  << "dance";
        QTest::newRow("normal") << element(right, "41") << "normal"
                                << "dance";
        // The stamp was made for 41 and is sent with 42, so the number is bound by the stamp as
        // well as the text.
        QTest::newRow("another number") << element(right, "42") << "chat"
                                        << "";
        QTest::newRow("another key")
            << element(Stamp("00112233445566778899aabbccddeeff", 41, "dance"), "41") << "chat"
            << "";
        QTest::newRow("letter case") << element(right.toLower(), "41") << "chat"
                                     << "";
        QTest::newRow("no stamp") << element({}, "41") << "chat"
                                  << "";
        QTest::newRow("no action") << QString() << "chat"
                                   << "";
    }
    void receivedActionsNeedTheirStamp() {
        QFETCH(QString, extra);
        QFETCH(QString, type);
        QFETCH(QString, action);
        // The row's name is in the body, so a line left over from another row cannot pass for this
        // one. A wrong stamp costs only the action: body and addresses must arrive in each row.
        const std::string body = "hello " + std::string(QTest::currentDataTag());
        bob->sendMessage(xmpp.jid("alice") + "/pawpalio", body, extra.toStdString(),
                         type.toStdString());
        const auto event = NextLine(*session, 5000);
        QVERIFY(event);
        QCOMPARE(event->from, bob->fullJid());
        QCOMPARE(event->to, xmpp.jid("alice") + "/pawpalio");
        QCOMPARE(event->body, body);
        QCOMPARE(QString::fromStdString(event->action), action);
    }

    // A message without a body (a chat state, a receipt) is no line; the next line is.
    void messageWithoutBody() {
        // If this message became a line, it would be queued ahead of "next" and NextLine would
        // return it first.
        bob->sendMessage(xmpp.jid("alice") + "/pawpalio", std::nullopt);
        bob->sendMessage(xmpp.jid("alice") + "/pawpalio", std::string("next"));
        const auto event = NextLine(*session, 5000);
        QVERIFY(event);
        QCOMPARE(event->body, std::string("next"));
        QCOMPARE(event->from, bob->fullJid());
    }

    void eventsSurviveDisconnect() {
        // All raw, so that nothing overtakes: a directed presence behind the two messages
        // calls the roster callback once both are queued.
        for (const char* body : {"first", "second"}) {
            bob->sendRaw("<message to='" + xmpp.jid("alice") + "/pawpalio'><body>" + body +
                         "</body></message>");
        }
        // Set back just before the presence is sent, so that callbacks from earlier roster changes
        // do not end the wait early.
        g_callbacks = 0;
        bob->sendRaw("<presence to='" + xmpp.jid("alice") + "/pawpalio'/>");
        QVERIFY(QTest::qWaitFor([] { return g_callbacks > 0; }, 5000));
        session->Disconnect();
        SessionEvent event;
        QCOMPARE(session->PopEvent(event), 0);
        QCOMPARE(event.body, std::string("first"));
        QCOMPARE(session->PopEvent(event), 0);
        QCOMPARE(event.body, std::string("second"));
        // A marker to show that PopEvent, when the queue is empty, returns 1 and leaves the
        // caller's event as it was.
        event.body = "untouched";
        QCOMPARE(session->PopEvent(event), 1);
        QCOMPARE(event.body, std::string("untouched"));
    }
};

QTEST_GUILESS_MAIN(SessionChatTest)
#include "SessionChatTest.moc"
