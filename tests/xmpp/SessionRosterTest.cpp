/*
 * Logs in as alice and lets two scripted buddies, bob and carol, send raw stanzas to her through a
 * real server. The effects are read in four places: the session's roster, the server's list of
 * received stanzas, what the buddies receive, and the count of roster callbacks. The slots build
 * on each other and need their order: the first files Bob under Friends, a later one leaves
 * Carol's request open, the next removes her, and the relogin at the end expects Bob alone.
 * Incoming stanzas are awaited with qWaitFor, which keeps the event loop running.
 */
#include <QRegularExpression>
#include <QTest>

#include "tests/support/LoggedInSession.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

namespace {

// Outside the class because the callback is a plain function without a context argument. A test
// sets it to 0 before the step whose callbacks it counts.
int g_callbacks = 0;

int CountCallbacks(RosterList*) {
    ++g_callbacks;
    return 0;
}

}  // namespace

class SessionRosterTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Has to be declared before `xmpp`, which refers to the server inside it. The pointers below
    // stay null until initTestCase has started this world.
    LoggedInSession world{MakeTestServer(), {"alice", "bob", "carol"}};
    XmppTestServer& xmpp = world.server();
    CJabberSession* session = nullptr;
    SlixmppBuddy* bob = nullptr;
    SlixmppBuddy* carol = nullptr;

    // The pointer leads into the session's own list, which may change whenever the event loop
    // runs. Look the buddy up again after each wait instead of keeping the result. Null when the
    // JID is not on the roster.
    const RosterItem* Find(const std::string& jid) {
        const auto index = session->Roster().FindItem(jid);
        return index ? &session->Roster()[*index] : nullptr;
    }

    // The stanzas from our client the server saw since `from`, reduced to those matching.
    QStringList ServerSaw(qsizetype from, const QString& pattern) {
        // `from` is the size of the list taken just before the step under test, so stanzas of
        // earlier slots cannot match. With nothing new the loop does not run and the result is
        // empty.
        const QRegularExpression re(pattern);
        QStringList seen;
        const QStringList all = xmpp.receivedStanzas();
        for (qsizetype i = from; i < all.size(); ++i) {
            if (re.match(all[i]).hasMatch()) {
                seen << all[i];
            }
        }
        return seen;
    }

    std::optional<BuddyStanza> PresenceFromAlice(SlixmppBuddy& buddy, const QString& type) {
        const QString alice = QString::fromStdString(xmpp.jid("alice"));
        return buddy.waitFor([&](const BuddyStanza& s) {
            // Compares the beginning only, since the sender's address goes on with a resource
            // after the bare JID.
            return s.kind == "presence" && s.from.startsWith(alice) && s.type == type;
        });
    }

  private slots:
    void initTestCase() {
        QVERIFY2(world.start(), qPrintable(world.error()));
        session = &world.session();
        session->SetRosterCallback(&CountCallbacks);
        bob = &world.buddy("bob");
        carol = &world.buddy("carol");
    }

    void subscriptionRequestIsAcceptedWithOrderedStanzas() {
        g_callbacks = 0;
        bob->sendRaw("<presence to='" + xmpp.jid("alice") + "' type='subscribe'/>");
        QVERIFY(QTest::qWaitFor([&] { return Find(bob->jid()) != nullptr; }, 5000));
        const RosterItem* request = Find(bob->jid());
        // Until it is answered, a request appears as a roster item in a group of its own, with one
        // resource whose state marks it.
        QCOMPARE(request->group, std::string("Requesting"));
        QCOMPARE(request->requestPending, std::uint8_t(1));
        QCOMPARE(request->resources.at(0).state, int(PresenceRequesting));
        QVERIFY(g_callbacks >= 1);

        // Taken before the answer, so that the order check sees nothing older.
        const qsizetype mark = xmpp.receivedStanzas().size();
        QCOMPARE(session->SetRosterItem(bob->jid(), "Bob", "Friends", true), 0);
        // Bob receiving both presences proves that the server has handled them; only then is its
        // list complete enough to compare.
        QVERIFY(PresenceFromAlice(*bob, "subscribe"));
        QVERIFY(PresenceFromAlice(*bob, "subscribed"));
        // The closing quote matters: type='subscribe' does not match inside type='subscribed', so
        // each of the three stanzas is found by one alternative and the count is exactly 3.
        const QStringList order =
            ServerSaw(mark, "id='roster_2'|type='subscribe'|type='subscribed'");
        QCOMPARE(order.size(), 3);
        QVERIFY2(order[0].contains("id='roster_2'"), qPrintable(order.join('\n')));
        QVERIFY(order[1].contains("type='subscribe'"));
        QVERIFY(order[2].contains("type='subscribed'"));

        // The server's push files the buddy; the answer cleared the request.
        QVERIFY(QTest::qWaitFor(
            [&] { return Find(bob->jid()) && Find(bob->jid())->group == "Friends"; }, 5000));
        QCOMPARE(Find(bob->jid())->name, std::string("Bob"));
        QCOMPARE(Find(bob->jid())->requestPending, std::uint8_t(0));
        // So far Alice has approved Bob. His approval grants the other direction as well, and the
        // subscription becomes 3.
        bob->sendRaw("<presence to='" + xmpp.jid("alice") + "' type='subscribed'/>");
        QVERIFY(QTest::qWaitFor([&] { return Find(bob->jid())->subscription == 3; }, 5000));
    }

    void ownPresenceOnTheWire_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("type");  // as the buddy sees it
        QTest::addColumn<QString>("show");  // "<none>": no show child
        QTest::newRow("available") << 1 << ""
                                   << ""
                                   << "<none>";
        QTest::newRow("away") << 2 << "walking"
                              << ""
                              << "away";
        QTest::newRow("chat") << 3 << ""
                              << ""
                              << "chat";
        QTest::newRow("dnd") << 4 << "busy"
                             << ""
                             << "dnd";
        QTest::newRow("xa") << 5 << ""
                            << ""
                            << "xa";
        // The only row that goes out as unavailable. The rows after it make Alice available again,
        // which the next slot needs to receive presences.
        QTest::newRow("offline") << 6 << ""
                                 << "unavailable"
                                 << "<none>";
        QTest::newRow("requesting") << 7 << ""
                                    << ""
                                    << "<none>";
        QTest::newRow("unknown") << 0 << ""
                                 << ""
                                 << "<none>";
    }
    void ownPresenceOnTheWire() {
        QFETCH(int, state);
        QFETCH(QString, status);
        QFETCH(QString, type);
        QFETCH(QString, show);
        // Rows can expect equal stanzas: "requesting" and "unknown" both want a plain available
        // presence. One left from the row before would satisfy the wait below.
        bob->clearReceived();
        QCOMPARE(session->SendPresence(state, status.toStdString()), 0);
        // The previous row's presence may still be on its way: this row's is the one that
        // shows what was sent now, with a status child even when it is empty.
        const QString alice = QString::fromStdString(xmpp.jid("alice"));
        const auto presence = bob->waitFor([&](const BuddyStanza& s) {
            return s.kind == "presence" && s.from.startsWith(alice) && s.type == type &&
                   s.show.value_or("<none>") == show && s.status == status;
        });
        QVERIFY(presence);
    }

    void buddyPresenceAndRefetch() {
        // Has no address: the server passes it on to Bob's subscribers, and Alice is one since the
        // first slot.
        bob->sendRaw("<presence><show>away</show><status>fetching</status></presence>");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const RosterItem* b = Find(bob->jid());
                // The test for empty comes first because back() needs at least one resource.
                return !b->resources.empty() && b->resources.back().status == "fetching";
            },
            5000));
        QCOMPARE(Find(bob->jid())->resources.back().state, int(PresenceAway));

        // Leaves a request open that the fetch below must not lose. The next slot starts from it
        // too.
        carol->sendRaw("<presence to='" + xmpp.jid("alice") + "' type='subscribe'/>");
        QVERIFY(QTest::qWaitFor([&] { return Find(carol->jid()) != nullptr; }, 5000));

        // A fetch after accepting someone keeps resources and open requests. Its answer may
        // hold nothing (a versioned roster that did not change, as ejabberd keeps it): Bob's
        // next presence, sent once the server has the fetch, comes after that answer.
        g_callbacks = 0;
        // Compared with an earlier count instead of a fixed number, since the same id may already
        // be in the list from an earlier fetch.
        const auto fetches = [&] { return xmpp.receivedStanzas().filter("id='roster_1'").size(); };
        const qsizetype before = fetches();
        QCOMPARE(session->RequestRoster(), 0);
        QVERIFY(QTest::qWaitFor([&] { return fetches() > before; }, 5000));
        bob->sendRaw("<presence><show>away</show><status>fetching</status></presence>");
        QVERIFY(QTest::qWaitFor([&] { return g_callbacks >= 1; }, 5000));
        QVERIFY(!Find(bob->jid())->resources.empty());
        QCOMPARE(Find(bob->jid())->resources.back().status, std::string("fetching"));
        // Carol's item comes from her request and not from a roster answer; a fetch that simply
        // replaced the list would drop her.
        QVERIFY(Find(carol->jid()));
        QCOMPARE(Find(carol->jid())->requestPending, std::uint8_t(1));
    }

    void removeSendsUnsubscribedFirst() {
        // Turns the open request into a filed item first, so that there is something on the server
        // to remove.
        QCOMPARE(session->SetRosterItem(carol->jid(), "Carol", "Work", false), 0);
        QVERIFY(QTest::qWaitFor(
            [&] { return Find(carol->jid()) && Find(carol->jid())->group == "Work"; }, 5000));
        const qsizetype mark = xmpp.receivedStanzas().size();
        QCOMPARE(session->RemoveRosterItem(carol->jid()), 0);
        // Both waits come before the list is read: the presence shows that the first stanza was
        // handled, the vanished item that the second was.
        QVERIFY(PresenceFromAlice(*carol, "unsubscribed"));
        QVERIFY(QTest::qWaitFor([&] { return Find(carol->jid()) == nullptr; }, 5000));
        const QStringList order = ServerSaw(mark, "type='unsubscribed'|id='remove1'");
        QCOMPARE(order.size(), 2);
        QVERIFY2(order[0].contains("type='unsubscribed'"), qPrintable(order.join('\n')));
        QVERIFY(order[1].contains("id='remove1'"));
    }

    void forgedPushChangesNothing() {
        const std::size_t before = session->Roster().count();
        g_callbacks = 0;
        // Goes to the full address with its resource, since a server answers an iq to the bare JID
        // itself. The push would remove Bob and add a stranger.
        bob->sendRaw("<iq type='set' id='push1' to='" + xmpp.jid("alice") +
                     "/pawpalio'><query xmlns='jabber:iq:roster'><item jid='" + bob->jid() +
                     "' name='Hacked' subscription='remove'/><item jid='" +
                     "evil@localhost' name='Evil'><group>Friends</group></item></query></iq>");
        // Stanzas from one sender keep their order: after this message the push was read.
        bob->sendRaw("<message to='" + xmpp.jid("alice") +
                     "/pawpalio'><body>after the push</body></message>");
        SessionEvent event;
        // PopEvent gives 0 once it has an event to hand over, so this waits for the message.
        QVERIFY(QTest::qWaitFor([&] { return session->PopEvent(event) == 0; }, 5000));
        QCOMPARE(event.body, std::string("after the push"));
        // One removal and one addition would leave this count unchanged, so the lookups by JID
        // below are needed as well.
        QCOMPARE(session->Roster().count(), before);
        QVERIFY(Find(bob->jid()));
        QCOMPARE(Find(bob->jid())->name, std::string("Bob"));
        QVERIFY(!Find("evil@localhost"));
        QCOMPARE(g_callbacks, 0);
    }

    // The server offers roster versioning: the relogin shows the roster cached at the
    // logout at once, without presences, and the server's answer changes nothing.
    void reloginShowsTheCachedRoster() {
        QCOMPARE(session->Disconnect(), 0);
        // Logging out empties the visible roster; what the next login shows must come from
        // elsewhere.
        QCOMPARE(session->Roster().count(), std::size_t(0));
        QCOMPARE(session->Connect(xmpp.host(), xmpp.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        // Checked without a wait right after Connect, so the item has to be there already.
        QVERIFY(Find(bob->jid()) != nullptr);
        QCOMPARE(Find(bob->jid())->group, std::string("Friends"));
        QCOMPARE(Find(bob->jid())->subscription, 3);
        QVERIFY(Find(bob->jid())->resources.empty());
        // After the answer to the fetch (a push it would have brought comes before this).
        QCOMPARE(session->SendPresence(PresenceAvailable, ""), 0);
        QVERIFY(bob->waitForPresenceFrom(xmpp.jid("alice")));
        // Just Bob: Carol was removed and the forged item never got in.
        QCOMPARE(session->Roster().count(), std::size_t(1));
        QCOMPARE(Find(bob->jid())->name, std::string("Bob"));
    }
};

QTEST_GUILESS_MAIN(SessionRosterTest)
#include "SessionRosterTest.moc"
