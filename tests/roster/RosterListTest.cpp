/*
 * Exercises a list of buddies and the presence of their devices: adding, updating, removing,
 * requests, lookups, display texts, copies and behaviour when memory runs out. Most tests fill a
 * fresh list with items from Item(), change it through its calls, then read it back by index,
 * through FindItem or with Jids(). For the failure test the program's global operator new is
 * replaced by one that obeys a static threshold, which FailBigAllocations sets and clears. Calls
 * that change the list return 0 for success, and presence entries are kept in the order in which
 * they were first added.
 */
#include <QTest>

#include <cstdlib>
#include <new>

#include "roster/RosterList.h"

// Lets a test make the next big allocation fail, as a full memory would.
static std::size_t g_failAllocationsFrom = 0;  // 0: never

// Replaces plain new for the program; the standard array form forwards to it as well. Strings and
// vectors with the default allocator therefore come through here, not just the list.
void* operator new(std::size_t size) {
    // Zero has to be tested first, because every size is >= 0 and each allocation would fail
    // otherwise.
    if (g_failAllocationsFrom != 0 && size >= g_failAllocationsFrom) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like a full memory, so at least one byte is
    // asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    // Plain new must report failure by throwing; callers do not expect null from it.
    throw std::bad_alloc();
}
// Has to be replaced along with new: the memory comes from malloc and must go back through free.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call this sized form instead of the one above, so both must free in the same
// way. The size is not needed.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Fields not passed are still set: Item("a@x") used as an update carries an empty name and the
// group "Friends".
RosterItem Item(const std::string& jid, const std::string& name = {},
                const std::string& group = "Friends") {
    RosterItem item;
    item.jid = jid;
    item.name = name;
    item.group = group;
    return item;
}

// Reads by index and keeps the order, so comparing the result checks positions as well as
// membership.
std::vector<std::string> Jids(const RosterList& list) {
    std::vector<std::string> jids;
    for (std::size_t i = 0; i < list.count(); ++i) {
        jids.push_back(list[i].jid);
    }
    return jids;
}

// The threshold is the bytes of 512 items, so short strings and small vectors still succeed while
// storage for many items fails. The destructor lifts it even when a failed QCOMPARE returns early
// from the test; otherwise later tests would fail too. It resets to 0, not to an earlier value, so
// two guards must not be nested.
struct FailBigAllocations {
    FailBigAllocations() { g_failAllocationsFrom = 512 * sizeof(RosterItem); }
    ~FailBigAllocations() { g_failAllocationsFrom = 0; }
};

}  // namespace

class RosterListTest : public QObject {
    Q_OBJECT

  private slots:
    // Past every size at which the storage grows, each item stays whole, in order, and is
    // found where it is.
    void growthKeepsEveryItem() {
        RosterList list;
        for (int i = 0; i < 5000; ++i) {
            RosterItem item = Item("b" + std::to_string(i) + "@x", "B" + std::to_string(i));
            item.subscription = i % 4;
            QCOMPARE(list.AddOrUpdateItem(item), 0);
            // Adding the entry inside the loop means that items already own resources when the
            // storage moves. The status is the item's number, so entries that end up with the
            // wrong buddy show: item 4999 must have status "4999" and subscription 4999 % 4 = 3.
            QCOMPARE(list.UpdatePresence(item.jid, "r", PresenceAway, std::to_string(i)), 0);
        }
        QCOMPARE(list.count(), std::size_t(5000));
        for (std::size_t i = 0; i < list.count(); ++i) {
            const std::string jid = "b" + std::to_string(i) + "@x";
            QCOMPARE(list[i].jid, jid);
            QCOMPARE(list[i].name, "B" + std::to_string(i));
            QCOMPARE(list[i].subscription, std::int32_t(i % 4));
            QCOMPARE(list[i].resources.size(), std::size_t(1));
            QCOMPARE(list[i].resources[0].status, std::to_string(i));
            QCOMPARE(list.FindItem(jid), std::optional<std::size_t>(i));
        }
    }

