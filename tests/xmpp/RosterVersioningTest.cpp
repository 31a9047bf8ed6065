// Roster versioning against real servers: the login shows the roster cached at the last
// logout at once and follows what changed meanwhile; a damaged cache or a version the
// server refuses falls back to fetching the whole roster.

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "tests/support/HostileServer.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"
#include "xmpp/RosterCache.h"

// The tests build on each other and run in the order they are declared. The first leaves bob,
// carol and eve on the server and in the cache, the second turns that into bob, dave and eve, and
// the two after it expect those three. The last two use their own home and server and share only
// the session object.
class RosterVersioningTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Declared before the reference below, which is bound to the object it owns; members are
    // initialised in the order of their declaration.
    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    XmppTestServer& xmpp = *serverOwner_;
    std::unique_ptr<CJabberSession> session;

    bool Has(const std::string& jid) { return session->Roster().FindItem(jid).has_value(); }
    // True when the roster is exactly this set. With equal counts and each address found, there is
    // no room for an extra buddy, provided the addresses passed are distinct. The count alone
    // would not do: bob, carol, eve and bob, dave, eve are both three.
    bool Holds(std::initializer_list<std::string> jids) {
        if (session->Roster().count() != jids.size()) {
            return false;
        }
        for (const std::string& jid : jids) {
            if (!Has(jid)) {
                return false;
            }
        }
        return true;
    }
    XmppSession::ConnectResult LogIn() {
        return session->Connect(xmpp.host(), xmpp.port(), "alice", "secret");
    }
    // The roster as the server holds it once another client changed it (see below).
    bool ComesToTheServersRoster() {
        // qWaitFor runs the event loop between its checks, which lets stanzas from the server
        // reach the session. Coming from the cache, the condition holds only once carol is gone
        // and dave is there.
        return QTest::qWaitFor(
            [&] {
                return Holds({xmpp.jid("bob"), xmpp.jid("dave"), xmpp.jid("eve")});
            },
            5000);
    }

    // The event that the hostile server sends behind its roster answer.
    bool AfterTheRosterAnswer() {
        // PopEvent gives 0 once it has taken an event. The first event taken must be the expected
        // one; another body makes this false. As a stream keeps its order, the roster answer has
        // arrived by the time this event does.
        SessionEvent event;
        return QTest::qWaitFor([&] { return session->PopEvent(event) == 0; }, 10000) &&
               event.body == "after";
    }

  private slots:
    void initTestCase() {
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        for (const char* user : {"alice", "bob", "carol", "dave", "eve"}) {
            QVERIFY(xmpp.addUser(user, "secret"));
        }
        xmpp.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
        session = std::make_unique<CJabberSession>();
    }

    void firstLoginCachesTheRosterAtLogout() {
        // Shows that the cache checked after the logout was written by this login.
        QVERIFY(!RosterCache::Load("alice@localhost"));
        QCOMPARE(LogIn(), XmppSession::ConnectResult::Ok);
        for (const char* buddy : {"bob", "carol", "eve"}) {
            QCOMPARE(session->SetRosterItem(xmpp.jid(buddy), buddy, "Friends", false), 0);
        }
        // A 0 from SetRosterItem is not yet a buddy in the session's roster. The logout must wait
        // for all three, or the cache could be saved with fewer.
        QVERIFY(QTest::qWaitFor([&] { return session->Roster().count() == 3; }, 5000));
        session->Disconnect();
        const auto cached = RosterCache::Load("alice@localhost");
        QVERIFY(cached);
        // The next login needs a version to name to the server; without one it could not ask for
        // just the changes.
        QVERIFY(!cached->version.empty());
        QCOMPARE(cached->items.size(), std::size_t(3));
        // Expects bob first of the three, so this line depends on the order in which items are
        // saved.
        QCOMPARE(cached->items[0].jid, xmpp.jid("bob"));
        QCOMPARE(cached->items[0].group, std::string("Friends"));
    }

    void nextLoginShowsTheCacheAndFollowsChanges() {
        // Meanwhile, on another client of the same account: dave added, carol removed.
        SlixmppBuddy other(xmpp, "alice", "secret", "phone");
        QVERIFY(other.login());
        other.sendRaw("<iq type='set' id='a1'><query xmlns='jabber:iq:roster'><item jid='" +
                      xmpp.jid("dave") + "' name='Dave'/></query></iq>");
        other.sendRaw("<iq type='set' id='a2'><query xmlns='jabber:iq:roster'><item jid='" +
                      xmpp.jid("carol") + "' subscription='remove'/></query></iq>");
        // The server works through one client's stanzas in order, so the answer to a2 means that
        // a1 is done as well. Without this wait, alice could log in before the changes were made.
        QVERIFY(other.waitFor([](const BuddyStanza& s) { return s.id == "a2"; }));
        other.logout();

        QCOMPARE(LogIn(), XmppSession::ConnectResult::Ok);
        // Has to come straight after the login, before the wait below lets the changes in. Carol
        // is still shown although the server no longer has her, and dave is missing: this is the
        // cache, not the server's roster.
        QVERIFY(Holds({xmpp.jid("bob"), xmpp.jid("carol"), xmpp.jid("eve")}));
        QVERIFY(ComesToTheServersRoster());
        session->Disconnect();
        const auto cached = RosterCache::Load("alice@localhost");
        QVERIFY(cached);
        QCOMPARE(cached->items.size(), std::size_t(3));
    }

    void aDamagedCacheFetchesItAll() {
        QFile file(QString::fromStdString(RosterCache::FileFor("alice@localhost")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first line is a proper header, so the file is refused for what follows it.
        file.write("Pawpalio roster 1\ngarbage\n");
        file.close();
        QCOMPARE(LogIn(), XmppSession::ConnectResult::Ok);
        QCOMPARE(session->Roster().count(), std::size_t(0));  // nothing cached to show
        QVERIFY(ComesToTheServersRoster());
        session->Disconnect();
        // The logout has replaced the damaged file with one that loads again.
        QVERIFY(RosterCache::Load("alice@localhost"));
    }

    // A cache that anyone may have written, in a folder anyone may change: its made-up buddy
    // never shows (though its version is the server's own), and the whole roster comes.
    void aCacheOthersMayHaveWrittenFetchesItAll() {
        // Starts from the cache that the test before left, and keeps its version. If the login
        // offered that version, the server would have no changes to report and mallory would stay
        // in the roster.
        std::optional<CachedRoster> forged = RosterCache::Load("alice@localhost");
        QVERIFY(forged);
        RosterItem mallory;
        mallory.jid = "mallory@localhost";
        mallory.group = "Friends";
        forged->items.push_back(mallory);
        QVERIFY(RosterCache::Save("alice@localhost", *forged));
        const QString file = QString::fromStdString(RosterCache::FileFor("alice@localhost"));
        // Qt's hex digits stand for owner, user, group and others, so 0x6666 is mode 0666 and
        // 0x7777 below is 0777.
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions(0x6666)));
        QVERIFY(QFile::setPermissions(QFileInfo(file).path(), QFileDevice::Permissions(0x7777)));
        QCOMPARE(LogIn(), XmppSession::ConnectResult::Ok);
        QCOMPARE(session->Roster().count(), std::size_t(0));
        QVERIFY(ComesToTheServersRoster());
        session->Disconnect();
        const auto cached = RosterCache::Load("alice@localhost");
        QVERIFY(cached);
        // The forged file held four items; three means that mallory did not get into the new
        // cache.
        QCOMPARE(cached->items.size(), std::size_t(3));
    }

    void anUnchangedRosterIsNotSentAgain() {
        // A home of its own, so that the roster and version cached from the other server for the
        // same address are not offered to this one.
        TempConfigHome fresh;
        HostileServer server("rosterver", 5);
        QVERIFY(server.start());
        server.pinCertificate();
        QCOMPARE(session->Connect("localhost", server.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        QVERIFY(AfterTheRosterAnswer());
        QCOMPARE(session->Roster().count(), std::size_t(5));
        session->Disconnect();
        QCOMPARE(session->Connect("localhost", server.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        // Checked before waiting for anything from the server, so these five come from the cache
        // saved at the logout above.
        QCOMPARE(session->Roster().count(), std::size_t(5));
        QVERIFY(AfterTheRosterAnswer());  // the empty answer: the cache is current
        QVERIFY(server.waitFor("versioned"));
        // An empty answer to a versioned request means "no change". Reading it as a roster without
        // items would drop the count from 5 to 0.
        QCOMPARE(session->Roster().count(), std::size_t(5));
        QVERIFY(Has("b4@localhost"));
        session->Disconnect();
    }

    void aRefusedVersionFetchesItAll() {
        TempConfigHome fresh;
        RosterItem gone;
        gone.jid = "gone@localhost";
        gone.group = "Old";
        QVERIFY(RosterCache::Save("alice@localhost", {"stale", {gone}}));
        HostileServer server("rosterver-refuse", 3);
        QVERIFY(server.start());
        server.pinCertificate();
        QCOMPARE(session->Connect("localhost", server.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        // The stale buddy shows at first, since the refusal is not known until the server has
        // answered.
        QVERIFY(Has("gone@localhost"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The whole roster must replace the cached one. If it were merged in, "gone" would
                // remain as a fourth item and the count in Holds would not match.
                return Holds({"b0@localhost", "b1@localhost", "b2@localhost"});
            },
            10000));
        session->Disconnect();
    }

    void cleanupTestCase() { session.reset(); }
};

QTEST_GUILESS_MAIN(RosterVersioningTest)
#include "RosterVersioningTest.moc"
