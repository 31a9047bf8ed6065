// The main window's buddy tree, filled from roster lists made here (the server's side is
// in MainWindowTreeIntegrationTest).

#include <QHelpEvent>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include "app/MessageTexts.h"
#include "roster/ui/StatusImages.h"
#include "tests/app/GuiDriver.h"
#include "tests/app/TreeShown.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/StanzaXml.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"

namespace {

// Without `resources` the item has no presence at all, which the tree shows with image 4, Offline.
// Fields not set here keep their defaults; a test that needs another one, as
// requestThatDidNotArrive does with askSubscribe, sets it on the result.
RosterItem Item(const std::string& jid, const std::string& name, const std::string& group,
                std::vector<ResourceEntry> resources = {}) {
    RosterItem item;
    item.jid = jid;
    item.name = name;
    item.group = group;
    item.resources = std::move(resources);
    return item;
}

// A presence or roster stanza with the given attributes on its top element.
struct Stanza {
    // The recipient is null, so the stanza gets no "to". `message` is set in the initializer list
    // because node(), called in the body, already reads it.
    Stanza(LmMessageType type, std::initializer_list<std::pair<const char*, std::string>> attrs)
        : message(lm_message_new(nullptr, type)) {
        for (const auto& [name, value] : attrs) {
            lm_message_node_set_attribute(node(), name, value.c_str());
        }
    }
    // Gives back the one reference that lm_message_new returned. A handler may therefore use
    // `message` only while the Stanza is in scope, which is why the tests call it in the same
    // block.
    ~Stanza() { lm_message_unref(message); }
    LmMessageNode* node() const { return lm_message_get_node(message); }
    LmMessage* message;
};

}  // namespace

