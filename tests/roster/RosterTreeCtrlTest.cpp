// The buddy tree on its own, in a dialog of its own, with an owner that records what the
// tree asks of it.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "roster/RosterList.h"
#include "roster/ui/RosterTreeCtrl.h"
#include "roster/ui/RosterTreeOwner.h"
#include "roster/ui/StatusImages.h"
#include "roster/ui/TreeEntryMap.h"

namespace {

// Stands in for the application behind the tree. The calls that ask for an action append a line to
// `calls`, in order, so a test can compare the whole list and also notice a request too many.
// Renames and moves return `answer`: 0 lets the tree keep the change, and the rows with 1 expect
// it to be undone.
struct RecordingOwner : IRosterTreeOwner {
    RosterList roster;
    QStringList calls;
    // Has to point at the fixture's tree before a delete can arrive; init() sets it right after
    // making the tree. The further trees some tests build share this owner but not this pointer,
    // so a delete asked of them would act on the fixture's tree.
    CRosterTreeCtrl* tree = nullptr;
    int answer = 0;  // of the renames and moves

    void ChatWithSelected() override { calls << "chat"; }
    // Calls back into the tree while the tree is still handling the key or menu that asked for it.
    // The entry is therefore gone by the time this returns, and the tree must not touch it
    // afterwards.
    int DeleteBuddy(const std::string& jid) override {
        calls << "delete " + QString::fromStdString(jid);
        return tree->DeleteBuddyNodes(jid);
    }
    void DeleteHistory(const std::string& jid) override {
        calls << "delete history " + QString::fromStdString(jid);
    }
    void ShowNotImplemented() override { calls << "not implemented"; }
    // Lookups are not recorded, so tooltips can ask freely without disturbing the expected call
    // lists. The result is 0 when found and 1 when not; in the latter case `item` is left as the
    // caller passed it.
    int FindItem(const std::string& jid, RosterItem& item) const override {
        const std::optional<std::size_t> index = roster.FindItem(jid);
        if (index) {
            item = roster[*index];
        }
        return index ? 0 : 1;
    }
    int RenameBuddy(const std::string& jid, const std::string& name) override {
        calls << QString::fromStdString("rename " + jid + " " + name);
        return answer;
    }
    int MoveBuddy(const std::string& jid, const std::string& group) override {
        calls << QString::fromStdString("move " + jid + " " + group);
        return answer;
    }
    int RenameGroup(const std::string& group, const std::string& name) override {
        calls << QString::fromStdString("rename group " + group + " " + name);
        return answer;
    }
};

// Builds a roster item, not a tree entry. The group is "Friends" for all of them, even for carol,
// whom init() puts under "Work" in the tree: the tree takes its group from the arguments of
// AddBuddyNode.
RosterItem Buddy(const std::string& jid, const std::string& name,
                 std::vector<ResourceEntry> resources, bool request = false) {
    RosterItem item;
    item.jid = jid;
    item.name = name;
    item.group = "Friends";
    item.requestPending = request ? 1 : 0;
    // The list was taken by value, so it can be moved on instead of being copied a second time.
    item.resources = std::move(resources);
    return item;
}

// Labels of the direct children from top to bottom, so comparing the result checks order as well
// as content. Called with the invisible root item it lists the groups, with a group entry its
// buddies.
QStringList Texts(const QTreeWidgetItem* parent) {
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i) {
        texts << parent->child(i)->text(0);
    }
    return texts;
}

}  // namespace

class RosterTreeCtrlTest : public QObject {
    Q_OBJECT

    RecordingOwner owner;
    // Owns the tree as well, since the tree is created as the dialog's child. Resetting this
    // pointer leaves `tree` dangling until the next init().
    std::unique_ptr<QDialog> dialog;
    CRosterTreeCtrl* tree = nullptr;
    // A key that the tree lets through to the dialog shows up here or in `shortcuts`, which is why
    // the key tests expect both to stay 0.
    int closings = 0;   // the dialog's OK or Cancel
    int shortcuts = 0;  // the dialog's own shortcuts for the tree's keys

