// The federation fixture: two domains on 127.0.0.1 that reach each other, and nothing else.

#include <QTest>

#include "platform/NestedWait.h"
#include "tests/support/FederatedServers.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

class FederatedServersTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Comes after home, so the servers are destroyed while the temporary settings folder still
    // exists.
    FederatedServers servers;

  private slots:
    // Each account exists on one domain only, so whatever alice and bob exchange has to cross the
    // link between the servers. The certificates are pinned here once for the whole class.
    void initTestCase() {
        QVERIFY2(servers.start(), qPrintable(servers.error()));
        QVERIFY(servers.prosody().addUser("alice", "secret"));
        QVERIFY(servers.ejabberd().addUser("bob", "secret"));
        servers.pinCertificates();
        CJabberSession::SetWaitLimit(10000);
    }

    void buddiesChatAcross() {
        SlixmppBuddy alice(servers.prosody(), "alice", "secret");
        SlixmppBuddy bob(servers.ejabberd(), "bob", "secret");
        QVERIFY(alice.login());
        QVERIFY(bob.login());
        alice.sendMessage(bob.fullJid(), std::string("from the kennel"));
        // The limit is generous because the first message across may have to wait until the
        // servers have set up their own connection, with TLS and dialback.
        const auto there = bob.waitForMessage(15000);
        QVERIFY(there);
        QCOMPARE(there->from.toStdString(), alice.fullJid());
        QCOMPARE(there->body, QString("from the kennel"));
        // The answer goes the other way, so both directions of the link are covered. Comparing
        // full addresses shows that the sender's resource survives the crossing.
        bob.sendMessage(alice.fullJid(), std::string("and back"));
        const auto back = alice.waitForMessage(15000);
        QVERIFY(back);
        QCOMPARE(back->from.toStdString(), bob.fullJid());
        QCOMPARE(back->body, QString("and back"));
    }

    // Neither server asks a resolver: a domain it was not told about fails at once (Prosody
    // finds no server for it, ejabberd may reach none but its peer).
    void otherDomainsAreUnreachable() {
        // The casts give both pointers the common base type; without them the braced list has no
        // single element type to deduce.
        for (XmppTestServer* server : {static_cast<XmppTestServer*>(&servers.prosody()),
                                       static_cast<XmppTestServer*>(&servers.ejabberd())}) {
            // The two servers refuse with different conditions. The opening "<" makes the second
            // one match an element rather than the word in some text.
            const char* condition =
                server == &servers.prosody() ? "remote-server-not-found" : "<forbidden";
            SlixmppBuddy buddy(*server, server == &servers.prosody() ? "alice" : "bob", "secret");
            QVERIFY(buddy.login());
            buddy.sendMessage("rex@kennel.test", std::string("anyone?"));
            // Only an error of kind message ends the wait. The short limit is part of the test: a
            // server that tried to look the name up could take longer to give its answer.
            const auto bounce = buddy.waitFor(
                [](const BuddyStanza& s) { return s.kind == "message" && s.type == "error"; },
                5000);
            // When no bounce came there is no stanza to print, so the host tells which of the two
            // servers failed.
            QVERIFY2(bounce, server->host().c_str());
            QVERIFY2(bounce->xml.contains(condition), qPrintable(bounce->xml));
        }
    }

    // The session reaches the second domain by its address, without a name lookup.
    void sessionOnTheOtherDomain() {
        // The session is bob on ejabberd while alice writes from Prosody, so the message crosses
        // servers before it reaches the session's queue. No pin is needed here, as initTestCase
        // made it.
        CJabberSession session;
        QCOMPARE(
            session.Connect(servers.ejabberd().host(), servers.ejabberd().port(), "bob", "secret"),
            XmppSession::ConnectResult::Ok);
        session.SendPresence(PresenceAvailable, "");
        SlixmppBuddy alice(servers.prosody(), "alice", "secret");
        QVERIFY(alice.login());
        alice.sendMessage(servers.ejabberd().jid("bob") + "/pawpalio", std::string("sit"));
        SessionEvent event;
        QCOMPARE(WaitWhile([&] { return session.PopEvent(event) != 0; }, 15000), WaitEnd::Done);
        QCOMPARE(event.from, alice.fullJid());
        QCOMPARE(event.body, std::string("sit"));
        session.Disconnect();
    }
};

// The test's own moc output is included below because the Q_OBJECT class lives in this source file
// and not in a header.
QTEST_GUILESS_MAIN(FederatedServersTest)

#include "FederatedServersTest.moc"
