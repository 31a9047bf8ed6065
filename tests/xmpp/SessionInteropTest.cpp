// What differs between server implementations, run against each server of the table:
// buddies who typed capitals at login, mutual subscriptions with and without pre-approval,
// servers that offer no usable login method or no registration; and chat across a
// federation of the two.

#include <QRegularExpression>
#include <QTest>

#include "platform/NestedWait.h"
#include "tests/support/Befriending.h"
#include "tests/support/EjabberdServer.h"
#include "tests/support/FederatedServers.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

class SessionInteropTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    std::unique_ptr<XmppTestServer> server = MakeTestServer();
    std::unique_ptr<CJabberSession> session;

    const RosterItem* Find(const std::string& jid) { return FindBuddy(*session, jid); }
    void Befriend(SlixmppBuddy& buddy, const std::string& nickname, const std::string& group) {
        ::Befriend(*session, server->jid("alice"), buddy, nickname, group);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(server->start(), qPrintable(server->error()));
        for (const char* user : {"alice", "bob", "carol", "dave"}) {
            QVERIFY(server->addUser(user, "secret"));
        }
        server->pinCertificate();
        CJabberSession::SetWaitLimit(10000);
        session = std::make_unique<CJabberSession>();
        QCOMPARE(session->Connect(server->host(), server->port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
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

    // Dave accepted the user's request without asking back; when he asks at a later login,
    // the user granted it already by adding him, and is not asked.
    void followedBuddyAsksLater() {
        SlixmppBuddy dave(*server, "dave", "secret");
        QVERIFY(dave.login());
        const std::string alice = server->jid("alice");
        QCOMPARE(session->SetRosterItem(dave.jid(), "Dave", "Dogs", true), 0);
        QVERIFY(PresenceFrom(dave, alice, "subscribe"));
        dave.sendRaw("<presence to='" + alice + "' type='subscribed'/>");
        QVERIFY(QTest::qWaitFor([&] {
            const RosterItem* item = Find(dave.jid());
            return item != nullptr && item->subscription == 2;
        }));
        session->Disconnect();
        QCOMPARE(session->Connect(server->host(), server->port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        QCOMPARE(session->SendPresence(PresenceAvailable, ""), 0);
        QVERIFY(QTest::qWaitFor([&] { return Find(dave.jid()) != nullptr; }));
        dave.sendRaw("<presence to='" + alice + "' type='subscribe'/>");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const RosterItem* item = Find(dave.jid());
                return item != nullptr && item->subscription == 3;
            },
            15000));
        QCOMPARE(Find(dave.jid())->requestPending, std::uint8_t(0));
        QCOMPARE(Find(dave.jid())->name, std::string("Dave"));
    }

    // A domain no server can reach: the request comes back as an error, said to the user.
    void requestThatCannotArrive() {
        QCOMPARE(session->SetRosterItem("rex@kennel.test", "Rex", "Dogs", true), 0);
        std::string notice;
        QVERIFY(QTest::qWaitFor([&] { return session->PopNotice(notice) == 0; }, 15000));
        QVERIFY2(notice.find("rex@kennel.test") != std::string::npos, notice.c_str());
    }

    void cleanupTestCase() {
        if (session) {
            session->Disconnect();
        }
    }
};

// A Prosody domain and an ejabberd domain linked server to server, with the session's user
// on either side: both see each other, and stamped actions go across and are verified.
class FederationTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    FederatedServers servers;

    XmppTestServer& Side(const QString& name) {
        return name == "prosody" ? static_cast<XmppTestServer&>(servers.prosody())
                                 : static_cast<XmppTestServer&>(servers.ejabberd());
    }

  private slots:
    void initTestCase() {
        QVERIFY2(servers.start(), qPrintable(servers.error()));
        for (const char* user : {"alice", "carol"}) {
            QVERIFY(servers.prosody().addUser(user, "secret"));
        }
        for (const char* user : {"bob", "dave"}) {
            QVERIFY(servers.ejabberd().addUser(user, "secret"));
        }
        servers.pinCertificates();
        CJabberSession::SetWaitLimit(10000);
    }

    void chatAcross_data() {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("buddyUser");
        QTest::newRow("session on Prosody") << "prosody"
                                            << "alice"
                                            << "ejabberd"
                                            << "bob";
        QTest::newRow("session on ejabberd") << "ejabberd"
                                             << "dave"
                                             << "prosody"
                                             << "carol";
    }
    void chatAcross() {
        QFETCH(QString, own);
        QFETCH(QString, user);
        QFETCH(QString, other);
        QFETCH(QString, buddyUser);
        XmppTestServer& home = Side(own);
        CJabberSession session;
        QCOMPARE(session.Connect(home.host(), home.port(), user.toStdString(), "secret"),
                 XmppSession::ConnectResult::Ok);
        QCOMPARE(session.SendPresence(PresenceAvailable, ""), 0);
        SlixmppBuddy buddy(Side(other), buddyUser.toStdString(), "secret");
        QVERIFY(buddy.login());
        const std::string ownJid = home.jid(user.toStdString());
        Befriend(session, ownJid, buddy, "Far", "Abroad");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const RosterItem* item = FindBuddy(session, buddy.jid());
                return item != nullptr && !item->resources.empty() &&
                       item->resources[0].state == PresenceAvailable;
            },
            15000));

        QCOMPARE(session.SendChatMessage(buddy.jid(), {"", "", "sit down", "sit"}), 0);
        const auto sent = buddy.waitFor(
            [](const BuddyStanza& s) { return s.kind == "message" && s.body == "sit down"; },
            15000);
        QVERIFY(sent);
        QCOMPARE(sent->from.section('/', 0, 0).toStdString(), ownJid);
        // Its action goes back as it came: the session verifies the stamp it made.
        static const QRegularExpression element("<action[^>]*>[^<]*</action>");
        const QString action = element.match(sent->xml).captured(0);
        QVERIFY2(!action.isEmpty(), qPrintable(sent->xml));
        buddy.sendMessage(ownJid + "/pawpalio", std::string("good dog"), action.toStdString());
        SessionEvent event;
        QCOMPARE(WaitWhile([&] { return session.PopEvent(event) != 0; }, 15000), WaitEnd::Done);
        QCOMPARE(event.from.substr(0, event.from.find('/')), buddy.jid());
        QCOMPARE(event.body, std::string("good dog"));
        QCOMPARE(event.action, std::string("sit"));
        session.Disconnect();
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
                 CJabberSession::ConnectResult::NoLoginMethod);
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
            CJabberSession::RegisterResult::NotOffered);
        QCOMPARE(errorText, std::string("not-authorized"));  // the server's own words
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
    // Each run has one more fixture of its own.
    if (qEnvironmentVariable("PAWPALIO_TEST_SERVER") == "ejabberd") {
        ClosedServerTest closed;
        failed |= QTest::qExec(&closed, argc, argv);
    } else {
        FederationTest federation;
        failed |= QTest::qExec(&federation, argc, argv);
    }
    return failed;
}

#include "SessionInteropTest.moc"