    void allocationFailuresLeaveTheListUnchanged() {
        RosterList empty;
        {
            // The inner block ends the guard before the checks that follow, which also need
            // memory.
            FailBigAllocations failing;
            // The very first item must already ask for room for at least 512 items, or this add
            // would succeed. Failure to get the first storage gives 1, failure to grow gives 2
            // further down.
            QCOMPARE(empty.AddOrUpdateItem(Item("a@x")), 1);
        }
        QCOMPARE(empty.count(), std::size_t(0));
        QVERIFY(!empty.FindItem("a@x"));
        // Memory back: the list takes items again.
        QCOMPARE(empty.AddOrUpdateItem(Item("a@x")), 0);
        QCOMPARE(Jids(empty), std::vector<std::string>{"a@x"});

        RosterList full;
        // With 1024 items in, the next add has to grow the storage, which the test relies on. A
        // change to how the list grows may call for another number here.
        for (int i = 0; i < 1024; ++i) {
            full.AddOrUpdateItem(Item("b" + std::to_string(i) + "@x"));
        }
        {
            FailBigAllocations failing;
            QCOMPARE(full.AddOrUpdateItem(Item("last@x")), 2);
            // Updating needs no storage and still works.
            QCOMPARE(full.AddOrUpdateItem(Item("b5@x", "Five")), 0);
        }
        QCOMPARE(full.count(), std::size_t(1024));
        QCOMPARE(full[0].jid, std::string("b0@x"));
        QCOMPARE(full[1023].jid, std::string("b1023@x"));
        QCOMPARE(full[5].name, std::string("Five"));
        QVERIFY(!full.FindItem("last@x"));
        QCOMPARE(full.AddOrUpdateItem(Item("last@x")), 0);
        // Index 1024 is the place right after b1023@x, so the failed attempt left neither a gap
        // nor a half-added item.
        QCOMPARE(full.FindItem("last@x"), std::optional<std::size_t>(1024));
        QCOMPARE(full[5].name, std::string("Five"));
    }

    void updateKeepsResourcesAndReplacesTheRest() {
        RosterList list;
        list.AddOrUpdateItem(Item("a@x", "Al", "Friends"));
        list.UpdatePresence("a@x", "home", PresenceAway, "walking");
        // Sets the pending flag, so that the 0 expected after the update is a real change.
        list.AddRequest("a@x");
        RosterItem changed = Item("a@x", "Alfred", "Work");
        changed.subscription = 3;
        changed.askSubscribe = 1;
        // The item passed in has no resources, yet the entry for "home" must survive: what a
        // roster item says replaces the old values, but presence is kept.
        QCOMPARE(list.AddOrUpdateItem(changed), 0);
        QCOMPARE(list.count(), std::size_t(1));
        const RosterItem& a = list[0];
        QCOMPARE(a.name, std::string("Alfred"));
        QCOMPARE(a.group, std::string("Work"));
        QCOMPARE(a.subscription, 3);
        QCOMPARE(a.askSubscribe, std::uint8_t(1));
        QCOMPARE(a.requestPending, std::uint8_t(0));  // a roster push answers the request
        QCOMPARE(a.resources.size(), std::size_t(1));
        QCOMPARE(a.resources[0].state, int(PresenceAway));
        QCOMPARE(a.resources[0].status, std::string("walking"));
    }

    void removeClosesTheGap() {
        RosterList list;
        for (const char* jid : {"a@x", "b@x", "c@x"}) {
            list.AddOrUpdateItem(Item(jid));
        }
        // The last item gets a resource to show that it moves along: c@x goes from index 2 to 1
        // and must still have its entry there.
        list.UpdatePresence("c@x", "r", PresenceXa, "");
        QCOMPARE(list.RemoveItem("a@x"), 0);
        QCOMPARE(Jids(list), (std::vector<std::string>{"b@x", "c@x"}));
        QCOMPARE(list[1].resources.size(), std::size_t(1));
        // Removing an address that is not in the list returns 1 and leaves the count alone.
        QCOMPARE(list.RemoveItem("a@x"), 1);
        QCOMPARE(list.count(), std::size_t(2));
    }