    // Mouse events have to go to the viewport: in a scroll area that is the widget that receives
    // them, and visualItemRect() gives its rectangles in the viewport's coordinates too.
    QWidget* view() const { return tree->viewport(); }
    // The buddy entry showing that text (they differ in the fixture).
    QTreeWidgetItem* Entry(const std::string& label) const {
        // Walks the whole tree from the top and stops at the first match. When two buddies share a
        // label, this finds the upper one; tests that need a particular one ask for it by JID
        // through BuddyEntry().
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            if (CRosterTreeCtrl::IsBuddyEntry(*it) &&
                (*it)->text(0) == QString::fromStdString(label)) {
                return *it;
            }
        }
        return nullptr;
    }
    QTreeWidgetItem* Group(const std::string& group) const { return tree->GroupEntry(group); }
    QPoint CentreOf(const QTreeWidgetItem* entry) const {
        return tree->visualItemRect(entry).center();
    }
    // Half the icon width, starting 3 pixels inside the entry's rectangle: with 16-pixel images
    // that is 11 pixels from its left edge. Not to be confused with CRosterTreeCtrl::ImageOf(),
    // which gives an image number and is called with its class name throughout.
    QPoint ImageOf(const QTreeWidgetItem* entry) const {
        const QRect r = tree->visualItemRect(entry);
        return QPoint(r.left() + 3 + tree->iconSize().width() / 2, r.center().y());
    }
    // Goes past the image and a little way into the label. With 16-pixel images the point is 28
    // pixels from the left edge, close enough to hit a short label such as "Bob".
    QPoint TextOf(const QTreeWidgetItem* entry) const {
        const QRect r = tree->visualItemRect(entry);
        return QPoint(r.left() + tree->iconSize().width() + 12, r.center().y());
    }
    // A move with the left button held, as during a drag.
    void DragMove(const QPoint& to) {
        // The first button argument names the button that caused the event, which for a move is
        // none; the second holds the buttons that are down. The left button must be in the second
        // one or the move does not count as part of a drag.
        QMouseEvent move(QEvent::MouseMove, to, view()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // Delivered synchronously, so the drop target can be checked on the very next line.
        QApplication::sendEvent(view(), &move);
    }
    // Presses and then moves twice: one pixel first, which is below the drag threshold, then 5
    // pixels beyond it. With a threshold of 10 the last point is 15 pixels to the right and 1
    // down, still in the row of the entry. The button stays down, and the caller has to send the
    // release or end the drag in another way.
    void StartDrag(const QTreeWidgetItem* entry) {
        const QPoint from = CentreOf(entry);
        QTest::mousePress(view(), Qt::LeftButton, {}, from);
        DragMove(from + QPoint(0, 1));
        DragMove(from + QPoint(QApplication::startDragDistance() + 5, 1));
    }
    // What the window system sends for a double-click.
    void DoubleClick(const QPoint& at) {
        QTest::mouseClick(view(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view(), Qt::LeftButton, {}, at);
    }
    // Runs `act` on the context menu once it is open, then lets it go.
    void WhenMenuOpens(std::function<void(QMenu*)> act) {
        QTimer::singleShot(0, this, [act] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Leaves only this lambda when it fails; the failure is still recorded, and the test
            // goes on to its own comparisons.
            QVERIFY(menu != nullptr);
            act(menu);
            // Choosing an entry closes the menu by itself. If `act` chose nothing, the menu has to
            // be closed here, or its event loop would never return to the test.
            if (menu->isVisible()) {
                menu->close();
            }
        });
    }

  private slots:
    // Runs before each test function and again for each data row, so no row sees what an earlier
    // one did. The roster and the tree are filled separately: the roster answers FindItem(), while
    // the entries come from the AddBuddyNode calls at the end.
    void init() {
        owner.calls.clear();
        owner.answer = 0;
        owner.roster.Clear();
        owner.roster.AddOrUpdateItem(
            Buddy("bob@localhost", "Bob", {{"home", PresenceAway, "<b>walking</b> & more"}}));
        // No name, one nameless resource and a pending request: her entry is labelled with the JID
        // and goes into the group "Requesting".
        owner.roster.AddOrUpdateItem(
            Buddy("alice@localhost", "", {{"", PresenceRequesting, "Requesting"}}, true));
        // No resources at all, which the tooltip has to report as "Offline".
        owner.roster.AddOrUpdateItem(Buddy("carol@example.org", "carol", {}));
        // The status of 100 characters is longer than a tooltip may be, so the cut can be checked
        // on this buddy.
        owner.roster.AddOrUpdateItem(
            Buddy("dave@localhost", "dave", {{"x", PresenceAvailable, std::string(100, 'z')}}));

        dialog = std::make_unique<QDialog>();
        closings = 0;
        shortcuts = 0;
        connect(dialog.get(), &QDialog::finished, this, [this] { ++closings; });
        // Gives the dialog rivals for the tree's keys. Qt first offers a key to the focused widget
        // as a shortcut override; if the tree or its edit box does not claim it there, the action
        // fires and `shortcuts` goes up.
        for (const int key : {Qt::Key_Escape, Qt::Key_F2, Qt::Key_Delete, Qt::Key_Return}) {
            auto* action = new QAction(dialog.get());
            action->setShortcut(QKeySequence(key));
            connect(action, &QAction::triggered, this, [this] { ++shortcuts; });
            dialog->addAction(action);
        }
        tree = new CRosterTreeCtrl(&owner, dialog.get());
        owner.tree = tree;
        // The images are set before any entry exists; the opposite order has a test of its own,
        // imagesGivenLaterReachExistingEntries().
        tree->SetImageList(StatusImages());
        (new QVBoxLayout(dialog.get()))->addWidget(tree);
        // High enough for the seven rows of the fixture, three groups and four buddies, with room
        // left at the bottom. Several tests use a point 5 pixels above the lower edge as empty
        // space.
        dialog->resize(300, 400);
        dialog->show();
        // Entry rectangles and simulated mouse events are only dependable once the window is
        // really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Gives Friends (Bob, dave), Requesting (alice@localhost) and Work (carol), the starting
        // point that the expected lists of the tests build on.
        tree->AddBuddyNode("bob@localhost", "Bob", "Friends", PresenceAway, false);
        tree->AddBuddyNode("dave@localhost", "dave", "Friends", PresenceAvailable, false);
        tree->AddBuddyNode("carol@example.org", "carol", "Work", PresenceOffline, false);
        tree->AddBuddyNode("alice@localhost", "alice@localhost", "Requesting", PresenceRequesting,
                           true);
        // Keys sent to the tree are claimed as for a focused widget, which is what the shortcut
        // checks depend on.
        tree->setFocus();
    }

    // Destroys the dialog and the tree with it after each test or data row, even one that failed
    // halfway through a drag or an edit.
    void cleanup() { dialog.reset(); }

    // Texts of every kind, bytes of 0x80 and above among them, are found again, each as
    // itself, however their buckets fall; two trees keep maps of their own.
    void lookupFindsEveryLabel() {
        // Covers the empty text, a prefix of another key, keys sharing a bucket, high bytes and a
        // very long key. One literal is written in two pieces because a hex escape would otherwise
        // take the following "b" as a further digit.
        const std::vector<std::string> labels = {"",
                                                 "a",
                                                 "ab",
                                                 "thb",
                                                 "Friends",
                                                 "bob@localhost",
                                                 "\x80",
                                                 "\xff",
                                                 "a\xff"
                                                 "b",
                                                 std::string(8, '\xff'),
                                                 "\xc3\xa9",
                                                 "Zo\xc3\xab/phone",
                                                 std::string(5000, 'q')};
        TreeEntryMap map;
        // Used for their addresses only and never put into a tree. The vector gets its full size
        // here and must not grow later, as the map keeps pointers into it.
        std::vector<QTreeWidgetItem> entries(labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            map.SetAt(labels[i], &entries[i]);
        }
        // Crowds the buckets so that the labels share them with other keys. The keys outnumber the
        // entries, so an entry is stored under many keys: "buddy1999" gets entry 1999 % 13 = 10.
        for (int i = 0; i < 2000; ++i) {
            map.SetAt("buddy" + std::to_string(i), &entries[i % entries.size()]);
        }
        QCOMPARE(map.GetCount(), labels.size() + 2000);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            QCOMPARE(map.Lookup(labels[i]), &entries[i]);
        }
        // Removing the 13 labels must unlink just those keys; the 2000 others, checked below by
        // "buddy1999", remain reachable in the same buckets.
        for (const std::string& label : labels) {
            QVERIFY(map.RemoveKey(label));
        }
        QCOMPARE(map.Lookup("buddy1999"), &entries[1999 % entries.size()]);
        QCOMPARE(map.Lookup("Friends"), nullptr);

        // Uses the same texts as JIDs in a second tree, this time through the control. It has no
        // parent and is never shown; lookups do not need a visible widget.
        CRosterTreeCtrl other(&owner);
        for (const std::string& label : labels) {
            QCOMPARE(other.AddBuddyNode(label, label, "Work", PresenceAvailable, false), 0);
        }
        for (const std::string& label : labels) {
            // The lookup goes by the bytes of the key, not by the shown text. "\x80" and "\xff"
            // are not valid UTF-8 and look the same once converted, yet each has its own entry, as
            // the count below confirms.
            QCOMPARE(other.BuddyEntry(label)->text(0), QString::fromStdString(label));
        }
        QCOMPARE(other.BuddyCount(), labels.size());
        QCOMPARE(tree->BuddyCount(), std::size_t(4));
        // "Friends" is a buddy in the other tree and a group in this one. Neither may turn up when
        // this tree is asked for a buddy of that name.
        QCOMPARE(tree->BuddyEntry("Friends"), nullptr);
    }

    void chainedBucketsCompareExactly() {
        TreeEntryMap map;
        QTreeWidgetItem ab, thb;
        map.SetAt("ab", &ab);
        map.SetAt("thb", &thb);  // the same bucket
        QCOMPARE(map.Lookup("ab"), &ab);
        QCOMPARE(map.Lookup("thb"), &thb);
        // Keys are compared byte by byte: neither letter case nor a trailing blank is ignored.
        // Case is folded for sorting only, not for finding.
        QCOMPARE(map.Lookup("AB"), nullptr);
        QCOMPARE(map.Lookup("ab "), nullptr);
        // Taking one key out of a chain must leave its neighbour linked. The second removal finds
        // nothing, returns false and must not lower the count again.
        QVERIFY(map.RemoveKey("ab"));
        QVERIFY(!map.RemoveKey("ab"));
        QCOMPARE(map.Lookup("thb"), &thb);
        QCOMPARE(map.GetCount(), std::size_t(1));
    }

    void groupsAndBuddiesAreSorted() {
        // The result tells whether the group was there: 2 for one that exists, 0 for one that this
        // call makes. It is no position, since "Friends" is the topmost group at this point.
        QCOMPARE(tree->EnsureGroup("Friends"), 2);
        QCOMPARE(tree->EnsureGroup("apes"), 0);
        QCOMPARE(tree->AddBuddyNode("zed@localhost", "Zed", "Friends", PresenceAvailable, false),
                 0);
        QCOMPARE(tree->AddBuddyNode("alf@localhost", "alf", "Friends", PresenceAvailable, false),
                 0);
        // Case is ignored when sorting: by plain character codes "Friends" would come before
        // "apes", and "Bob" before "alf", because capitals have the lower codes.
        QCOMPARE(Texts(tree->invisibleRootItem()),
                 (QStringList{"apes", "Friends", "Requesting", "Work"}));
        QCOMPARE(Texts(Group("Friends")), (QStringList{"alf", "Bob", "dave", "Zed"}));
        QVERIFY(Group("Friends")->isExpanded());
        QCOMPARE(CRosterTreeCtrl::ImageOf(Group("Friends")), int(ImageGroupExpanded));
        // A group made without a buddy is not expanded, yet shows the expanded image.
        QVERIFY(!Group("apes")->isExpanded());
        QCOMPARE(CRosterTreeCtrl::ImageOf(Group("apes")), int(ImageGroupExpanded));
        // Three groups and four buddies from init(), plus "apes", Zed and alf. Asking for the
        // existing "Friends" added nothing.
        QCOMPARE(tree->GroupCount(), std::size_t(4));
        QCOMPARE(tree->BuddyCount(), std::size_t(6));
    }

    // Entries are the buddies', not the names': two buddies of one name keep one each.
    void buddiesOfOneNameKeepTheirEntries() {
        QCOMPARE(tree->AddBuddyNode("bob@example.org", "Bob", "Friends", PresenceDnd, false), 0);
        QCOMPARE(Texts(Group("Friends")), (QStringList{"Bob", "Bob", "dave"}));
        QTreeWidgetItem* other = tree->BuddyEntry("bob@example.org");
        QCOMPARE(CRosterTreeCtrl::JidOf(other), std::string("bob@example.org"));
        QCOMPARE(CRosterTreeCtrl::ImageOf(other), int(ImageDoNotDisturb));
        QCOMPARE(CRosterTreeCtrl::ImageOf(tree->BuddyEntry("bob@localhost")), int(ImageAway));
        // A group has no JID. The empty result is how it differs from a buddy here, even though
        // both are items of the same tree.
        QCOMPARE(CRosterTreeCtrl::JidOf(Group("Friends")), std::string());
        tree->setCurrentItem(other);
        // The key goes through the owner, which calls DeleteBuddyNodes() with the JID. Had the
        // label been used, the wrong Bob could have gone. `other` must not be used after this
        // line.
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(owner.calls, QStringList{"delete bob@example.org"});
        QCOMPARE(Texts(Group("Friends")), (QStringList{"Bob", "dave"}));
        QCOMPARE(CRosterTreeCtrl::JidOf(Entry("Bob")), std::string("bob@localhost"));
    }

    // States and images are written as plain numbers on purpose of the comparison: with the
    // enumerators on both sides, renumbering either list would pass unnoticed. States 0 to 7 have
    // an image of their own; values outside, such as 8 and -1, fall back to image 0. A pending
    // request takes image 10 before the state is looked at, so even 99 does no harm there.
    void imageByState_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("request");
        QTest::addColumn<int>("image");
        QTest::newRow("unknown") << 0 << false << 9;
        QTest::newRow("available") << 1 << false << 3;
        QTest::newRow("away") << 2 << false << 5;
        QTest::newRow("chat") << 3 << false << 8;
        QTest::newRow("dnd") << 4 << false << 7;
        QTest::newRow("xa") << 5 << false << 6;
        QTest::newRow("offline") << 6 << false << 4;
        QTest::newRow("requesting") << 7 << false << 10;
        QTest::newRow("past the end") << 8 << false << 0;
        QTest::newRow("negative") << -1 << false << 0;
        QTest::newRow("request wins") << 1 << true << 10;
        QTest::newRow("request wins over nonsense") << 99 << true << 10;
    }
    void imageByState() {
        QFETCH(int, state);
        QFETCH(bool, request);
        QFETCH(int, image);
        // Bob is already in the tree, so this goes through the update of an existing entry and not
        // through the making of a new one.
        QCOMPARE(tree->AddBuddyNode("bob@localhost", "Bob", "Friends", state, request), 0);
        QCOMPARE(CRosterTreeCtrl::ImageOf(Entry("Bob")), image);
        // Copies of one icon share their cache key, so equal keys mean the entry shows this very
        // image and does not merely store its number.
        QCOMPARE(Entry("Bob")->icon(0).cacheKey(), StatusImages()[image].cacheKey());
    }

    void anExistingEntryOnlyGetsItsImage() {
        QTreeWidgetItem* bob = Entry("Bob");
        // The image follows the expansion itself, whether the mouse or the program changes it; the
        // next line checks that without any click.
        Group("Friends")->setExpanded(false);
        QCOMPARE(CRosterTreeCtrl::ImageOf(Group("Friends")), int(ImageGroupCollapsed));
        QCOMPARE(tree->AddBuddyNode("bob@localhost", "Bob", "Friends", PresenceDnd, false), 0);
        // The same item, not an equal one: replacing it would lose the selection and break
        // pointers held elsewhere.
        QCOMPARE(Entry("Bob"), bob);
        QCOMPARE(CRosterTreeCtrl::ImageOf(bob), int(ImageDoNotDisturb));
        // Its group is expanded again, with its image.
        QVERIFY(Group("Friends")->isExpanded());
        QCOMPARE(CRosterTreeCtrl::ImageOf(Group("Friends")), int(ImageGroupExpanded));
    }

    void deletingEntries() {
        // 1 means that nothing matched, 0 that at least one entry was removed.
        QCOMPARE(tree->DeleteBuddyNodes("nobody@localhost"), 1);
        QCOMPARE(tree->DeleteBuddyNodes("Friends"), 1);  // a group is no buddy
        QCOMPARE(tree->DeleteBuddyNodes("bob@localhost"), 0);
        QCOMPARE(Entry("Bob"), nullptr);
        QCOMPARE(Texts(Group("Friends")), QStringList{"dave"});
        // A buddy online twice goes with both entries.
        tree->AddBuddyNode("eve@localhost/home", "eve/home", "Work", PresenceAvailable, false);
        tree->AddBuddyNode("eve@localhost/phone", "eve/phone", "Work", PresenceAway, false);
        // The bare JID takes its entries with a resource along: both "eve@localhost/home" and
        // "eve@localhost/phone" belong to it, and one call removes the two.
        QCOMPARE(tree->DeleteBuddyNodes("eve@localhost"), 0);
        QCOMPARE(Texts(Group("Work")), QStringList{"carol"});
        QCOMPARE(tree->BuddyEntry("eve@localhost/phone"), nullptr);
        tree->DeleteAllNodes();
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(tree->GroupCount(), std::size_t(0));
        QCOMPARE(tree->BuddyCount(), std::size_t(0));
        // The lookup of groups has to be emptied together with the tree. If "Friends" were still
        // known, the new entry would be attached to a group that no longer exists.
        QCOMPARE(tree->AddBuddyNode("bob@localhost", "Bob", "Friends", PresenceAvailable, false),
                 0);
        QCOMPARE(tree->topLevelItemCount(), 1);
    }

    // Keys the tree does nothing with still have to be swallowed. The rows for Enter and Escape
    // expect no call and no edit, and the counters in the test check that the dialog did not get
    // the key instead.
    void keysStayInTheTree_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("editing");
        QTest::newRow("Enter") << int(Qt::Key_Return) << "Bob" << QStringList() << false;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "Bob" << QStringList() << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << "Bob" << QStringList() << false;
        QTest::newRow("F2") << int(Qt::Key_F2) << "Bob" << QStringList() << true;
        QTest::newRow("F2 on a group") << int(Qt::Key_F2) << "Work" << QStringList() << true;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << "Bob"
                                << QStringList{"delete bob@localhost"} << false;
        QTest::newRow("Delete on a group")
            << int(Qt::Key_Delete) << "Work" << QStringList() << false;
        QTest::newRow("Delete without a selection")
            << int(Qt::Key_Delete) << "" << QStringList() << false;
    }
    void keysStayInTheTree() {
        QFETCH(int, key);
        QFETCH(QString, selected);
        QFETCH(QStringList, calls);
        QFETCH(bool, editing);
        // An empty name stands for no entry at all; any name other than "Work" means Bob, the only
        // buddy used in the rows.
        QTreeWidgetItem* entry = selected.isEmpty()   ? nullptr
                                 : selected == "Work" ? Group("Work")
                                                      : Entry("Bob");
        tree->setCurrentItem(entry);
        // Making an entry current also selects it, so the selection is cleared and set again
        // explicitly. In the row without a selection nothing stays selected, and Delete must not
        // ask for anything.
        tree->clearSelection();
        if (entry != nullptr) {
            entry->setSelected(true);
        }
        // The keypad's Enter arrives with its own key code and the keypad modifier, so it takes a
        // different route than Return and has rows of its own.
        QTest::keyClick(tree, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(owner.calls, calls);
        QCOMPARE(tree->IsEditingLabel(), editing);
        // The two ways of asking whether a label is being edited must agree.
        QCOMPARE(tree->LabelEdit() != nullptr, editing);
        QCOMPARE(closings, 0);
        QCOMPARE(shortcuts, 0);
        QVERIFY(dialog->isVisible());
    }

    void labelEditing_data() {
        QTest::addColumn<QString>("typed");  // replaces the whole label
        QTest::addColumn<int>("endKey");
        QTest::addColumn<int>("answer");  // the owner's
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("calls");
        // Builds the one call expected when a name is sent to the owner. For an empty name the
        // recorded line ends in a blank, as the owner joins "rename", the JID and the name with
        // blanks.
        const auto saved = [](const QString& name) {
            return QStringList{"rename bob@localhost " + name};
        };
        QTest::newRow("new text, Enter")
            << "Bobby" << int(Qt::Key_Return) << 0 << "Bobby" << saved("Bobby");
        QTest::newRow("new text, keypad Enter")
            << "Bobby" << int(Qt::Key_Enter) << 0 << "Bobby" << saved("Bobby");
        QTest::newRow("new text, Escape")
            << "Bobby" << int(Qt::Key_Escape) << 0 << "Bob" << QStringList();
        QTest::newRow("the same text")
            << "Bob" << int(Qt::Key_Return) << 0 << "Bob" << QStringList();
        QTest::newRow("empty text: the JID shows")
            << "" << int(Qt::Key_Return) << 0 << "bob@localhost" << saved("");
        QTest::newRow("markup stays text")
            << "<i>Bob</i>" << int(Qt::Key_Return) << 0 << "<i>Bob</i>" << saved("<i>Bob</i>");
        QTest::newRow("at most 32 characters") << QString(40, 'x') << int(Qt::Key_Return) << 0
                                               << QString(32, 'x') << saved(QString(32, 'x'));
        // The owner is asked and answers 1, so the call is recorded but the entry goes back to its
        // former label.
        QTest::newRow("not saved")
            << "Bobby" << int(Qt::Key_Return) << 1 << "Bob" << saved("Bobby");
    }
    void labelEditing() {
        QFETCH(QString, typed);
        QFETCH(int, endKey);
        QFETCH(int, answer);
        QFETCH(QString, label);
        QFETCH(QStringList, calls);
        owner.answer = answer;
        // The entry is kept by pointer because its label is about to change, after which
        // Entry("Bob") would no longer find it.
        QTreeWidgetItem* bob = Entry("Bob");
        tree->setCurrentItem(bob);
        QTest::keyClick(tree, Qt::Key_F2);
        QLineEdit* edit = tree->LabelEdit();
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->text(), QStringLiteral("Bob"));
        QCOMPARE(edit->maxLength(), 32);
        // The old text is removed and the new one typed key by key, as a user would do it, so the
        // length limit acts on the typing: of 40 characters the first 32 get in. For the empty row
        // nothing is typed and the box stays empty.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key(endKey),
                        endKey == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(!tree->IsEditingLabel());
        QCOMPARE(bob->text(0), label);
        // A rename changes the text alone. The entry is still found under its JID, and the count
        // shows that no second one was made.
        QCOMPARE(tree->BuddyEntry("bob@localhost"), bob);
        QCOMPARE(tree->BuddyCount(), std::size_t(4));
        QCOMPARE(owner.calls, calls);
        QCOMPARE(closings, 0);
        QCOMPARE(shortcuts, 0);
    }

    // One of several entries of a buddy edits the buddy's name; all of them show it.
    void renamingOneResourceRenamesTheBuddy() {
        tree->AddBuddyNode("eve@localhost/home", "Eve/home", "Work", PresenceAvailable, false);
        tree->AddBuddyNode("eve@localhost/phone", "Eve/phone", "Work", PresenceAway, false);
        tree->setCurrentItem(Entry("Eve/phone"));
        QTest::keyClick(tree, Qt::Key_F2);
        // The box offers the name without "/phone". The resource is part of the label but not of
        // the name, and must not end up in the roster's name.
        QCOMPARE(tree->LabelEdit()->text(), QStringLiteral("Eve"));
        tree->LabelEdit()->setText("Evie");
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
        // One call with the bare JID, although two entries change. The resource endings are put
        // back behind the new name on both.
        QCOMPARE(owner.calls, QStringList{"rename eve@localhost Evie"});
        QCOMPARE(Texts(Group("Work")), (QStringList{"carol", "Evie/home", "Evie/phone"}));
    }

    void editBoxKeysBelongToTheBox() {
        tree->setCurrentItem(Entry("Bob"));
        QTest::keyClick(tree, Qt::Key_F2);
        QLineEdit* edit = tree->LabelEdit();
        // Also drops the selection the box may have opened with; otherwise Delete would take the
        // whole text instead of the "B".
        edit->setCursorPosition(0);
        // Delete takes a character, never the buddy; F2 again changes nothing.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_F2);
        // A second F2 must not open a fresh box, which would lose what has been typed so far.
        QCOMPARE(tree->LabelEdit(), edit);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(Entry("ob"), tree->BuddyEntry("bob@localhost"));
        QCOMPARE(owner.calls, QStringList{"rename bob@localhost ob"});
        QCOMPARE(shortcuts, 0);
    }

    void longLabelIsNotCutByOpeningTheBox() {
        // 45 characters against the usual limit of 32. With that limit the box would shorten the
        // text on opening, and Enter would then save a name nobody typed.
        const std::string longLabel(45, 'L');
        tree->AddBuddyNode("long@localhost", longLabel, "Work", PresenceAvailable, false);
        tree->setCurrentItem(tree->BuddyEntry("long@localhost"));
        QTest::keyClick(tree, Qt::Key_F2);
        QCOMPARE(tree->LabelEdit()->text().size(), 45);
        // Puts the cursor behind the text and ends any selection, so that "more" would be
        // appended. The box is already full, so none of it gets in.
        QTest::keyClick(tree->LabelEdit(), Qt::Key_End);
        QTest::keyClicks(tree->LabelEdit(), "more");
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
        QCOMPARE(tree->BuddyEntry("long@localhost")->text(0), QString::fromStdString(longLabel));
        // With the text unchanged there is nothing to save, and Enter asks the owner for nothing.
        QCOMPARE(owner.calls, QStringList());
    }

    void editedLabelTakesItsPlace() {
        QTreeWidgetItem* dave = Entry("dave");
        tree->setCurrentItem(dave);
        QTest::keyClick(tree, Qt::Key_F2);
        // Chosen to sort before "Bob", while "dave" came after him, so the entry has to move when
        // the edit ends.
        tree->LabelEdit()->setText("Aaron");
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
        QCOMPARE(Texts(Group("Friends")), (QStringList{"Aaron", "Bob"}));
        QVERIFY(dave->isSelected());  // sorting keeps the selection
        // A group's new name goes to its buddies; they move as the roster tells of them.
        tree->setCurrentItem(Group("Work"));
        QTest::keyClick(tree, Qt::Key_F2);
        QCOMPARE(tree->LabelEdit()->text(), QStringLiteral("Work"));
        tree->LabelEdit()->setText("Apes");
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
        QCOMPARE(owner.calls,
                 (QStringList{"rename dave@localhost Aaron", "rename group Work Apes"}));
        // The owner answered 0, yet the group is still called "Work". Unlike a buddy's label, a
        // group's is not changed by the edit itself.
        QCOMPARE(Texts(tree->invisibleRootItem()), (QStringList{"Friends", "Requesting", "Work"}));
    }

    void imagesGivenLaterReachExistingEntries() {
        // Takes the images away. New entries then have a null icon but still keep their image
        // number, from which the later list can give them the right icon.
        tree->SetImageList({});
        tree->AddBuddyNode("zed@localhost", "zed", "Work", PresenceAvailable, false);
        QVERIFY(Entry("zed")->icon(0).isNull());
        tree->SetImageList(StatusImages());
        QCOMPARE(Entry("zed")->icon(0).cacheKey(), StatusImages()[ImageAvailable].cacheKey());
        QCOMPARE(Group("Work")->icon(0).cacheKey(), StatusImages()[ImageGroupExpanded].cacheKey());
    }

    void slowSecondClickEditsTheLabel() {
        QTreeWidgetItem* carol = Entry("carol");
        // The click must hit an entry that is already selected; on any other it would just select.
        tree->setCurrentItem(carol);
        QTest::mouseClick(view(), Qt::LeftButton, {}, TextOf(carol));
        // The box opens only after a delay, so the check is repeated until it is there or the time
        // runs out.
        QTRY_VERIFY(tree->LabelEdit() != nullptr);
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Escape);
        QCOMPARE(carol->text(0), QStringLiteral("carol"));
    }

    void contextMenus_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("editing");
        // Menu entries are written as the test reads them back: text, "=", command number, a blank
        // and the object name, with "-" for a separator. Comparing the lists fixes order, wording
        // and numbers at once.
        const QStringList group{"&Rename=32857 renameGroupAction",
                                "&Delete=32858 deleteGroupAction"};
        const QStringList buddy{"&Chat=32859 chatAction",
                                "-",
                                "&Rename=32860 renameBuddyAction",
                                "&Delete=32861 deleteBuddyAction",
                                "-",
                                "Delete &History...=32862 deleteBuddyHistoryAction"};
        QTest::newRow("group, rename") << "Work"
                                       << "&Rename" << group << QStringList() << true;
        QTest::newRow("group, delete")
            << "Work"
            << "&Delete" << group << QStringList{"not implemented"} << false;
        QTest::newRow("buddy, chat") << "Bob"
                                     << "&Chat" << buddy << QStringList{"chat"} << false;
        QTest::newRow("buddy, rename") << "Bob"
                                       << "&Rename" << buddy << QStringList() << true;
        QTest::newRow("buddy, delete")
            << "Bob"
            << "&Delete" << buddy << QStringList{"delete bob@localhost"} << false;
        QTest::newRow("buddy, delete history")
            << "Bob"
            << "Delete &History..." << buddy << QStringList{"delete history bob@localhost"}
            << false;
        // The empty text equals that of the separators, so the click lands on them, which triggers
        // no command. A menu still open afterwards is closed by WhenMenuOpens().
        QTest::newRow("buddy, nothing chosen") << "Bob"
                                               << "" << buddy << QStringList() << false;
    }
    void contextMenus() {
        QFETCH(QString, entry);
        QFETCH(QString, choose);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, calls);
        QFETCH(bool, editing);
        QTreeWidgetItem* item = entry == "Work" ? Group("Work") : Entry("Bob");
        const QPoint at = CentreOf(item);
        // Another entry is selected first, so that finding `item` selected while the menu is open
        // proves that the right button selected it.
        tree->setCurrentItem(Entry("carol"));
        QStringList shown;
        bool selectedWhileOpen = false;
        // Capturing by reference is fine here because the menu opens and closes within the mouse
        // events below, while these variables are still alive.
        WhenMenuOpens([&](QMenu* menu) {
            selectedWhileOpen = item->isSelected();
            for (QAction* a : menu->actions()) {
                shown << (a->isSeparator() ? "-"
                                           : QStringLiteral("%1=%2 %3")
                                                 .arg(a->text())
                                                 .arg(a->data().toInt())
                                                 .arg(a->objectName()));
                if (a->text() == choose) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                }
            }
        });
        QTest::mousePress(view(), Qt::RightButton, {}, at);
        QTest::mouseRelease(view(), Qt::RightButton, {}, at);
        // Compared without waiting: once the two mouse events have been sent, the menu has already
        // been shown and has gone.
        QCOMPARE(shown, entries);
        QVERIFY(selectedWhileOpen);
        QCOMPARE(owner.calls, calls);
        if (editing) {
            // The box does not open inside the menu's handling but a little later, from the event
            // loop, hence the repeated check.
            QTRY_VERIFY(tree->IsEditingLabel());
            QCOMPARE(tree->LabelEdit()->text(), item->text(0));
        } else {
            QCoreApplication::processEvents();  // where a rename would have started
            QVERIFY(!tree->IsEditingLabel());
        }
        QCOMPARE(closings, 0);
    }

    void rightClickOnEmptySpaceDoesNothing() {
        tree->setCurrentItem(Entry("carol"));
        // The press alone has to be enough to show that no menu comes up. No WhenMenuOpens() is
        // set, so a menu opening here would have nobody to close it.
        QTest::mousePress(view(), Qt::RightButton, {}, QPoint(150, view()->height() - 5));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(Entry("carol")->isSelected());
    }

    void doubleClick_data() {
        QTest::addColumn<bool>("selectedBefore");
        QTest::newRow("on a buddy") << false;
        QTest::newRow("on the selected buddy") << true;
    }
    void doubleClick() {
        QFETCH(bool, selectedBefore);
        // The selected case is the harder one: the first click of the double-click then looks just
        // like the second click of a slow pair, which would open the edit box.
        tree->setCurrentItem(selectedBefore ? Entry("carol") : Entry("Bob"));
        DoubleClick(CentreOf(Entry("carol")));
        // Exactly one request, although the tree sees a click as well as a double-click.
        QCOMPARE(owner.calls, QStringList{"chat"});
        QVERIFY(Entry("carol")->isSelected());
        // A double-click is no slow second click: no label edit follows.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QVERIFY(!tree->IsEditingLabel());
        // A group only opens and closes, with its image.
        DoubleClick(CentreOf(Group("Friends")));
        QVERIFY(!Group("Friends")->isExpanded());
        QCOMPARE(CRosterTreeCtrl::ImageOf(Group("Friends")), int(ImageGroupCollapsed));
        // This time the group is already selected by the double-click before, so the check for a
        // label edit below covers both cases for groups as well.
        DoubleClick(CentreOf(Group("Friends")));
        QVERIFY(Group("Friends")->isExpanded());
        QCOMPARE(CRosterTreeCtrl::ImageOf(Group("Friends")), int(ImageGroupExpanded));
        QCOMPARE(owner.calls, QStringList{"chat"});
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QVERIFY(!tree->IsEditingLabel());
    }

    // Only the last entry passed over counts as the target, and a buddy as target stands for the
    // group it is in. In the second row dave crosses alice on his way to "Work", and just the one
    // move to "Work" is expected.
    void dragging_data() {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QStringList>("over");  // entries passed on the way
        QTest::addColumn<bool>("escape");       // instead of letting go
        QTest::addColumn<int>("answer");        // the owner's
        QTest::addColumn<QString>("group");     // where the dragged entry ends
        QTest::addColumn<QStringList>("work");  // the group Work after the drop
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("onto a buddy of another group")
            << "Bob" << QStringList{"carol"} << false << 0 << "Work" << QStringList{"Bob", "carol"}
            << QStringList{"move bob@localhost Work"};
        QTest::newRow("onto another group")
            << "dave" << QStringList{"alice@localhost", "Work"} << false << 0 << "Work"
            << QStringList{"carol", "dave"} << QStringList{"move dave@localhost Work"};
        QTest::newRow("onto itself") << "Bob" << QStringList{"carol", "Bob"} << false << 0
                                     << "Friends" << QStringList{"carol"} << QStringList();
        QTest::newRow("onto a buddy of its own group")
            << "Bob" << QStringList{"dave"} << false << 0 << "Friends" << QStringList{"carol"}
            << QStringList();
        QTest::newRow("Escape") << "Bob" << QStringList{"carol"} << true << 0 << "Friends"
                                << QStringList{"carol"} << QStringList();
        QTest::newRow("nothing under the cursor yet")
            << "Bob" << QStringList() << false << 0 << "Friends" << QStringList{"carol"}
            << QStringList();
        QTest::newRow("not saved")
            << "Bob" << QStringList{"carol"} << false << 1 << "Friends" << QStringList{"carol"}
            << QStringList{"move bob@localhost Work"};
    }
    void dragging() {
        QFETCH(QString, dragged);
        QFETCH(QStringList, over);
        QFETCH(bool, escape);
        QFETCH(int, answer);
        QFETCH(QString, group);
        QFETCH(QStringList, work);
        QFETCH(QStringList, calls);
        owner.answer = answer;
        QTreeWidgetItem* entry = Entry(dragged.toStdString());
        // Taken before the drag, so the entry can be looked up by it once the drop is over.
        const std::string jid = CRosterTreeCtrl::JidOf(entry);
        StartDrag(entry);
        QVERIFY(tree->IsDragging());
        QVERIFY(tree->DragImage() != nullptr && tree->DragImage()->isVisible());
        // The cursor is still on the dragged entry here, and that alone makes no target; one is
        // set by the moves that follow.
        QCOMPARE(tree->DropTarget(), nullptr);
        QTreeWidgetItem* last = nullptr;
        for (const QString& text : over) {
            last = text == "Work" ? Group("Work") : Entry(text.toStdString());
            DragMove(CentreOf(last));
            QCOMPARE(tree->DropTarget(), last);
        }
        // Leaving the entries keeps the last target.
        DragMove(QPoint(150, view()->height() - 5));
        QCOMPARE(tree->DropTarget(), last);
        if (escape) {
            QTest::keyClick(tree, Qt::Key_Escape);
            QVERIFY(!tree->IsDragging());
            // The button is still down after Escape and comes up later. That release must not be
            // taken for a drop, even though an entry had been the target.
            QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(150, view()->height() - 5));
        } else {
            QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(150, view()->height() - 5));
        }
        QVERIFY(!tree->IsDragging());
        QCOMPARE(tree->DragImage(), nullptr);
        QCOMPARE(tree->DropTarget(), nullptr);
        // The item itself is moved, not a copy of it, so `entry` stays valid and the lookup by JID
        // still leads to it.
        QCOMPARE(tree->BuddyEntry(jid), entry);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{entry});
        QCOMPARE(entry->parent()->text(0), group);
        QCOMPARE(Texts(Group("Work")), work);
        // In the "not saved" row the owner was asked but answered 1; the call is listed, and the
        // entry is back in, or never left, its own group.
        QCOMPARE(owner.calls, calls);
        QCOMPARE(closings, 0);
        // The moved entry goes on working: a new image, a tooltip.
        tree->AddBuddyNode(jid, dragged.toStdString(), "Friends", PresenceDnd, false);
        QCOMPARE(CRosterTreeCtrl::ImageOf(entry), int(ImageDoNotDisturb));
        QVERIFY(!tree->ToolTipAt(ImageOf(entry)).isEmpty());
    }

    // The last buddy of a group leaves: the group goes. Every entry of a buddy online twice
    // moves with it.
    void aGroupLeftEmptyGoes() {
        tree->AddBuddyNode("eve@localhost/home", "eve/home", "Friends", PresenceAvailable, false);
        tree->AddBuddyNode("eve@localhost/phone", "eve/phone", "Friends", PresenceAway, false);
        // Calls the move directly, without a mouse. Only the entry of the phone is passed, but a
        // move concerns the buddy, so "eve/home" goes too and the owner hears of it once.
        tree->MoveBuddyNode(Entry("eve/phone"), Entry("carol"));
        QCOMPARE(Texts(Group("Work")), (QStringList{"carol", "eve/home", "eve/phone"}));
        QCOMPARE(owner.calls, QStringList{"move eve@localhost Work"});
        tree->MoveBuddyNode(Entry("alice@localhost"), Entry("carol"));
        // The group must go from the lookup as well as from the tree, or the next buddy for
        // "Requesting" would be put under a removed item.
        QCOMPARE(Group("Requesting"), nullptr);
        QCOMPARE(Texts(tree->invisibleRootItem()), (QStringList{"Friends", "Work"}));
        QVERIFY(Entry("alice@localhost")->isSelected());
    }

    void aGroupIsNotDragged() {
        StartDrag(Group("Work"));
        QVERIFY(!tree->IsDragging());
        // The press still selects the group; just the drag that would follow is refused.
        QVERIFY(Group("Work")->isSelected());
        QTest::mouseRelease(view(), Qt::LeftButton, {}, CentreOf(Group("Friends")));
        // A null parent means the group is still at the top level and did not land inside
        // "Friends" when the button was released there.
        QCOMPARE(Group("Work")->parent(), nullptr);
    }

    void movedEntryIsSelectedAndSorted() {
        tree->AddBuddyNode("zack@localhost", "zack", "Work", PresenceAvailable, false);
        // Dropped on zack, the last entry, but placed by its label between carol and zack: the
        // target decides the group, not the position.
        tree->MoveBuddyNode(Entry("dave"), Entry("zack"));
        QCOMPARE(Texts(Group("Work")), (QStringList{"carol", "dave", "zack"}));
        QVERIFY(Entry("dave")->isSelected());
        QVERIFY(Group("Work")->isExpanded());
    }

    // Moves that must leave tree and owner alone. Among them is a group dropped on one of its own
    // buddies, which would otherwise make the group a child of its own child.
    void moveBuddyNodeChangesNothing_data() {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::newRow("without a target") << "Bob"
                                          << "";
        QTest::newRow("onto itself") << "Bob"
                                     << "Bob";
        QTest::newRow("a group below itself") << "Friends"
                                              << "Bob";
        QTest::newRow("a group") << "Friends"
                                 << "Work";
        QTest::newRow("into its own group") << "Bob"
                                            << "Friends";
    }
    void moveBuddyNodeChangesNothing() {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        // Groups are tried before buddies. The empty text matches neither, which gives the null
        // target of the first row.
        const auto find = [this](const QString& text) -> QTreeWidgetItem* {
            if (QTreeWidgetItem* group = tree->GroupEntry(text.toStdString())) {
                return group;
            }
            return Entry(text.toStdString());
        };
        tree->MoveBuddyNode(find(dragged), find(target));
        QCOMPARE(owner.calls, QStringList());
        QCOMPARE(Texts(tree->invisibleRootItem()), (QStringList{"Friends", "Requesting", "Work"}));
        QCOMPARE(Texts(Group("Friends")), (QStringList{"Bob", "dave"}));
        QCOMPARE(Texts(Group("Work")), QStringList{"carol"});
    }

    // A rebuild keeps what it names, a rename not yet on the roster too, and removes the
    // rest: entries, and groups left empty that no one named. It moves an entry to the
    // roster's group and shows the roster's label when they change.
    void rebuildFollowsTheRoster() {
        tree->setCurrentItem(Entry("Bob"));
        QTest::keyClick(tree, Qt::Key_F2);
        tree->LabelEdit()->setText("Robert");
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
        // Between this call and EndRebuild() the roster is named in full; what is not named in
        // between is removed at the end.
        tree->BeginRebuild();
        // The roster still says "Bob", as it did before the edit. Since that is no news, the label
        // "Robert" typed by the user stays.
        tree->AddBuddyNode("bob@localhost", "Bob", "Friends", PresenceAvailable, false);
        // Here the roster's group did change, from "Work" to "Friends", so the entry moves and
        // "Work", left without buddies and unnamed, disappears.
        tree->AddBuddyNode("carol@example.org", "carol", "Friends", PresenceAvailable, false);
        // Naming a group is enough to keep it, even with no buddy in it. "Requesting" is not named
        // and goes together with alice.
        tree->EnsureGroup("Empty");
        tree->EndRebuild();
        QCOMPARE(Texts(tree->invisibleRootItem()), (QStringList{"Empty", "Friends"}));
        QCOMPARE(Texts(Group("Friends")), (QStringList{"carol", "Robert"}));
        QCOMPARE(tree->BuddyCount(), std::size_t(2));
        QCOMPARE(Entry("dave"), nullptr);

        // The roster has the new name; then another client renames Carol.
        tree->BeginRebuild();
        tree->AddBuddyNode("bob@localhost", "Robert", "Friends", PresenceAvailable, false);
        // The JID is the same and the label differs from the one the roster gave last, so the
        // entry takes the new text and is sorted by it.
        tree->AddBuddyNode("carol@example.org", "Zoe", "Friends", PresenceAvailable, false);
        tree->EndRebuild();
        QCOMPARE(Texts(Group("Friends")), (QStringList{"Robert", "Zoe"}));

        // A rebuild that names nothing is valid and empties the tree, lookups included.
        tree->BeginRebuild();
        tree->EndRebuild();
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(tree->BuddyCount() + tree->GroupCount(), std::size_t(0));
    }

    // What one rebuild brings goes in at its end, all at once, in the order that adding one
    // entry at a time gives: letter case folded beyond ASCII and in surrogate pairs, equal
    // texts in the order they came; groups sorted and expanded the same way.
    void aRebuildPlacesItsNewEntriesAsOneByOne() {
        // Chosen to differ in case, accents, length and character width, with one text given
        // twice. An order computed in bulk with a slightly different comparison would come out
        // differently somewhere in this list.
        const std::vector<std::string> labels = {"bob",
                                                 "Bob",
                                                 "BOB",
                                                 "bob",
                                                 "alice",
                                                 "\xc3\x84lice",
                                                 "\xc3\xa4lice",
                                                 "zed",
                                                 "\xc3\x9f",
                                                 "ss",
                                                 "SS",
                                                 "\xce\xa3",
                                                 "\xcf\x83",
                                                 "\xcf\x82",
                                                 "\xc4\xb0",
                                                 "i",
                                                 "I",
                                                 "\xc4\xb1",
                                                 "\xf0\x90\x90\x80",
                                                 "\xf0\x90\x90\xa8",
                                                 "\xf0\x90\x90\x81x",
                                                 "\xe2\x84\xaa",
                                                 "k",
                                                 "K",
                                                 "10",
                                                 "9",
                                                 "",
                                                 "a b",
                                                 "a\xcc\x81",
                                                 "\xc3\xa1",
                                                 "\xef\xbc\xa1",
                                                 "a",
                                                 "~",
                                                 "\xe2\x80\x8b"};
        // The first and last differ only in case. They are separate groups all the same, as groups
        // are found by their exact text, and their order shows what happens with names that sort
        // as equal.
        const std::vector<std::string> groups = {"Friends", "\xce\xa9", "\xcf\x89", "friends"};
        // The tree filled one entry at a time serves as the model, so the expected order need not
        // be written down and cannot drift away from the real sorting.
        CRosterTreeCtrl single(&owner), batch(&owner);
        batch.BeginRebuild();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const std::string key = "b" + std::to_string(i) + "@x";
            // Deals the labels out in turn: label 5 goes to group 5 % 4 = 1. All four groups thus
            // receive buddies in mixed order.
            const std::string& group = groups[i % groups.size()];
            QCOMPARE(single.AddBuddyNode(key, labels[i], group, PresenceAvailable, false), 0);
            QCOMPARE(batch.AddBuddyNode(key, labels[i], group, PresenceAvailable, false), 0);
        }
        // Until EndRebuild() the newcomers are held back, and even their groups are not in the
        // tree yet.
        QCOMPARE(batch.topLevelItemCount(), 0);
        batch.EndRebuild();
        // Lists buddies by JID instead of by label, because two equal labels that changed places
        // would not be noticed otherwise. A group's line ends in "+" when it is expanded and in
        // "-" when not.
        const auto layout = [](const CRosterTreeCtrl& tree) {
            QStringList shown;
            for (int g = 0; g < tree.topLevelItemCount(); ++g) {
                const QTreeWidgetItem* group = tree.topLevelItem(g);
                shown << group->text(0) + (group->isExpanded() ? " +" : " -");
                for (int b = 0; b < group->childCount(); ++b) {
                    shown << QString::fromStdString(CRosterTreeCtrl::JidOf(group->child(b)));
                }
            }
            return shown;
        };
        QCOMPARE(layout(batch), layout(single));
        QCOMPARE(batch.BuddyCount(), labels.size());
        // Entries added in bulk must be in the lookup too, each under its own key.
        QCOMPARE(batch.BuddyEntry("b5@x")->text(0), QString::fromStdString(labels[5]));

        // Into groups that have entries, beside new groups, with a move into a new group
        // and out of a group that only its newcomers keep.
        tree->BeginRebuild();
        tree->AddBuddyNode("zack@localhost", "Zack", "Friends", PresenceAvailable, false);
        tree->AddBuddyNode("bob@localhost", "Bob", "Friends", PresenceAway, false);
        tree->AddBuddyNode("amy@localhost", "amy", "Friends", PresenceAvailable, false);
        tree->AddBuddyNode("dave@localhost", "dave", "Friends", PresenceAvailable, false);
        // carol leaves "Work" in this same rebuild, so wes, not yet in the tree, is all that keeps
        // the group. It must not be taken for empty before he is placed.
        tree->AddBuddyNode("wes@localhost", "wes", "Work", PresenceAvailable, false);
        tree->AddBuddyNode("carol@example.org", "carol", "Aardvarks", PresenceAway, false);
        tree->AddBuddyNode("xena@localhost", "xena", "Zoo", PresenceAvailable, false);
        tree->EndRebuild();
        QCOMPARE(Texts(tree->invisibleRootItem()),
                 (QStringList{"Aardvarks", "Friends", "Work", "Zoo"}));
        QCOMPARE(Texts(Group("Friends")), (QStringList{"amy", "Bob", "dave", "Zack"}));
        QCOMPARE(Texts(Group("Work")), QStringList{"wes"});
        QCOMPARE(Texts(Group("Aardvarks")), QStringList{"carol"});
        for (const char* group : {"Aardvarks", "Friends", "Work", "Zoo"}) {
            QVERIFY(Group(group)->isExpanded());
        }
        QCOMPARE(tree->BuddyEntry("xena@localhost")->parent(), Group("Zoo"));
        // Bob, dave and carol from before, and Zack, amy, wes and xena as newcomers; alice was not
        // named and is gone.
        QCOMPARE(tree->BuddyCount(), std::size_t(7));
    }

    // A drag shows at once and stays while the roster has not been told; a rebuild in
    // between leaves no empty group behind.
    void aDraggedEntryWaitsForTheRoster() {
        // Starts from what the roster is known to say: carol in "Work", dave in "Friends".
        tree->BeginRebuild();
        tree->AddBuddyNode("carol@example.org", "carol", "Work", PresenceAvailable, false);
        tree->AddBuddyNode("dave@localhost", "dave", "Friends", PresenceAvailable, false);
        tree->EndRebuild();
        tree->MoveBuddyNode(Entry("carol"), Entry("dave"));
        tree->BeginRebuild();
        // The roster repeats "Work" for carol. As it said so before the drag, this is not taken as
        // a change, and the entry stays where the user dropped it; naming "Work" must not bring
        // the group back empty either.
        tree->AddBuddyNode("carol@example.org", "carol", "Work", PresenceAway, false);
        tree->AddBuddyNode("dave@localhost", "dave", "Friends", PresenceAvailable, false);
        tree->EndRebuild();
        QCOMPARE(Texts(tree->invisibleRootItem()), QStringList{"Friends"});
        QCOMPARE(Texts(Group("Friends")), (QStringList{"carol", "dave"}));
        // Keeping the entry in place must not hold back its state: the image follows the roster at
        // once.
        QCOMPARE(CRosterTreeCtrl::ImageOf(Entry("carol")), int(ImageAway));
    }

    // The map follows the entry whatever its text has become.
    void renamedEntryCanBeMovedAndDeleted() {
        QTreeWidgetItem* bob = Entry("Bob");
        tree->setCurrentItem(bob);
        QTest::keyClick(tree, Qt::Key_F2);
        tree->LabelEdit()->setText("Robert");
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
        tree->MoveBuddyNode(bob, Entry("carol"));
        QCOMPARE(tree->BuddyEntry("bob@localhost"), bob);
        QCOMPARE(Texts(Group("Work")), (QStringList{"carol", "Robert"}));
        // Label and group are both out of date here, but for an entry that exists this call
        // changes the image alone, outside a rebuild. The last line shows that no second Bob
        // appeared in its place.
        tree->AddBuddyNode("bob@localhost", "Bob", "Friends", PresenceAvailable, false);
        QCOMPARE(CRosterTreeCtrl::ImageOf(bob), int(ImageAvailable));
        QCOMPARE(tree->DeleteBuddyNodes("bob@localhost"), 0);
        QCOMPARE(Texts(Group("Work")), QStringList{"carol"});
    }

    void clearingDuringADragEndsIt() {
        StartDrag(Entry("Bob"));
        DragMove(CentreOf(Entry("carol")));
        // The drag refers to an entry and a target that are removed here, so it has to be ended
        // along with them.
        tree->DeleteAllNodes();
        QVERIFY(!tree->IsDragging());
        QCOMPARE(tree->DragImage(), nullptr);
        // The release the user still owes arrives after the drag has ended, on an empty tree, and
        // must neither drop nor move anything.
        QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(tree->topLevelItemCount(), 0);
    }

    void toolTips_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("part");  // "image", "text" or "right" of the text
        QTest::addColumn<QString>("tip");
        QTest::newRow("away with a status") << "Bob"
                                            << "image"
                                            << "Away: <b>walking</b> & more";
        QTest::newRow("jid") << "Bob"
                             << "text"
                             << "bob@localhost";
        QTest::newRow("one of several resources") << "Bob/phone"
                                                  << "image"
                                                  << "Do Not Disturb: driving";
        QTest::newRow("one of several resources, jid") << "Bob/phone"
                                                       << "text"
                                                       << "bob@localhost/phone";
        QTest::newRow("requesting") << "alice@localhost"
                                    << "image"
                                    << "Requesting";
        QTest::newRow("requesting, jid") << "alice@localhost"
                                         << "text"
                                         << "alice@localhost";
        QTest::newRow("no resource") << "carol"
                                     << "image"
                                     << "Offline";
        // The tip comes from the roster and not from the image of the entry: nobody@localhost is
        // added as available but is unknown to the owner, so the tip says "Offline" and the label
        // has none.
        QTest::newRow("no roster item") << "nobody"
                                        << "image"
                                        << "Offline";
        QTest::newRow("no roster item, text") << "nobody"
                                              << "text"
                                              << "";
        // The limit covers the whole tip, prefix included: "Online: " takes 8 characters, which
        // leaves 71 of the 100.
        QTest::newRow("cut to 79 characters") << "dave"
                                              << "image"
                                              << "Online: " + QString(71, 'z');
        // The override character would make the rest of the status run backwards on the screen. It
        // is replaced by a visible mark, and the text after it keeps its order.
        QTest::newRow("direction override shown as a mark")
            << "eve"
            << "image" << QString::fromUtf8("Online: get \uFFFDgpj.exe");
        QTest::newRow("right of the label") << "Bob"
                                            << "right"
                                            << "";
        QTest::newRow("group") << "Work"
                               << "image"
                               << "";
    }
    void toolTips() {
        QFETCH(QString, entry);
        QFETCH(QString, part);
        QFETCH(QString, tip);
        tree->AddBuddyNode("nobody@localhost", "nobody", "Work", PresenceAvailable, false);
        owner.roster.AddOrUpdateItem(
            Buddy("eve@localhost", "eve", {{"x", PresenceAvailable, "get \u202Egpj.exe"}}));
        tree->AddBuddyNode("eve@localhost", "eve", "Work", PresenceAvailable, false);
        // Newer than his "home", but of a lower priority: his one entry shows "home".
        owner.roster.UpdatePresence("bob@localhost", "phone", PresenceDnd, "driving", -1);
        tree->AddBuddyNode("bob@localhost/phone", "Bob/phone", "Friends", PresenceDnd, false);
        QTreeWidgetItem* item = entry == "Work" ? Group("Work") : Entry(entry.toStdString());
        // The part under the cursor decides the tip: status over the image, JID over the label,
        // nothing to the right of it.
        const QPoint at = part == "image"  ? ImageOf(item)
                          : part == "text" ? TextOf(item)
                                           : QPoint(view()->width() - 5, CentreOf(item).y());
        QCOMPARE(tree->ToolTipAt(at), tip);
        // Sends the real tooltip event as well, since ToolTipAt() alone does not show that the
        // tree reacts to it.
        if (!tip.isEmpty()) {
            QHelpEvent help(QEvent::ToolTip, at, view()->mapToGlobal(at));
            QApplication::sendEvent(view(), &help);
            QVERIFY(QToolTip::isVisible());
            // The tooltip widget may interpret its text as HTML. Turning it back into plain text
            // must give the tip unchanged, so a status of "<b>walking</b>" is displayed with its
            // tags and not in bold.
            QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), tip);
        }
    }
};

// Supplies main() with a QApplication and runs the private slots. The test class is declared in a
// source file, so the generated .moc has to be included below it.
QTEST_MAIN(RosterTreeCtrlTest)
#include "RosterTreeCtrlTest.moc"
