// What differs between server implementations, run against each server of the table:
// buddies who typed capitals at login, mutual subscriptions with and without pre-approval,
// servers that offer no usable login method or no registration.

#include <QTest>

#include "platform/NestedWait.h"
#include "tests/support/EjabberdServer.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

class SessionInteropTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    std::unique_ptr<XmppTestServer> server = MakeTestServer();
    std::unique_ptr<CJabberSession> session;

    const RosterItem* Find(const std::string& jid) {
        const auto index = session->Roster().FindItem(jid);
        return index ? &session->Roster()[*index] : nullptr;
    }

    bool PresenceFromAlice(SlixmppBuddy& buddy, const QString& type) {
        const QString alice = QString::fromStdString(server->jid("alice"));
        return buddy
            .waitFor(
                [&](const BuddyStanza& s) {
                    return s.kind == "presence" && s.from.startsWith(alice) && s.type == type;
                },
                10000)
            .has_value();
    }

    // Alice adds the buddy; the buddy accepts and asks back, as clients do. Whether the
    // server keeps Alice's early grant or not, she is not asked and both see each other.
    void Befriend(SlixmppBuddy& buddy, const std::string& nickname, const std::string& group) {
        const std::string alice = server->jid("alice");
        QCOMPARE(session->SetRosterItem(buddy.jid(), nickname, group, true), 0);
        QVERIFY(PresenceFromAlice(buddy, "subscribe"));
        buddy.sendRaw("<presence to='" + alice + "' type='subscribed'/>");
        buddy.sendRaw("<presence to='" + alice + "' type='subscribe'/>");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const RosterItem* item = Find(buddy.jid());
                return item != nullptr && item->subscription == 3;
            },
            10000));
        QVERIFY(PresenceFromAlice(buddy, ""));  // she is seen
        const RosterItem* item = Find(buddy.jid());
        QCOMPARE(item->requestPending, std::uint8_t(0));  // never asked
        QCOMPARE(item->name, nickname);
        QCOMPARE(item->group, group);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(server->start(), qPrintable(server->error()));
        for (const char* user : {"alice", "bob", "carol"}) {
            QVERIFY(server->addUser(user, "secret"));
        }
        server->pinCertificate();
        CJabberSession::SetWaitLimit(10000);
        session = std::make_unique<CJabberSession>();
        QCOMPARE(session->Connect(server->host(), server->port(), "alice", "secret"), 0);
        QCOMPARE(session->SendPresence(PresenceAvailable, ""), 0);
    }

    void mutualSubscription() {
        SlixmppBuddy carol(*server, "carol", "secret");
        QVERIFY(carol.login());
        Befriend(carol, "Carol", "Dogs");
    }

    // ejabberd keeps the letter case a user typed at login in everything it sends on.
    void buddyWhoTypedCapitals() {
        SlixmppBuddy bob(*server, "Bob", "secret", "Kennel");
        QVERIFY(bob.login());
        Befriend(bob, "Bob", "Friends");
        const std::string bare = server->jid("bob");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const RosterItem* item = Find(bare);
                return item != nullptr && !item->resources.empty() &&
                       item->resources[0].state == PresenceAvailable;
            },
            10000));
        QCOMPARE(session->Roster().count(), std::size_t(2));  // no second entry for "Bob"
        bob.sendMessage(server->jid("alice") + "/pawpalio", std::string("sit"));
        SessionEvent event;
        QCOMPARE(WaitWhile([&] { return session->PopEvent(event) != 0; }, 10000), WaitEnd::Done);
        QCOMPARE(event.from, bare + "/Kennel");  // the resource keeps its letter case
        QCOMPARE(event.body, std::string("sit"));
    }

    void cleanupTestCase() {
        if (session) {
            session->Disconnect();
        }
    }
};

// Servers that leave the program without a way in: only SCRAM to log in with, and no
// in-band registration.
class ClosedServerTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    EjabberdServer ejabberd{{.scramOnly = true, .registration = false}};

  private slots:
    void initTestCase() {
        QVERIFY2(ejabberd.start(), qPrintable(ejabberd.error()));
        QVERIFY(ejabberd.addUser("alice", "secret"));
        ejabberd.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
    }

    void noLoginMethodItCanDo() {
        SlixmppBuddy other(ejabberd, "alice", "secret");
        QVERIFY(other.login());  // a client that does SCRAM gets in
        CJabberSession session;
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "alice", "secret"),
                 int(CJabberSession::ConnectNoLoginMethod));
        QCOMPARE(session.FailureReason(),
                 "The server '" + ejabberd.host() +
                     "' offers no login method Pawpalio supports (it asks for SCRAM).");
        QVERIFY(!session.IsConnected());
    }

    void noRegistration() {
        CJabberSession session;
        std::string errorText;
        QCOMPARE(
            session.RegisterAccount(ejabberd.host(), ejabberd.port(), "rex", "bone", errorText),
            int(CJabberSession::RegisterNotOffered));
        QVERIFY2(!errorText.empty(), "the server's own words are kept");
        QVERIFY(!session.IsConnected());
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    {
        SessionInteropTest table;
        failed |= QTest::qExec(&table, argc, argv);
    }
    if (qEnvironmentVariable("PAWPALIO_TEST_SERVER") == "ejabberd") {
        ClosedServerTest closed;
        failed |= QTest::qExec(&closed, argc, argv);
    }
    return failed;
}

#include "SessionInteropTest.moc"