    void requests() {
        RosterList list;
        list.AddOrUpdateItem(Item("buddy@x", "Bud", "Friends"));
        QCOMPARE(list.AddRequest("buddy@x"), 0);
        QCOMPARE(list[0].group, std::string("Friends"));
        QCOMPARE(list[0].requestPending, std::uint8_t(1));

        // A request from an unknown address adds an item of its own, in the group "Requesting",
        // whereas one from a known buddy just sets the flag and leaves the group.
        QCOMPARE(list.AddRequest("stranger@x"), 0);
        QCOMPARE(list.count(), std::size_t(2));
        const RosterItem& s = list[1];
        QCOMPARE(s.name, std::string());
        QCOMPARE(s.group, std::string("Requesting"));
        QCOMPARE(s.subscription, 0);
        QCOMPARE(s.requestPending, std::uint8_t(1));
        QVERIFY(s.resources.empty());

        // Clearing drops the flag but keeps the item, which is still read at index 1 afterwards.
        QCOMPARE(list.ClearRequest("stranger@x"), 0);
        QCOMPARE(list[1].requestPending, std::uint8_t(0));
        QCOMPARE(list.ClearRequest("nobody@x"), 1);
    }

    void presenceUpdatesResources_data() {
        QTest::addColumn<QStringList>("presences");  // "resource,state" in arrival order
        QTest::addColumn<QStringList>("expected");   // "resource,state" per entry

        // A lone entry without a name is taken over by the first resource that has one, so the
        // buddy does not appear twice.
        QTest::newRow("no resource, then one: the same entry, now named")
            << QStringList{",6", "x,2"} << QStringList{"x,2"};
        // State 6 is offline. Without a resource it applies to both entries, which stay in the
        // list.
        QTest::newRow("bare unavailable takes every resource offline")
            << QStringList{"home,1", "work,3", ",6"} << QStringList{"home,6", "work,6"};
        QTest::newRow("bare unavailable, then two resources")
            << QStringList{",6", "home,1", "work,2"} << QStringList{"home,1", "work,2"};
        QTest::newRow("a resource, then none: the same entry")
            << QStringList{"x,1", ",6"} << QStringList{"x,6"};
        QTest::newRow("two resources, one leaves")
            << QStringList{"home,1", "work,3", "home,6"} << QStringList{"home,6", "work,3"};
        // The takeover needs a lone entry. Here ",2" becomes a third one, and "phone" is added
        // after it instead of naming it.
        QTest::newRow("with two entries an empty resource is a third, and stays unnamed")
            << QStringList{"home,1", "work,1", ",2", "phone,1"}
            << QStringList{"home,1", "work,1", ",2", "phone,1"};
    }
    void presenceUpdatesResources() {
        QFETCH(QStringList, presences);
        QFETCH(QStringList, expected);
        RosterList list;
        list.AddOrUpdateItem(Item("a@x"));
        for (const QString& p : presences) {
            // split() keeps empty parts, so ",6" gives an empty resource and "6".
            const QStringList parts = p.split(',');
            QCOMPARE(list.UpdatePresence("a@x", parts[0].toStdString(), parts[1].toInt(), "s"), 0);
        }
        QStringList got;
        for (const ResourceEntry& e : list[0].resources) {
            got << QString::fromStdString(e.resource) + ',' + QString::number(e.state);
        }
        QCOMPARE(got, expected);
    }