// Each test makes its own window and feeds it in one of two ways: a RosterList built here and
// handed over by Tick(), or stanzas put through SessionHandlers into the session's own list,
// followed by a dispatcher tick. The result is then read off the tree, mostly as Shown() strings
// of the form "group: label=image". No server takes part, so nothing is ever confirmed from
// outside.
class MainWindowTreeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

    // A roster like a server's: two groups, a buddy on two resources, one without any
    // presence yet, a stranger asking, and two buddies with the same nickname.
    static RosterList SampleRoster() {
        // Six buddies give seven entries in four groups, since Bob has one for each of his two
        // resources. Several tests rely on these exact names, images and counts, so a change here
        // has to be followed there.
        RosterList list;
        list.AddOrUpdateItem(
            Item("bob@localhost", "Bob", "Friends",
                 {{"home", PresenceAvailable, ""}, {"work", PresenceAway, "lunch"}}));
        list.AddOrUpdateItem(Item("carol@localhost", "", "Unfiled"));
        // A single resource with an empty name adds nothing to the label: the entry reads "Sam",
        // not "Sam/". The two Sams differ in JID, group and presence (7 against 6), so a mix-up
        // between them shows in the image.
        list.AddOrUpdateItem(Item("sam@one.example", "Sam", "Friends", {{"", PresenceDnd, ""}}));
        list.AddOrUpdateItem(Item("sam@two.example", "Sam", "Work", {{"", PresenceXa, ""}}));
        // Eve is no filed buddy: AddRequest puts her on the list and the presence set next gives
        // her image 10. The tree shows her under "Requesting" with her JID as the label.
        list.AddRequest("eve@localhost");
        list.UpdatePresence("eve@localhost", "", PresenceRequesting, "Requesting");
        list.AddOrUpdateItem(Item("al@localhost", "al", "Friends", {{"", PresenceChat, ""}}));
        return list;
    }

    // Hands `list` to the window as the session's callback would and lets a tick pass.
    static void Tick(CMainWindowDlg& window, RosterList& list) {
        // Both calls are needed. The first only announces the list, the second copies it and
        // rebuilds the tree, so `list` has to be alive and in its final state when the tick runs.
        window.dispatcher().OnRosterChanged(&list);
        window.dispatcher().Tick();
    }

  private slots:
    // Qt Test runs init() and cleanup() around every test function and every data row, so no row
    // sees settings left by another. The windows are locals of the tests and are gone before
    // cleanup() drops the home.
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() { home.reset(); }

    void rosterBecomesTheTree() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            RosterList list = SampleRoster();
            Tick(window, list);
            // al comes before Bob, although the roster got them the other way round and "B" sorts
            // before "a" by character code: the expected order ignores case. Carol has no
            // nickname, so her JID is the label.
            QCOMPARE(Shown(window.RosterTree()),
                     (QStringList{"Friends: al=8, Bob/home=3, Bob/work=5, Sam=7",
                                  "Requesting: eve@localhost=10", "Unfiled: carol@localhost=4",
                                  "Work: Sam=6"}));
            for (int g = 0; g < window.RosterTree()->topLevelItemCount(); ++g) {
                QVERIFY(window.RosterTree()->topLevelItem(g)->isExpanded());
            }
            // Each entry is its buddy's: the two Sams keep one each, in their own groups.
            QCOMPARE(window.RosterTree()->GroupCount(), std::size_t(4));
            // al, Bob twice, two Sams, Eve and Carol make 7. The count is of entries, not of
            // roster items, of which there are 6.
            QCOMPARE(window.RosterTree()->BuddyCount(), std::size_t(7));
            QCOMPARE(CRosterTreeCtrl::JidOf(window.RosterTree()->GroupEntry("Work")->child(0)),
                     std::string("sam@two.example"));

            // A presence change and a new buddy: the entries stay, only images change.
            QTreeWidgetItem* home = Entry(window.RosterTree(), "Bob/home");
            list.UpdatePresence("bob@localhost", "home", PresenceAway, "");
            // Answering the request does not file Eve anywhere. Her image goes from 10 to 3, but
            // she stays under "Requesting" until an item update names another group, as
            // treeFollowsTheRoster does with "Pals".
            list.ClearRequest("eve@localhost");
            list.UpdatePresence("eve@localhost", "", PresenceAvailable, "");
            list.AddOrUpdateItem(Item("zoe@localhost", "Zoe", "Friends"));
            Tick(window, list);
            // Compares pointers, not texts: an entry that was deleted and made again with the same
            // label would fail here. Selection and an open label editor hang on the entry itself,
            // so a rebuild has to reuse it.
            QCOMPARE(Entry(window.RosterTree(), "Bob/home"), home);
            QCOMPARE(Shown(window.RosterTree()),
                     (QStringList{"Friends: al=8, Bob/home=5, Bob/work=5, Sam=7, Zoe=4",
                                  "Requesting: eve@localhost=3", "Unfiled: carol@localhost=4",
                                  "Work: Sam=6"}));

            // A logout empties the list: the tree and both maps follow.
            RosterList empty;
            Tick(window, empty);
            QCOMPARE(window.RosterTree()->topLevelItemCount(), 0);
            QCOMPARE(window.RosterTree()->GroupCount(), std::size_t(0));
            QCOMPARE(window.RosterTree()->BuddyCount(), std::size_t(0));
        });
    }

    // The tree shows what the roster holds now: an answered request, a buddy filed in
    // another group, a new nickname and a removal leave no stale entry behind; an entry
    // moves or takes its new label, it is not made again.
    void treeFollowsTheRoster() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            CRosterTreeCtrl* tree = window.RosterTree();
            RosterList list = SampleRoster();
            Tick(window, list);
            QTreeWidgetItem* home = Entry(tree, "Bob/home");
            QTreeWidgetItem* al = tree->BuddyEntry("al@localhost");

            list.ClearRequest("eve@localhost");
            list.UpdatePresence("eve@localhost", "", PresenceAvailable, "");
            list.AddOrUpdateItem(Item("eve@localhost", "Eve", "Pals"));
            // This update carries no resources, yet Bob is expected in Work with home=3 and work=5
            // as before. An item update changes name and group and leaves the known presences
            // alone, as a roster push says nothing about presence.
            list.AddOrUpdateItem(Item("bob@localhost", "Bob", "Work"));
            list.AddOrUpdateItem(Item("al@localhost", "Alan", "Friends"));
            list.RemoveItem("carol@localhost");
            Tick(window, list);
            QCOMPARE(Shown(tree), (QStringList{"Friends: Alan=8, Sam=7", "Pals: Eve=3",
                                               "Work: Bob/home=3, Bob/work=5, Sam=6"}));
            QCOMPARE(Entry(tree, "Bob/home"), home);
            QCOMPARE(tree->BuddyEntry("al@localhost"), al);
            QCOMPARE(Entry(tree, "eve@localhost"), nullptr);
            // Alan, Eve, two Sams and Bob's two entries make 6. Three groups are left, because
            // "Unfiled" and "Requesting" lost their last entry and go with it.
            QCOMPARE(tree->BuddyCount(), std::size_t(6));
            QCOMPARE(tree->GroupCount(), std::size_t(3));

            // Only the Sam with this JID may move. The other one has the same label and sits in
            // Work, so a lookup by nickname could take the wrong entry.
            list.AddOrUpdateItem(Item("sam@one.example", "Sam", "Dogs", {{"", PresenceDnd, ""}}));
            Tick(window, list);
            QCOMPARE(Shown(tree), (QStringList{"Dogs: Sam=7", "Friends: Alan=8", "Pals: Eve=3",
                                               "Work: Bob/home=3, Bob/work=5, Sam=6"}));
        });
    }

    // A buddy on several devices, through the session's presence handler: one entry for
    // each device while more than one is there; with one left, or none, one entry for the
    // buddy showing the presence that stands for him.
    void aBuddyOnSeveralDevices_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("shown");
        // The unavailable from the bare JID names no device. It must not count as one, or Bob
        // would get a third entry beside home and phone.
        QTest::newRow("the bare JID's unavailable at login, then two devices")
            << "<presence from='bob@localhost' type='unavailable'/>"
               "<presence from='bob@localhost/home'><priority>5</priority></presence>"
               "<presence from='bob@localhost/phone'><show>away</show></presence>"
            << "Friends: Bob/home=3, Bob/phone=5";
        // A presence without <priority> counts as 0, so home with 5 stands for Bob at first. Once
        // home is gone, phone is the only device: the label loses its resource and the image is
        // phone's, 5 for away.
        QTest::newRow("the device with the higher priority leaves")
            << "<presence from='bob@localhost/home'><priority>5</priority></presence>"
               "<presence from='bob@localhost/phone'><show>away</show></presence>"
               "<presence from='bob@localhost/home' type='unavailable'/>"
            << "Friends: Bob=5";
        QTest::newRow("one device left, the other one back")
            << "<presence from='bob@localhost/home'/><presence from='bob@localhost/phone'/>"
               "<presence from='bob@localhost/phone' type='unavailable'/>"
               "<presence from='bob@localhost/phone'><show>dnd</show></presence>"
            << "Friends: Bob/home=3, Bob/phone=7";
        // An unavailable from the bare JID ends every resource at once. Two devices become none,
        // and what remains is one entry with image 4.
        QTest::newRow("he logs out everywhere")
            << "<presence from='bob@localhost/home'/><presence from='bob@localhost/phone'/>"
               "<presence from='bob@localhost' type='unavailable'/>"
            << "Friends: Bob=4";
    }
    void aBuddyOnSeveralDevices() {
        QFETCH(QString, xml);
        QFETCH(QString, shown);
        CMainWindowDlg window;
        CJabberSession& session = Linked(window.dispatcher().Session());
        session.Roster().AddOrUpdateItem(Item("bob@localhost", "Bob", "Friends"));
        const StanzaXml stanzas(xml.toStdString());
        // Checked before use, so that a typo in a row's XML fails here and not later as a tree
        // that looks wrong.
        QVERIFY(stanzas.wellFormed());
        // The stanzas go in one after the other with no tick between them. The order within a row
        // matters, while the tree sees only the state after the last one.
        for (LmMessage* stanza : stanzas.stanzas()) {
            // The handler and connection arguments are null; the session reaches the callback
            // through the user data pointer.
            SessionHandlers::Presence(nullptr, nullptr, stanza, &session);
        }
        window.dispatcher().OnRosterChanged(&session.Roster());
        window.dispatcher().Tick();
        QCOMPARE(Shown(window.RosterTree()), QStringList{shown});
        // This list belongs to the session, unlike the local RosterLists of other tests, so the
        // test empties it itself.
        session.Roster().Clear();
    }

    // The session's own list is taken once on the next tick, however often it changed.
    void sessionListIsCopiedOnTheTick() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            RosterList& roster = window.dispatcher().Session().Roster();
            for (int i = 0; i < 50; ++i) {
                roster.AddOrUpdateItem(Item("b" + std::to_string(i) + "@localhost", "", "Friends"));
                window.dispatcher().OnRosterChanged(&roster);
            }
            // Fifty announcements and still no entry: OnRosterChanged does no tree work of its
            // own. If it did, a login with a long roster would rebuild the tree once for every
            // item.
            QCOMPARE(window.RosterTree()->BuddyCount(), std::size_t(0));
            window.dispatcher().Tick();
            QCOMPARE(window.dispatcher().RosterCopy().count(), std::size_t(50));
            // The copy keeps the order of insertion, so index 49 holds the buddy added last.
            QCOMPARE(window.dispatcher().RosterCopy()[49].jid, std::string("b49@localhost"));
            QCOMPARE(window.RosterTree()->topLevelItem(0)->childCount(), 50);
            roster.RemoveItem("b0@localhost");
            window.dispatcher().OnRosterChanged(&roster);
            window.dispatcher().Tick();
            QCOMPARE(window.dispatcher().RosterCopy().count(), std::size_t(49));
            roster.Clear();
        });
    }

    void outsideTextsArePlainLabels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("resources");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");  // over the image
        // One resource alone is not named in the label, so "x" does not show. Its status text is
        // markup too, and the tip must give it back letter for letter.
        QTest::newRow("markup nickname") << "<b>Bob</b><img src=x>"
                                         << "bob@localhost"
                                         << "Friends" << QStringList{"x"} << "<b>Bob</b><img src=x>"
                                         << "Online: <b>busy</b>";
        QTest::newRow("markup group") << "Bob"
                                      << "bob@localhost"
                                      << "<i>&amp;</i>" << QStringList() << "Bob"
                                      << "Offline";
        // Even with nothing to show, the item gets an entry with an empty label; it is not
        // dropped.
        QTest::newRow("empty jid and name") << ""
                                            << ""
                                            << "Unfiled" << QStringList{""} << ""
                                            << "Online: <b>busy</b>";
        // An empty group name stays empty in the tree and is not turned into "Unfiled" on the way.
        QTest::newRow("empty group") << "Bob"
                                     << "bob@localhost"
                                     << "" << QStringList() << "Bob"
                                     << "Offline";
        QTest::newRow("very long name")
            << QString(500, 'n') << "bob@localhost"
            << "Friends" << QStringList{""} << QString(500, 'n') << "Online: <b>busy</b>";
        // The second resource, "d", is there only because a label names its resource when there is
        // more than one. The slashes inside "a/b/c" stay as they are after the one that joins it
        // to "Bob".
        QTest::newRow("resources with slashes")
            << "Bob"
            << "bob@localhost"
            << "Friends" << QStringList{"a/b/c", "d"} << "Bob/a/b/c"
            << "Online: <b>busy</b>";
        QTest::newRow("UTF-8 and control characters")
            << QString::fromUtf8("Zoë\t\x01") << "zoe@localhost" << QString::fromUtf8("Grüße")
            << QStringList() << QString::fromUtf8("Zoë\t\x01") << "Offline";
    }
    void outsideTextsArePlainLabels() {
        QFETCH(QString, name);
        QFETCH(QString, jid);
        QFETCH(QString, group);
        QFETCH(QStringList, resources);
        QFETCH(QString, label);
        QFETCH(QString, tip);
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            RosterItem item = Item(jid.toStdString(), name.toStdString(), group.toStdString());
            // Every resource gets the same presence and status. A row with resources therefore
            // expects "Online: <b>busy</b>" as its tip, and a row without them "Offline".
            for (const QString& resource : resources) {
                item.resources.push_back(
                    {resource.toStdString(), PresenceAvailable, "<b>busy</b>"});
            }
            RosterList list;
            list.AddOrUpdateItem(item);
            Tick(window, list);
            QTreeWidgetItem* entry = Entry(window.RosterTree(), label.toStdString());
            QVERIFY(entry != nullptr);
            QCOMPARE(entry->text(0), label);
            QCOMPARE(entry->parent()->text(0), group);
            window.RosterTree()->repaint();
            const QRect r = window.RosterTree()->visualItemRect(entry);
            // 11 pixels from the left edge of the entry lies on the status image. ToolTipAt
            // returns plain text, so the tags are compared unescaped.
            QCOMPARE(window.RosterTree()->ToolTipAt(QPoint(r.left() + 11, r.center().y())), tip);
        });
    }

    // Through the session's own handlers: a burst of presences, most of them odd, and a
    // push that removes someone unknown. The tree shows what the rules make of them.
    void burstOfOddStanzas() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            auto& session = Linked(window.dispatcher().Session());
            RosterList& roster = session.Roster();
            roster.AddOrUpdateItem(Item("bob@localhost", "Bob", "Friends"));
            window.dispatcher().OnRosterChanged(&roster);
            for (int i = 0; i < 2000; ++i) {
                Stanza p(LM_MESSAGE_TYPE_PRESENCE,
                         {{"from", "bob@localhost/r" + std::to_string(i)}});
                // Odd numbers are away. Even ones carry a <show> value that XMPP does not define,
                // which counts as plain available: r0 ends with ImageAvailable and r3 with
                // ImageAway.
                lm_message_node_add_child(p.node(), "show", i % 2 ? "away" : "sideways");
                SessionHandlers::Presence(nullptr, nullptr, p.message, &session);
            }
            // The first three name nobody and the stranger is on no roster, so these four add
            // nothing. r1 leaves, r2 only changes its image, and the bare JID and "a/b" add one
            // entry each: 2000 - 1 + 1 + 1 = 2001.
            const std::vector<std::pair<const char*, std::string>> odd[] = {
                {},
                {{"from", ""}},
                {{"from", "/"}},
                {{"from", "bob@localhost"}, {"type", "probe"}},
                {{"from", "bob@localhost/r1"}, {"type", "unavailable"}},
                {{"from", "bob@localhost/r2"}, {"type", "no such type"}},
                {{"from", "bob@localhost/a/b"}},  // Bob's, a resource that holds "/"
                {{"from", "stranger@localhost/<b>"}}};
            for (const auto& attrs : odd) {
                // Built without attributes, since the constructor takes an initializer list and a
                // row here is a vector; the loop below sets them. For the first row the stanza
                // goes out with no "from" at all.
                Stanza p(LM_MESSAGE_TYPE_PRESENCE, {});
                for (const auto& [name, value] : attrs) {
                    lm_message_node_set_attribute(p.node(), name, value.c_str());
                }
                SessionHandlers::Presence(nullptr, nullptr, p.message, &session);
            }
            // The push has no "from", which in XMPP means it comes from the user's own account, so
            // it is not turned down as a forgery would be. What is tested is the removal of a JID
            // that was never there.
            Stanza push(LM_MESSAGE_TYPE_IQ, {{"type", "set"}});
            LmMessageNode* query = lm_message_node_add_child(push.node(), "query", nullptr);
            lm_message_node_set_attribute(query, "xmlns", "jabber:iq:roster");
            LmMessageNode* gone = lm_message_node_add_child(query, "item", nullptr);
            lm_message_node_set_attribute(gone, "jid", "unknown@localhost");
            lm_message_node_set_attribute(gone, "subscription", "remove");
            SessionHandlers::Iq(nullptr, nullptr, push.message, &session);
            window.dispatcher().Tick();

            QCOMPARE(window.dispatcher().RosterCopy().count(), std::size_t(1));
            const QTreeWidgetItem* friends = window.RosterTree()->GroupEntry("Friends");
            // One entry per resource still there (r1 left), and one more for the presence
            // without a resource.
            QCOMPARE(friends->childCount(), 2001);
            // The resource starts after the first slash and keeps the later ones:
            // "bob@localhost/a/b" is Bob's device "a/b", not a buddy "bob@localhost/a".
            QCOMPARE(CRosterTreeCtrl::ImageOf(Entry(window.RosterTree(), "Bob/a/b")),
                     int(ImageAvailable));
            QCOMPARE(CRosterTreeCtrl::ImageOf(Entry(window.RosterTree(), "Bob/r0")),
                     int(ImageAvailable));
            QCOMPARE(Entry(window.RosterTree(), "Bob/r1"), nullptr);
            QCOMPARE(CRosterTreeCtrl::ImageOf(Entry(window.RosterTree(), "Bob/r2")),
                     int(ImageUnknown));
            QCOMPARE(CRosterTreeCtrl::ImageOf(Entry(window.RosterTree(), "Bob/r3")),
                     int(ImageAway));
            // The probe came from the bare JID. Beside other resources it needs a name of its own
            // in the label, and a presence type the tree has no image for gives ImageUnknown, as
            // for r2.
            QCOMPARE(CRosterTreeCtrl::ImageOf(Entry(window.RosterTree(), "Bob/(unnamed resource)")),
                     int(ImageUnknown));
            QCOMPARE(window.RosterTree()->topLevelItemCount(), 1);
            roster.Clear();
        });
    }

    void deleteBuddy_data() {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("entries");  // that go
        // The result is 0 when entries were taken away and 1 when the text is no buddy's JID. A
        // group's name counts as unknown, so DeleteBuddy cannot remove a group.
        QTest::newRow("a buddy") << "al@localhost" << 0 << 1;
        QTest::newRow("a buddy online twice") << "bob@localhost" << 0 << 2;
        QTest::newRow("a group's text") << "Friends" << 1 << 0;
        QTest::newRow("no such buddy") << "nobody@localhost" << 1 << 0;
    }
    void deleteBuddy() {
        QFETCH(QString, jid);
        QFETCH(int, result);
        QFETCH(int, entries);
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            RosterList list = SampleRoster();
            Tick(window, list);
            const std::size_t before = window.RosterTree()->BuddyCount();
            // Takes all entries of that JID, two for Bob, out of the tree at once, without waiting
            // for the roster.
            QCOMPARE(window.DeleteBuddy(jid.toStdString()), result);
            QCOMPARE(window.RosterTree()->BuddyCount(), before - std::size_t(entries));
            QCOMPARE(window.RosterTree()->BuddyEntry(jid.toStdString()), nullptr);
            // No server confirmed a removal: the roster keeps the buddy, and the next
            // rebuild brings its entries back.
            QCOMPARE(window.dispatcher().RosterCopy().count(), list.count());
            Tick(window, list);
            QCOMPARE(window.RosterTree()->BuddyCount(), before);
        });
    }

    void treeCommandsReachTheWindow_data() {
        QTest::addColumn<QString>("entry");
        // Holds either a menu command or a key code. Qt::Key_Delete is 0x01000007, far above 32857
        // to 32861, so the test can tell them apart by value.
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("editing");
        QTest::newRow("group, rename") << "Friends" << 32857 << false << false << true;
        QTest::newRow("group, delete") << "Friends" << 32858 << true << false << false;
        QTest::newRow("buddy, chat") << "al" << 32859 << false << false << false;
        QTest::newRow("buddy, rename") << "al" << 32860 << false << false << true;
        QTest::newRow("buddy, delete") << "al" << 32861 << false << true << false;
        QTest::newRow("buddy, Delete key") << "al" << int(Qt::Key_Delete) << false << true << false;
        // Unlike the menu's delete on a group, which brings up the notice, the key on a group does
        // nothing at all.
        QTest::newRow("group, Delete key")
            << "Friends" << int(Qt::Key_Delete) << false << false << false;
    }
    void treeCommandsReachTheWindow() {
        QFETCH(QString, entry);
        QFETCH(int, command);
        QFETCH(bool, notice);
        QFETCH(bool, deleted);
        QFETCH(bool, editing);
        // Declared before the window, so it outlives it: a prompt raised while the window closes
        // is still recorded, and the list can be read after the run.
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            RosterList list = SampleRoster();
            Tick(window, list);
            QTreeWidgetItem* item = entry == "Friends"
                                        ? window.RosterTree()->GroupEntry("Friends")
                                        : Entry(window.RosterTree(), entry.toStdString());
            window.RosterTree()->setCurrentItem(item);
            if (command == Qt::Key_Delete) {
                QTest::keyClick(window.RosterTree(), Qt::Key_Delete);
            } else {
                window.RosterTree()->OnCommand(command);
            }
            QCoreApplication::processEvents();  // where a rename starts
            // Compared with the flag in both directions, so the rows that delete nothing also
            // prove that al is still there.
            QCOMPARE(Entry(window.RosterTree(), "al") == nullptr, deleted);
            QCOMPARE(window.RosterTree()->IsEditingLabel(), editing);
            QVERIFY(window.isVisible());
        });
        if (notice) {
            QCOMPARE(prompts.texts(), std::vector<std::string>{kNotImplemented});
            QCOMPARE(prompts.shown[0].caption, std::string("Pawpalio"));
        } else {
            QCOMPARE(prompts.shown.size(), std::size_t(0));
        }
    }

    // Logged out, nothing can be saved: a rename and a drag leave the tree as it was.
    void withoutTheServerNothingIsRenamedOrMoved() {
        // The session is not passed through Linked() here, so it counts as logged out. All three
        // calls then return 1 and change nothing.
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            RosterList list = SampleRoster();
            Tick(window, list);
            CRosterTreeCtrl* tree = window.RosterTree();
            QCOMPARE(window.RenameBuddy("al@localhost", "Alan"), 1);
            QCOMPARE(window.MoveBuddy("al@localhost", "Work"), 1);
            QCOMPARE(window.RenameGroup("Friends", "Pals"), 1);
            // A drag enters through the tree and not through the window's MoveBuddy, so it is
            // tried on its own. "Friends" still has al after it, which proves that the tree did
            // not run ahead of the refusal.
            tree->MoveBuddyNode(Entry(tree, "al"), tree->GroupEntry("Work"));
            QCOMPARE(Shown(tree).first(),
                     QStringLiteral("Friends: al=8, Bob/home=3, Bob/work=5, Sam=7"));
            // A stranger's request is nobody's roster item yet, connected or not.
            QCOMPARE(window.RenameBuddy("eve@localhost", "Eve"), 1);
        });
    }

    // An error answering the user's buddy request is said, once.
    void requestThatDidNotArrive() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            auto& session = Linked(window.dispatcher().Session());
            RosterItem rex = Item("rex@kennel.test", "Rex", "Friends");
            // Marks the user's own request as still open. The error that follows is thereby an
            // answer to it and not just a failed presence.
            rex.askSubscribe = 1;
            session.Roster().AddOrUpdateItem(rex);
            Stanza error(LM_MESSAGE_TYPE_PRESENCE,
                         {{"from", "rex@kennel.test"}, {"type", "error"}});
            // The name of the element inside <error> is the condition, and it ends up in
            // parentheses in the message the user sees.
            LmMessageNode* why = lm_message_node_add_child(error.node(), "error", nullptr);
            lm_message_node_add_child(why, "remote-server-not-found", nullptr);
            SessionHandlers::Presence(nullptr, nullptr, error.message, &session);
            window.dispatcher().Tick();
            // The second tick has nothing new to report; a notice that was not cleared after the
            // first would show up twice in the prompts.
            window.dispatcher().Tick();
        });
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Your request to add rex@kennel.test as a buddy did not "
                                          "reach them (remote-server-not-found)."});
    }

    // Enter and Escape on the tree neither accept nor cancel the main window.
    void treeKeepsEnterAndEscape() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        bool finished = false;
        // QDialog emits finished on accept and on reject alike, so one flag covers both Enter and
        // Escape.
        connect(&window, &QDialog::finished, this, [&] { finished = true; });
        RunMainWindow(window, [&] {
            RosterList list = SampleRoster();
            Tick(window, list);
            window.RosterTree()->setCurrentItem(Entry(window.RosterTree(), "al"));
            window.RosterTree()->setFocus();
            // The last two keys belong together: F2 opens the label editor, and the Escape after
            // it has to end the edit without closing the window. The label is still "al"
            // afterwards.
            for (const Qt::Key key :
                 {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F2, Qt::Key_Escape}) {
                QTest::keyClick(window.RosterTree(), key);
            }
            QVERIFY(!finished);
            QVERIFY(window.isVisible());
            QCOMPARE(Entry(window.RosterTree(), "al")->text(0), QStringLiteral("al"));
        });
        QCOMPARE(prompts.shown.size(), std::size_t(0));
    }

    void chatButtonReadsTheSelection() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            RosterList list = SampleRoster();
            Tick(window, list);
            window.RosterTree()->setCurrentItem(Entry(window.RosterTree(), "al"));
            window.findChild<QPushButton*>("chatButton")->click();
            QCOMPARE(prompts.shown.size(), std::size_t(0));
            // Clearing the selection leaves the tree's current item on al. The prompt that follows
            // shows that the button goes by the selection, not by the current item.
            window.RosterTree()->clearSelection();
            window.findChild<QPushButton*>("chatButton")->click();
        });
        QCOMPARE(prompts.texts(), std::vector<std::string>{kSelectBuddyFirst});
    }

    // The tooltips look the entry's buddy up in the window's roster copy.
    void toolTipsFromTheRosterCopy_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("text");
        QTest::newRow("one resource") << "al"
                                      << "Free for chat"
                                      << "al@localhost";
        QTest::newRow("no presence yet") << "carol@localhost"
                                         << "Offline"
                                         << "carol@localhost";
        QTest::newRow("asking") << "eve@localhost"
                                << "Requesting"
                                << "eve@localhost";
        QTest::newRow("one of two resources") << "Bob/work"
                                              << "Away: lunch"
                                              << "bob@localhost/work";
        // Entry() finds the Sam in Friends, who is on Do Not Disturb; the other one is away for
        // longer. The expected JID shows that the tip follows the entry and not the nickname.
        QTest::newRow("a nickname another buddy has too") << "Sam"
                                                          << "Do Not Disturb"
                                                          << "sam@one.example";
    }
    void toolTipsFromTheRosterCopy() {
        QFETCH(QString, label);
        QFETCH(QString, image);
        QFETCH(QString, text);
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            window.resize(300, 500);
            RosterList list = SampleRoster();
            Tick(window, list);
            // Lets the new size take effect before positions are read; rectangles from the old
            // layout would put the points on other entries.
            QCoreApplication::processEvents();
            CRosterTreeCtrl* tree = window.RosterTree();
            const QRect r = tree->visualItemRect(Entry(window.RosterTree(), label.toStdString()));
            const QPoint imageAt(r.left() + 11, r.center().y());
            // 28 pixels in is past the image and on the label, where the tip is the JID, with the
            // resource when the buddy has several entries.
            const QPoint textAt(r.left() + 28, r.center().y());
            QCOMPARE(tree->ToolTipAt(imageAt), image);
            QCOMPARE(tree->ToolTipAt(textAt), text);
            // Sent to the viewport, because an item view gets its mouse and help events there and
            // visualItemRect counts in its coordinates. The event wants the same point in global
            // coordinates too.
            QHelpEvent help(QEvent::ToolTip, imageAt, tree->viewport()->mapToGlobal(imageAt));
            QApplication::sendEvent(tree->viewport(), &help);
            // QToolTip may hold rich text, so its content is turned back into plain text before it
            // is compared with what ToolTipAt gave.
            QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), image);
        });
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(MainWindowTreeTest)
#include "MainWindowTreeTest.moc"
