// The traffic of independent clients through each server of the table: XHTML bodies (which
// ejabberd puts first), chat states, queries of every kind, roster pushes, receipts, a
// bounce, and a second login of the user whose lines the session sees as carbons.

#include <QRegularExpression>
#include <QTest>

#include "BuildSettings.h"
#include "platform/NestedWait.h"
#include "tests/support/Befriending.h"
#include "tests/support/LoggedInSession.h"
#include "tests/support/SessionWaits.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

namespace {

// How long a client's query may wait for its answer.
const int kAnswerMs = 2000;

}  // namespace

class ClientTrafficTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    LoggedInSession world{MakeTestServer(), {"alice", "bob"}};
    XmppTestServer& xmpp = world.server();
    CJabberSession* session = nullptr;
    SlixmppBuddy* bob = nullptr;
    std::string alice;  // the session's full JID

    void DropEvents() {
        SessionEvent line;
        while (session->PopEvent(line) == 0) {
        }
        PeerEvent event;
        while (session->PopPeerEvent(event) == 0) {
        }
    }

  private slots:
    void initTestCase() {
        QVERIFY2(world.start(), qPrintable(world.error()));
        QVERIFY(xmpp.addUser("dave", LoggedInSession::kPassword));
        session = &world.session();
        bob = &world.buddy("bob");
        alice = xmpp.jid("alice") + "/pawpalio";
        Befriend(*session, xmpp.jid("alice"), *bob, "Bob", "Friends");
        QVERIFY(QTest::qWaitFor([&] { return session->CarbonsEnabled(); }, 10000));
    }
    void init() { DropEvents(); }

    // ejabberd puts the XHTML part first whatever order it came in: the line is the plain
    // body all the same.
    void xhtmlLinesShowTheirText() {
        bob->sendRaw("<message to='" + alice +
                     "' type='chat' id='x1'><body>sit down</body><html "
                     "xmlns='http://jabber.org/protocol/xhtml-im'><body "
                     "xmlns='http://www.w3.org/1999/xhtml'><p><b>sit</b> down</p></body></html>"
                     "</message>");
        const auto line = NextLine(*session);
        QVERIFY(line);
        QCOMPARE(line->body, std::string("sit down"));
        QCOMPARE(line->from, bob->fullJid());
    }

    void chatStatesAreNoLines() {
        for (const char* state : {"composing", "paused", "active"}) {
            bob->sendRaw("<message to='" + alice + "' type='chat'><" + state +
                         " xmlns='http://jabber.org/protocol/chatstates'/></message>");
        }
        bob->sendRaw("<message to='" + alice + "' type='chat'><body>woof</body></message>");
        const auto line = NextLine(*session);
        QVERIFY(line);
        QCOMPARE(line->body, std::string("woof"));  // the first line is the one with a body
        const auto composing = NextPeerEvent<ChatStateEvent>(*session);
        QVERIFY(composing);
        QCOMPARE(composing->buddy, bob->jid());
        QCOMPARE(composing->state, ChatState::Composing);
        // Bob's client showed it takes chat states: the user's go to him now.
        QCOMPARE(session->SendChatState(bob->jid(), ChatState::Composing), 0);
        QVERIFY(bob->waitFor([](const BuddyStanza& s) {
            return s.kind == "message" && s.xml.contains("<composing") && !s.body;
        }));
    }

    void queriesAreAnswered_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("answerType");
        QTest::addColumn<QString>("answer");  // a pattern of the answer's XML
        QTest::newRow("service discovery")
            << "get"
            << "<query xmlns='http://jabber.org/protocol/disco#info'/>"
            << "result"
            << "<identity[^>]*category=.client.*urn:xmpp:receipts.*"
               "http://jabber.org/protocol/chatstates";
        QTest::newRow("software version")
            << "get"
            << "<query xmlns='jabber:iq:version'/>"
            << "result"
            << "<name>Pawpalio</name>\\s*<version>" PAWPALIO_VERSION "</version>";
        QTest::newRow("ping") << "get"
                              << "<ping xmlns='urn:xmpp:ping'/>"
                              << "result"
                              << "";
        QTest::newRow("time") << "get"
                              << "<time xmlns='urn:xmpp:time'/>"
                              << "result"
                              << "<utc>\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ</utc>";
        QTest::newRow("a query it does not know")
            << "get"
            << "<query xmlns='http://jabber.org/protocol/disco#items'/>"
            << "error"
            << "service-unavailable";
        QTest::newRow("a set it does not know")
            << "set"
            << "<query xmlns='jabber:iq:private'><kennel xmlns='urn:example'/></query>"
            << "error"
            << "service-unavailable";
    }
    void queriesAreAnswered() {
        QFETCH(QString, type);
        QFETCH(QString, query);
        QFETCH(QString, answerType);
        QFETCH(QString, answer);
        const QString id = "q-" + QString(QTest::currentDataTag()).replace(' ', '-');
        bob->sendRaw("<iq to='" + alice + "' type='" + type.toStdString() + "' id='" +
                     id.toStdString() + "'>" + query.toStdString() + "</iq>");
        const auto got = bob->waitFor(
            [&](const BuddyStanza& s) { return s.kind == "iq" && s.id == id; }, kAnswerMs);
        QVERIFY2(got, "no answer in time");
        QCOMPARE(got->type, answerType);
        QVERIFY2(got->xml.contains(QRegularExpression(answer)), qPrintable(got->xml));
    }

    // The server tells every login of the account about a change of the roster; each push
    // gets its result.
    void rosterPushesGetTheirResult() {
        const auto results = [&] {
            return xmpp.receivedStanzas().filter(QRegularExpression("^<iq [^>]*type='result'"));
        };
        const qsizetype before = results().size();
        QCOMPARE(session->SetRosterItem(xmpp.jid("carol"), "Carol", "Friends", false), 0);
        QVERIFY(QTest::qWaitFor([&] { return FindBuddy(*session, xmpp.jid("carol")) != nullptr; },
                                10000));
        QVERIFY(QTest::qWaitFor([&] { return results().size() > before; }, 10000));
        const QString result = results().mid(before).join('\n');
        QVERIFY2(!result.contains("pw"), qPrintable(result));  // an answer, not our query
    }

    // Receipts both ways with a client that takes them; it says so only when asked.
    void receiptsBothWays() {
        SlixmppBuddy dave(xmpp, "dave", LoggedInSession::kPassword, "den");
        dave.usePlugin("xep_0184");
        QVERIFY(dave.login());
        Befriend(*session, xmpp.jid("alice"), dave, "Dave", "Friends");
        QVERIFY(QTest::qWaitFor([&] {
            const RosterItem* item = FindBuddy(*session, dave.jid());
            return item != nullptr && item->IsOnline();
        }));
        SessionEvent line;
        QCOMPARE(session->SendChatMessage(dave.jid(), {"", "", "sit", "sit"}, &line), 0);
        QVERIFY(!line.receiptRequested);  // not known yet: his client is asked
        QVERIFY(dave.waitFor([](const BuddyStanza& s) {
            return s.kind == "iq" && s.type == "get" && s.xml.contains("disco#info");
        }));
        // His client answers on its own time, maybe after what the test has it send meanwhile.
        // A ping's answer shows the session has read all he sent before it: after each, a
        // line goes, until one asks for a receipt.
        int round = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString id = QStringLiteral("after-%1").arg(++round);
                dave.sendRaw("<iq to='" + alice + "' type='get' id='" + id.toStdString() +
                             "'><ping xmlns='urn:xmpp:ping'/></iq>");
                return dave.waitFor([&](const BuddyStanza& s) { return s.id == id; }) &&
                       session->SendChatMessage(dave.jid(), {"", "", "stay", "stay"}, &line) == 0 &&
                       line.receiptRequested;
            },
            10000));
        const auto delivered = NextPeerEvent<DeliveredEvent>(*session);
        QVERIFY(delivered);
        QCOMPARE(delivered->buddy, dave.jid());
        QCOMPARE(delivered->lineId, line.id);

        dave.sendRaw("<message to='" + alice +
                     "' type='chat' id='d-1'><body>good boy</body><request "
                     "xmlns='urn:xmpp:receipts'/></message>");
        const auto received = NextLine(*session);
        QVERIFY(received);
        QVERIFY(received->receiptRequested);
        QVERIFY(dave.waitFor([](const BuddyStanza& s) {
            return s.kind == "message" && s.xml.contains("urn:xmpp:receipts") &&
                   s.xml.contains("d-1") && !s.body;
        }));
    }

    // A line to a domain no server reaches comes back: the session names the line.
    void bouncedLine() {
        SessionEvent line;
        QCOMPARE(session->SendChatMessage("rex@kennel.test", {"", "", "fetch the ball please", ""},
                                          &line),
                 0);
        const auto bounce = NextPeerEvent<UndeliveredEvent>(*session, {}, 15000);
        QVERIFY(bounce);
        QCOMPARE(bounce->buddy, std::string("rex@kennel.test"));
        QCOMPARE(bounce->lineId, line.id);
        QCOMPARE(bounce->lineStart, std::string("fetch the ball please"));
        SessionEvent none;
        QCOMPARE(session->PopEvent(none), 1);  // no line from Rex
    }

    // The user on a second device: both sides of its conversation reach this login.
    void secondLoginSeenAsCarbons() {
        SlixmppBuddy phone(xmpp, "alice", LoggedInSession::kPassword, "phone");
        QVERIFY(phone.login());
        phone.sendMessage(bob->jid(), std::string("on my way"));
        QVERIFY(bob->waitFor([](const BuddyStanza& s) { return s.body == QString("on my way"); }));
        const auto mine = NextPeerEvent<SentElsewhereEvent>(*session);
        QVERIFY(mine);
        QCOMPARE(mine->buddy, bob->jid());
        QCOMPARE(mine->line.body, std::string("on my way"));
        QCOMPARE(mine->line.direction, LineDirection::Sent);

        bob->sendMessage(phone.fullJid(), std::string("see you"));
        QVERIFY(phone.waitFor([](const BuddyStanza& s) { return s.body == QString("see you"); }));
        const auto his = NextLine(*session);
        QVERIFY(his);
        QCOMPARE(his->from, bob->fullJid());
        QCOMPARE(his->body, std::string("see you"));
        QVERIFY(his->carbonCopy);
    }
};

QTEST_GUILESS_MAIN(ClientTrafficTest)
#include "ClientTrafficTest.moc"