    // What stands for a buddy on several devices: online while any is, the status of the
    // highest priority among those online, then the newest.
    void shownResource_data() {
        QTest::addColumn<QStringList>("presences");  // "resource,state,priority" in order
        QTest::addColumn<QString>("shown");          // "resource,state"; empty: none
        QTest::addColumn<bool>("online");
        QTest::newRow("none yet") << QStringList{} << "" << false;
        QTest::newRow("higher priority wins")
            << QStringList{"phone,2,5", "desk,1,10", "tablet,1,0"} << "desk,1" << true;
        // Newest goes by the last update, not by position: phone was added first, but its second
        // presence came after desk's, so "phone,4" is shown.
        QTest::newRow("same priority: the newest")
            << QStringList{"phone,1,0", "desk,2,0", "phone,4,0"} << "phone,4" << true;
        // Being online is weighed before priority: desk has 50 but went offline, so phone wins
        // with -1.
        QTest::newRow("online beats a higher offline one")
            << QStringList{"desk,1,50", "phone,5,-1", "desk,6,50"} << "phone,5" << true;
        QTest::newRow("all offline: the last to leave")
            << QStringList{"desk,1,0", "phone,1,0", "phone,6,0", "desk,6,0"} << "desk,6" << false;
        QTest::newRow("bare unavailable at login, then a phone")
            << QStringList{",6,0", "phone,2,0"} << "phone,2" << true;
        // State 7 does not count as online, yet the entry is still the one shown. A shown entry is
        // therefore no proof that the buddy is online.
        QTest::newRow("a request is no presence") << QStringList{",7,0"} << ",7" << false;
    }
    void shownResource() {
        QFETCH(QStringList, presences);
        QFETCH(QString, shown);
        QFETCH(bool, online);
        RosterList list;
        list.AddOrUpdateItem(Item("a@x"));
        for (const QString& p : presences) {
            const QStringList parts = p.split(',');
            list.UpdatePresence("a@x", parts[0].toStdString(), parts[1].toInt(), "",
                                parts[2].toInt());
        }
        const ResourceEntry* entry = list[0].ShownResource();
        // A buddy without entries has no shown resource and gives null, which becomes an empty
        // string to match the row "none yet".
        QCOMPARE(entry != nullptr
                     ? QString::fromStdString(entry->resource) + ',' + QString::number(entry->state)
                     : QString(),
                 shown);
        QCOMPARE(list[0].IsOnline(), online);
    }

    void presenceFromAStrangerChangesNothing() {
        RosterList list;
        list.AddOrUpdateItem(Item("a@x"));
        // The result is 0 although nothing was stored, so it cannot be used to tell whether the
        // address is in the list. Unlike AddRequest, presence never adds the item.
        QCOMPARE(list.UpdatePresence("b@x", "r", PresenceAvailable, ""), 0);
        QCOMPARE(list.count(), std::size_t(1));
        QVERIFY(list[0].resources.empty());
    }

    // Servers may keep the letter case a buddy typed; the buddy is still the one buddy.
    void addressesIgnoreLetterCase() {
        RosterList list;
        // Both items have the name "Rex", so a search that went by name instead of address would
        // hit the wrong one.
        list.AddOrUpdateItem(Item("max@x", "Rex"));
        list.AddOrUpdateItem(Item("rex@kennel.test", "Rex"));
        list.UpdatePresence("Rex@Kennel.Test", "PawPalio", PresenceAvailable, "");
        QCOMPARE(list[1].resources.size(), std::size_t(1));
        QCOMPARE(list.AddRequest("REX@kennel.test"), 0);
        QCOMPARE(list.count(), std::size_t(2));
        QCOMPARE(list[1].requestPending, std::uint8_t(1));
        QCOMPARE(list.RemoveItem("Max@X"), 0);
        // Removing max@x, spelled in other case, moves the remaining buddy from index 1 to 0.
        QVERIFY(list.FindItem("REX@KENNEL.TEST") == std::optional<std::size_t>(0));
    }

    // With k = 0 the label is the buddy alone; from 1 on it adds resource k - 1. The item has two
    // resources, so 3 and -1 are out of range and fall back to the plain label.
    void itemLabel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("preferName");
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("label");
        QTest::newRow("name") << "Al" << true << 0 << "Al";
        QTest::newRow("jid when asked") << "Al" << false << 0 << "a@x";
        QTest::newRow("jid when no name") << "" << true << 0 << "a@x";
        QTest::newRow("first resource") << "Al" << true << 1 << "Al/home";
        QTest::newRow("unnamed resource") << "Al" << true << 2 << "Al/(unnamed resource)";
        QTest::newRow("no such resource") << "Al" << true << 3 << "Al";
        QTest::newRow("negative") << "Al" << true << -1 << "Al";
    }
    void itemLabel() {
        QFETCH(QString, name);
        QFETCH(bool, preferName);
        QFETCH(int, k);
        QFETCH(QString, label);
        RosterItem item = Item("a@x", name.toStdString());
        item.resources = {{"home", PresenceAvailable, ""}, {"", PresenceAway, ""}};
        QCOMPARE(QString::fromStdString(item.ItemLabel(preferName, k)), label);
    }

    // The text is the state's label, followed by a colon and the status if there is one. States
    // outside 1 to 7 give "?" but keep the status, so -1 with "x" reads "?: x".
    void presenceText_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << ""
                           << "?";
        QTest::newRow("1") << 1 << ""
                           << "Online";
        QTest::newRow("2 with status") << 2 << "walking"
                                       << "Away: walking";
        QTest::newRow("3") << 3 << ""
                           << "Free for chat";
        QTest::newRow("4") << 4 << ""
                           << "Do Not Disturb";
        QTest::newRow("5") << 5 << ""
                           << "Extended Away";
        QTest::newRow("6") << 6 << ""
                           << "Offline";
        QTest::newRow("7 requesting") << 7 << "Requesting"
                                      << "Requesting: Requesting";
        QTest::newRow("8") << 8 << ""
                           << "?";
        QTest::newRow("negative") << -1 << "x"
                                  << "?: x";
    }
    void presenceText() {
        QFETCH(int, state);
        QFETCH(QString, status);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(PresenceText(state, status.toStdString())), text);
    }

    void copyIsIndependent() {
        RosterList list;
        list.AddOrUpdateItem(Item("a@x"));
        list.UpdatePresence("a@x", "r", PresenceAvailable, "");
        RosterList copy;
        // The target already holds an item, so the assignment must replace the content and not add
        // to it.
        copy.AddOrUpdateItem(Item("old@x"));
        copy = list;
        QCOMPARE(Jids(copy), std::vector<std::string>{"a@x"});
        // Changes the original after copying: if the two shared their entries, the copy would now
        // show offline too.
        list.UpdatePresence("a@x", "r", PresenceOffline, "");
        list.Clear();
        QCOMPARE(list.count(), std::size_t(0));
        QCOMPARE(copy.count(), std::size_t(1));
        QCOMPARE(copy[0].resources[0].state, int(PresenceAvailable));
        // Nor does the copy reach back.
        QCOMPARE(copy.AddOrUpdateItem(Item("new@x")), 0);
        QCOMPARE(list.count(), std::size_t(0));
        QVERIFY(!list.FindItem("new@x"));
    }

    // Lookups find the item where it is now, after removals, in copies and after Clear.
    void lookupsFollowTheItems() {
        RosterList list;
        for (const char* jid : {"a@x", "b@x", "c@x", "d@x"}) {
            list.AddOrUpdateItem(Item(jid));
        }
        // The items behind b@x move up by one, so a stored position for c@x or d@x must change
        // from 2 to 1 and from 3 to 2.
        list.RemoveItem("b@x");
        QCOMPARE(list.FindItem("a@x"), std::optional<std::size_t>(0));
        QCOMPARE(list.FindItem("c@x"), std::optional<std::size_t>(1));
        QCOMPARE(list.FindItem("d@x"), std::optional<std::size_t>(2));
        QCOMPARE(list.FindItem("b@x"), std::nullopt);
        // Goes through the address to reach the item. With a stale position the entry would miss
        // d@x, which is why c@x is checked to have none.
        list.UpdatePresence("d@x", "r", PresenceDnd, "");
        QCOMPARE(list[2].resources.size(), std::size_t(1));
        QVERIFY(list[1].resources.empty());
        // Copy construction, where the test above uses assignment. After the next removal d@x is
        // at 2 in the copy and at 1 in the original, so each needs its own positions.
        RosterList copy = list;
        list.RemoveItem("a@x");
        QCOMPARE(copy.FindItem("d@x"), std::optional<std::size_t>(2));
        QCOMPARE(list.FindItem("d@x"), std::optional<std::size_t>(1));
        list.Clear();
        QCOMPARE(list.FindItem("c@x"), std::nullopt);
        // c@x was at index 0 before Clear, and now has to be found as a newly added item.
        list.AddOrUpdateItem(Item("c@x"));
        QCOMPARE(list.FindItem("c@x"), std::optional<std::size_t>(0));
    }
};

// This test has a main() of its own, which keeps the replaced new and delete out of the other test
// programs.
QTEST_GUILESS_MAIN(RosterListTest)
#include "RosterListTest.moc"
