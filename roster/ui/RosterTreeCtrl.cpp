/*
 * Shows the roster as a two-level tree, groups with their buddies below, and turns keys, mouse
 * actions and menu commands into calls on the owner. Two maps find entries, groups by their text
 * and buddies by their key, and have to change together with the tree. Between BeginRebuild and
 * EndRebuild new entries gather outside the tree; then buddies that the pass did not name are
 * deleted and the gathered ones go in sorted. Insertion is a binary search, so siblings must stand
 * in LabelLess order; childrenUnsorted marks a group where a new label may have broken it. Buddy
 * renames and drags reach the tree once the owner has returned 0 for them.
 */
#include "roster/ui/RosterTreeCtrl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <new>

#include "platform/ShownText.h"
#include "platform/ui/DialogControls.h"
#include "roster/RosterList.h"
#include "roster/ui/LabelOrder.h"
#include "roster/ui/RosterItemDelegate.h"
#include "roster/ui/RosterTreeOwner.h"
#include "roster/ui/StatusImages.h"

namespace {

// One line of the tree, used for groups and buddies alike; the level in the tree tells them apart,
// and some fields matter for one of the two alone. It points at the tree's image list without
// owning it, so that list has to stay at the same address while entries are drawn.
class RosterTreeEntry : public QTreeWidgetItem {
  public:
    // AsEntry casts on the strength of this number, so no other item class in the tree may use it.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    // images: the tree's, by StatusImage index.
    RosterTreeEntry(const QString& text, const QList<QIcon>* images)
        : QTreeWidgetItem(kType), images_(images) {
        setText(0, text);
        // Drop is not among the flags: the tree follows the mouse itself during a drag and asks no
        // item whether it accepts one.
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                 Qt::ItemIsDragEnabled);
    }

    bool operator<(const QTreeWidgetItem& other) const override {
        // sortChildren compares with this operator and InsertSorted with LabelLess directly. Both
        // must give the same order, or the binary search would run over a list sorted by another
        // rule.
        return LabelLess(text(0), other.text(0));
    }

    // The image is taken from the tree's list when shown, not stored with every entry.
    QVariant data(int column, int role) const override {
        if (column == 0 && role == Qt::DecorationRole) {
            // An index outside the list, such as the initial -1 or any index before SetImageList
            // has filled it, gives an empty value, so the entry is drawn without an image.
            return image >= 0 && image < images_->size() ? QVariant((*images_)[image]) : QVariant();
        }
        return QTreeWidgetItem::data(column, role);
    }
    // Tells the view that the image changed.
    void ImageChanged() { emitDataChanged(); }

    int image = -1;
    bool childrenUnsorted = false;  // groups: a child's text changed since the last sort
    std::string key;                // what it is found by: a group's text, a buddy's key
    std::string jid;                // buddies: the bare JID
    std::string resource;           // buddies: the resource, for one of several entries
    std::string name;               // buddies: the label without the resource
    std::string rosterLabel;        // buddies: the label the roster last gave
    std::string rosterGroup;        // buddies: the group the roster last filed it under
    // Compared with the tree's rebuild_ counter. With the counter at 5, an entry holding 4 was not
    // named in the current pass.
    unsigned rebuild = 0;           // the last rebuild that named it
    // During a rebuild: a buddy's new entry waits outside the tree for the group it goes
    // into, and a group gathers such entries, so that they go in together at its end.
    RosterTreeEntry* arrivingIn = nullptr;
    std::vector<QTreeWidgetItem*> arrivals;
    unsigned expandedIn = 0;  // groups: the last rebuild that expanded it

  private:
    const QList<QIcon>* images_;
};

// Gives null for null and for items of another type. The invisible root is such an item, so
// SortEntries does nothing when InsertSorted passes it the root.
RosterTreeEntry* AsEntry(QTreeWidgetItem* item) {
    return item != nullptr && item->type() == RosterTreeEntry::kType
               ? static_cast<RosterTreeEntry*>(item)
               : nullptr;
}

// These are the keys that keyPressEvent handles itself. A key added there needs adding here too,
// or a window shortcut on the same key would take it first.
bool IsTreeKey(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_F2 || key == Qt::Key_Delete ||
           key == Qt::Key_Return || key == Qt::Key_Enter;
}

// At most kTipLimit characters, never half of one.
QString CutTip(const QString& text) {
    // Counts in UTF-16 units, while the loop counts characters. With a limit of 2, an emoji
    // followed by "ab" stops at 3: two units for the emoji and one for "a".
    qsizetype at = 0;
    for (int characters = 0; at < text.size() && characters < CRosterTreeCtrl::kTipLimit;
         ++characters) {
        // The check against the size keeps a high surrogate at the very end of the text from
        // stepping past it.
        at += text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
    }
    return text.left(at);
}

}  // namespace

CRosterTreeCtrl::CRosterTreeCtrl(IRosterTreeOwner* owner, QWidget* parent)
    : QTreeWidget(parent), owner_(owner), delegate_(new RosterItemDelegate(this)) {
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    // SelectedEntry relies on this: with single selection the first selected item is the whole
    // selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    // F2 is the tree's own key; a slow second click on a label edits it as well.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(false);
    // Right-button presses always reach mousePressEvent, which shows the menus.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The image follows the expanded state through these signals, whoever caused the change, the
    // user or setExpanded. A group without children keeps the image it has.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* entry) {
        if (entry->childCount() > 0) {
            SetImage(entry, ImageGroupExpanded);
        }
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* entry) {
        if (entry->childCount() > 0) {
            SetImage(entry, ImageGroupCollapsed);
        }
    });
}

void CRosterTreeCtrl::SetImageList(const QList<QIcon>& images) {
    // The entries hold the address of images_, so replacing its contents reaches them all. The
    // loop below is still needed, since the view repaints an entry when told that its data
    // changed.
    images_ = images;
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if (RosterTreeEntry* entry = AsEntry(*it)) {
            entry->ImageChanged();
        }
    }
}

int CRosterTreeCtrl::ImageForState(int state, bool request) {
    if (request) {
        // A pending request outranks the presence, the same precedence ToolTipAt gives it in the
        // text over the image.
        return ImageRequesting;
    }
    switch (state) {
        case PresenceUnknown:
            return ImageUnknown;
        case PresenceAvailable:
            return ImageAvailable;
        case PresenceAway:
            return ImageAway;
        case PresenceChat:
            return ImageFreeForChat;
        case PresenceDnd:
            return ImageDoNotDisturb;
        case PresenceXa:
            return ImageExtendedAway;
        case PresenceOffline:
            return ImageOffline;
        case PresenceRequesting:
            return ImageRequesting;
        default:
            return ImageEmpty;
    }
}

int CRosterTreeCtrl::ImageOf(const QTreeWidgetItem* entry) {
    const RosterTreeEntry* own = AsEntry(const_cast<QTreeWidgetItem*>(entry));
    return own != nullptr ? own->image : -1;
}

void CRosterTreeCtrl::SetImage(QTreeWidgetItem* entry, int image) {
    RosterTreeEntry* own = AsEntry(entry);
    // Only a change reaches the view: a rebuild gives every entry its image again.
    if (own == nullptr || own->image == image) {
        return;
    }
    own->image = image;
    // Must follow the assignment: the view answers the signal by asking data() for the decoration,
    // which reads image.
    own->ImageChanged();
}

void CRosterTreeCtrl::SortEntries(QTreeWidgetItem* parent) {
    RosterTreeEntry* group = AsEntry(parent);
    // Entries are inserted in order, so only a new label can have disturbed it (the root's
    // group texts never change).
    if (group != nullptr && group->childrenUnsorted) {
        parent->sortChildren(0, Qt::AscendingOrder);
        group->childrenUnsorted = false;
    }
}

std::string CRosterTreeCtrl::JidOf(const QTreeWidgetItem* entry) {
    const RosterTreeEntry* own = AsEntry(const_cast<QTreeWidgetItem*>(entry));
    return own != nullptr && IsBuddyEntry(entry) ? own->jid : std::string();
}

// Finds a buddy's entries in all groups, one for each resource shown, by walking the tree; those
// still waiting in arrivals are not found. The result is a list of its own, so callers can move or
// delete the entries while going through it.
QList<QTreeWidgetItem*> CRosterTreeCtrl::EntriesOf(const std::string& jid) const {
    QList<QTreeWidgetItem*> entries;
    for (int g = 0; g < topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = topLevelItem(g);
        for (int b = 0; b < group->childCount(); ++b) {
            if (JidOf(group->child(b)) == jid) {
                entries << group->child(b);
            }
        }
    }
    return entries;
}

void CRosterTreeCtrl::TakeFromGroup(QTreeWidgetItem* entry) {
    QTreeWidgetItem* group = entry->parent();
    group->takeChild(group->indexOfChild(entry));
    if (group->childCount() == 0 && AsEntry(group)->arrivals.empty()) {
        groupMap_.RemoveKey(AsEntry(group)->key);
        delete group;
    }
}

// Puts the entry behind the last sibling whose label is not greater. Among Anna, Bob, Bob, Carl a
// new Bob looks at index 2 (Bob, so low becomes 3), then at index 3 (Carl, so high becomes 3) and
// goes in at 3.
void CRosterTreeCtrl::InsertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* entry) {
    // The search below needs sorted siblings, so a sort still owed from a changed label is done
    // first.
    SortEntries(parent);
    const QString text = entry->text(0);
    int low = 0;
    int high = parent->childCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (LabelLess(text, parent->child(middle)->text(0))) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    parent->insertChild(low, entry);
}

// Returns 0 for a group made now, 2 for one that was there, and 1 when memory ran out.
int CRosterTreeCtrl::EnsureGroup(const std::string& group) {
    // Has to be read before NamedGroup, which adds a missing group to the map.
    const bool existed = groupMap_.Lookup(group) != nullptr;
    if (NamedGroup(group) == nullptr) {
        return 1;
    }
    return existed ? 2 : 0;
}

// Finds the group or makes it, and stamps it with the current rebuild either way. The stamp lets a
// group without buddies outlive EndRebuild. Gives null when memory runs out.
QTreeWidgetItem* CRosterTreeCtrl::NamedGroup(const std::string& group) {
    if (QTreeWidgetItem* existing = groupMap_.Lookup(group)) {
        AsEntry(existing)->rebuild = rebuild_;
        return existing;
    }
    try {
        auto* entry = new RosterTreeEntry(QString::fromStdString(group), &images_);
        entry->key = group;
        entry->rebuild = rebuild_;
        if (rebuilding_) {
            // The group stays out of the tree until PlaceArrivals but enters groupMap_ below, so
            // that later buddies of the same pass find it instead of making it twice.
            newGroups_.push_back(entry);
        } else {
            InsertSorted(invisibleRootItem(), entry);
        }
        SetImage(entry, ImageGroupExpanded);
        groupMap_.SetAt(group, entry);
        return entry;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Adds the buddy's entry or brings an existing one up to date: label, image and, where the roster
// files it anew, group. Returns 0 on success, 1 when the entry could not be made and 3 when its
// group could not.
int CRosterTreeCtrl::AddBuddyNode(const std::string& key, const std::string& label,
                                  const std::string& group, int state, bool request) {
    RosterTreeEntry* entry = AsEntry(entryMap_.Lookup(key));
    // Within one rebuild the first item of a key decides; a drag alone moves nothing in the
    // roster, so the entry stays where it was dragged until the roster files it elsewhere.
    const bool moves =
        entry != nullptr && entry->rebuild != rebuild_ && entry->rosterGroup != group;
    QTreeWidgetItem* groupEntry = nullptr;
    if (entry == nullptr || moves) {
        // The group is looked up just for an entry that is new or moves. A buddy that was dragged
        // elsewhere therefore does not bring the roster's group back by being named.
        groupEntry = NamedGroup(group);
        if (groupEntry == nullptr) {
            return 3;
        }
    }
    const bool fresh = entry == nullptr;
    if (fresh) {
        try {
            auto* made = new RosterTreeEntry(QString::fromStdString(label), &images_);
            made->key = key;
            // The first slash divides the key: "ann@host/Home" gives the JID "ann@host" and the
            // resource "Home", and "ann@host/a/b" the resource "a/b". Without a slash the whole
            // key is the JID.
            const std::size_t slash = key.find('/');
            made->jid = key.substr(0, slash);
            made->resource = slash == std::string::npos ? std::string() : key.substr(slash + 1);
            made->rosterGroup = group;
            Place(groupEntry, made);
            entryMap_.SetAt(key, made);
            entry = made;
        } catch (const std::bad_alloc&) {
            return 1;
        }
    } else if (moves) {
        entry->rosterGroup = group;
        TakeFromGroup(entry);
        Place(groupEntry, entry);
    }
    // Compared with the roster's last label, not with the text shown. If the user renames Ann to
    // Anna, an update that still says Ann leaves Anna on screen; when the roster says Anna, the
    // label is taken over and the text already matches.
    if (entry->rosterLabel != label) {
        // The roster has a new name for the buddy (or this is its first, shown already).
        entry->rosterLabel = label;
        entry->name = label;
        if (!entry->resource.empty()) {
            const std::string suffix = "/" + entry->resource;
            // Splits the resource off for the edit box: with the resource "Home", "Ann/Home" has 8
            // characters and its suffix 5, leaving "Ann". A label that is nothing but the suffix
            // stays whole, so the name does not become empty.
            if (label.size() > suffix.size() &&
                label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0) {
                entry->name.resize(label.size() - suffix.size());
            }
        }
        const QString text = fresh ? QString() : QString::fromStdString(label);
        if (!fresh && entry->text(0) != text) {
            entry->setText(0, text);
            // An entry still waiting to go in is sorted when it goes in.
            if (RosterTreeEntry* home = AsEntry(entry->parent())) {
                home->childrenUnsorted = true;
                // Sorting would move the rows around under an open edit box; closeEditor sorts the
                // groups once it has closed.
                if (!IsEditingLabel()) {
                    SortEntries(home);
                }
            }
        }
    }
    // Saves the entry from EndRebuild, which deletes the buddies in the tree with another number.
    entry->rebuild = rebuild_;
    SetImage(entry, ImageForState(state, request));
    // An entry that waits for its group has no parent yet, or none any more, so its group is then
    // found through arrivingIn.
    Expand(entry->arrivingIn != nullptr ? entry->arrivingIn : AsEntry(entry->parent()));
    return 0;
}

// Outside a rebuild the entry goes straight into the tree. During one it joins the group's
// arrivals, and the group is noted in receiving_ with its first arrival, so it stands there once
// however many follow.
void CRosterTreeCtrl::Place(QTreeWidgetItem* group, QTreeWidgetItem* entry) {
    if (!rebuilding_) {
        InsertSorted(group, entry);
        return;
    }
    RosterTreeEntry* home = AsEntry(group);
    if (home->arrivals.empty()) {
        receiving_.push_back(group);
    }
    home->arrivals.push_back(entry);
    AsEntry(entry)->arrivingIn = home;
}

// During a rebuild the wish is just noted, once for each group: a new group is still outside the
// tree, where setExpanded has no effect, and the others would expand before their new entries are
// in.
void CRosterTreeCtrl::Expand(QTreeWidgetItem* group) {
    RosterTreeEntry* home = AsEntry(group);
    if (!rebuilding_) {
        group->setExpanded(true);
    } else if (home->expandedIn != rebuild_) {
        home->expandedIn = rebuild_;
        expanding_.push_back(group);
    }
}

// Returns 0 when entries were deleted and 1 when the JID had none in the tree. A group left
// without buddies stays.
int CRosterTreeCtrl::DeleteBuddyNodes(const std::string& jid) {
    const QList<QTreeWidgetItem*> entries = EntriesOf(jid);
    for (QTreeWidgetItem* entry : entries) {
        // The key is read from the entry itself, so the map has to forget it before the delete.
        entryMap_.RemoveKey(AsEntry(entry)->key);
        delete entry;
    }
    return entries.isEmpty() ? 1 : 0;
}

void CRosterTreeCtrl::BeginRebuild() {
    // The new number makes every entry count as not named, without a walk through the tree to
    // reset them.
    ++rebuild_;
    rebuilding_ = true;
}

void CRosterTreeCtrl::EndRebuild() {
    rebuilding_ = false;
    // Both loops run backwards, since a deletion shifts the indexes behind it and leaves the ones
    // still to come alone.
    for (int g = topLevelItemCount() - 1; g >= 0; --g) {
        RosterTreeEntry* group = AsEntry(topLevelItem(g));
        if (group == nullptr) {
            continue;
        }
        for (int b = group->childCount() - 1; b >= 0; --b) {
            RosterTreeEntry* buddy = AsEntry(group->child(b));
            if (buddy != nullptr && buddy->rebuild != rebuild_) {
                entryMap_.RemoveKey(buddy->key);
                delete buddy;
            }
        }
        // A group goes when it was not named and has no buddies left. One that was not named but
        // holds a buddy dragged there stays, and so does a named one without buddies.
        if (group->rebuild != rebuild_ && group->childCount() == 0) {
            groupMap_.RemoveKey(group->key);
            delete group;
        }
    }
    // Comes after the deletions: a group that has just lost all its old buddies then counts as
    // empty and takes its arrivals in one step.
    PlaceArrivals();
}

void CRosterTreeCtrl::PlaceArrivals() {
    // A group that had no entries takes its new ones in one step, sorted, and a tree that
    // had no groups its new groups: one insertion each for the view instead of one an entry.
    for (QTreeWidgetItem* receiving : receiving_) {
        RosterTreeEntry* group = AsEntry(receiving);
        SortByLabel(group->arrivals);
        for (QTreeWidgetItem* arrived : group->arrivals) {
            // From here on parent() tells the group. A value left behind would make AddBuddyNode
            // expand the group the entry once waited for, even after a move.
            AsEntry(arrived)->arrivingIn = nullptr;
        }
        if (group->childCount() == 0) {
            group->addChildren(
                QList<QTreeWidgetItem*>(group->arrivals.begin(), group->arrivals.end()));
        } else {
            for (QTreeWidgetItem* arrived : group->arrivals) {
                InsertSorted(group, arrived);
            }
        }
        group->arrivals.clear();
    }
    receiving_.clear();
    // The new groups already hold their buddies by now, so each enters the view complete.
    if (topLevelItemCount() == 0) {
        SortByLabel(newGroups_);
        addTopLevelItems(QList<QTreeWidgetItem*>(newGroups_.begin(), newGroups_.end()));
    } else {
        for (QTreeWidgetItem* group : newGroups_) {
            InsertSorted(invisibleRootItem(), group);
        }
    }
    newGroups_.clear();
    // Last of all, because the new groups can be expanded only once they are in the tree.
    for (QTreeWidgetItem* group : expanding_) {
        group->setExpanded(true);
    }
    expanding_.clear();
}

// Deletes what a rebuild has gathered but not yet placed. These entries have no parent in the
// tree, so clear() would not reach them. The maps still refer to them afterwards; DeleteAllNodes
// empties the maps.
void CRosterTreeCtrl::DropArrivals() {
    for (QTreeWidgetItem* receiving : receiving_) {
        RosterTreeEntry* group = AsEntry(receiving);
        for (QTreeWidgetItem* arrived : group->arrivals) {
            delete arrived;
        }
        group->arrivals.clear();
    }
    receiving_.clear();
    for (QTreeWidgetItem* group : newGroups_) {
        delete group;
    }
    newGroups_.clear();
    expanding_.clear();
}

void CRosterTreeCtrl::DeleteAllNodes() {
    if (dragging_) {
        // Ends the drag while its entries still exist; otherwise the mouse grab and the floating
        // image would stay with nothing to drag.
        EndDrag(false);
    }
    // Before clear(), since receiving_ can point at groups in the tree, which clear() deletes.
    DropArrivals();
    clear();
    groupMap_.RemoveAll();
    entryMap_.RemoveAll();
}

void CRosterTreeCtrl::MoveBuddyNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    if (target == nullptr || !IsBuddyEntry(dragged)) {
        return;
    }
    // Refuses a drop on the dragged entry itself or on anything below it.
    for (const QTreeWidgetItem* up = target; up != nullptr; up = up->parent()) {
        if (up == dragged) {
            return;
        }
    }
    if (IsBuddyEntry(target)) {
        // A drop on a buddy means the group that buddy is in.
        target = target->parent();
    }
    const std::string jid = JidOf(dragged);
    // Nothing is sent for a drop in the buddy's own group, and a result other than 0 leaves the
    // tree as it was. rosterGroup is not changed here, so it still names the group the roster last
    // gave.
    if (target == dragged->parent() || owner_->MoveBuddy(jid, AsEntry(target)->key) != 0) {
        return;
    }
    target->setExpanded(true);
    // The entries themselves move, with their texts and images, so the map keeps referring
    // to them.
    for (QTreeWidgetItem* entry : EntriesOf(jid)) {
        TakeFromGroup(entry);
        InsertSorted(target, entry);
    }
    setCurrentItem(dragged);
}

// Null during a drag, since startDrag clears the selection; the dragged entry is then known
// through draggedEntry_.
QTreeWidgetItem* CRosterTreeCtrl::SelectedEntry() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem* CRosterTreeCtrl::DropTarget() const {
    // The persistent index turns invalid when its entry is deleted, so a roster change in the
    // middle of a drag leaves no pointer to a deleted target.
    return dropTarget_.isValid() ? itemFromIndex(dropTarget_) : nullptr;
}

void CRosterTreeCtrl::OnCommand(int id) {
    switch (id) {
        case ID_GROUP_DELETE:
            owner_->ShowNotImplemented();
            break;
        case ID_GROUP_RENAME:
        case ID_BUDDY_RENAME:
            // Once the menu that chose it is gone, which would take the edit box's focus.
            if (QTreeWidgetItem* entry = SelectedEntry()) {
                // The entry may be deleted before the timer fires. The persistent index follows it
                // if rows shift and turns invalid if it goes, which a plain pointer would not
                // show.
                QTimer::singleShot(0, this,
                                   [this, index = QPersistentModelIndex(indexFromItem(entry))] {
                                       if (index.isValid() && !dragging_) {
                                           editItem(itemFromIndex(index), 0);
                                       }
                                   });
            }
            break;
        case ID_BUDDY_CHAT:
            owner_->ChatWithSelected();
            break;
        case ID_BUDDY_DELETE:
            if (const QTreeWidgetItem* entry = SelectedEntry(); IsBuddyEntry(entry)) {
                owner_->DeleteBuddy(JidOf(entry));
            }
            break;
        case ID_BUDDY_DELETE_HISTORY:
            if (const QTreeWidgetItem* entry = SelectedEntry(); IsBuddyEntry(entry)) {
                owner_->DeleteHistory(JidOf(entry));
            }
            break;
        default:
            break;
    }
}

void CRosterTreeCtrl::ShowContextMenu(QTreeWidgetItem* entry, const QPoint& globalPos) {
    // No parent: the menu must not be deleted under its own run.
    QMenu menu;
    const auto command = [this, &menu](const char* text, int id, const char* name) {
        AddCommand(&menu, QString::fromUtf8(text), id, QString::fromUtf8(name), this);
    };
    if (IsBuddyEntry(entry)) {
        command("&Chat", ID_BUDDY_CHAT, "chatAction");
        menu.addSeparator();
        command("&Rename", ID_BUDDY_RENAME, "renameBuddyAction");
        command("&Delete", ID_BUDDY_DELETE, "deleteBuddyAction");
        menu.addSeparator();
        command("Delete &History...", ID_BUDDY_DELETE_HISTORY, "deleteBuddyHistoryAction");
    } else {
        command("&Rename", ID_GROUP_RENAME, "renameGroupAction");
        command("&Delete", ID_GROUP_DELETE, "deleteGroupAction");
    }
    // Runs an event loop of its own, in which roster changes can delete the entry, so nothing may
    // use entry after this call.
    menu.exec(globalPos);
}

void CRosterTreeCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeWidget::closeEditor(editor, hint);
    labelEdit_ = nullptr;
    // A renamed entry takes its place once the box is gone.
    for (int g = 0; g < topLevelItemCount(); ++g) {
        SortEntries(topLevelItem(g));
    }
}

// Closes the edit box, with its text saved or dropped. Does nothing when no label is being edited,
// so the key handlers can call it without asking first.
void CRosterTreeCtrl::EndLabelEdit(bool keep) {
    QLineEdit* edit = labelEdit_;
    if (edit == nullptr || !IsEditingLabel()) {
        return;
    }
    if (keep) {
        // Reaches LabelEdited through the delegate's setModelData. It has to come before
        // closeEditor, as the text is read from the box; closeEditor then sorts the renamed entry
        // into place.
        commitData(edit);
    }
    closeEditor(edit,
                keep ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
}

// The text the edit box opens with: for a buddy the name without its resource, so "Ann/Home" is
// edited as "Ann"; for a group its label.
QString CRosterTreeCtrl::EditText(const QModelIndex& index) const {
    const RosterTreeEntry* entry = AsEntry(itemFromIndex(index));
    if (entry == nullptr || !IsBuddyEntry(entry)) {
        return index.data(Qt::DisplayRole).toString();
    }
    return QString::fromStdString(entry->name);
}

void CRosterTreeCtrl::LabelEdited(const QModelIndex& index, const QString& text) {
    RosterTreeEntry* entry = AsEntry(itemFromIndex(index));
    // Closing the box without a change ends here, so the owner is not asked to rename anything.
    if (entry == nullptr || text == EditText(index)) {
        return;
    }
    if (!IsBuddyEntry(entry)) {
        // The group's buddies move to the new name as the roster tells of them.
        if (!text.isEmpty()) {
            // The tree's own entry keeps its text and its key; an empty text is dropped without a
            // call.
            owner_->RenameGroup(entry->key, text.toStdString());
        }
        return;
    }
    if (owner_->RenameBuddy(entry->jid, text.toStdString()) != 0) {
        return;
    }
    // Shown at once; the roster's push confirms it. Without a name the JID shows.
    const std::string name = text.isEmpty() ? entry->jid : text.toStdString();
    // A name belongs to the JID, so each of its entries changes: "Anna" is shown as "Anna/Home"
    // for the resource "Home" and as plain "Anna" for an entry without one.
    for (QTreeWidgetItem* same : EntriesOf(entry->jid)) {
        RosterTreeEntry* shown = AsEntry(same);
        shown->name = name;
        shown->setText(0, QString::fromStdString(
                              shown->resource.empty() ? name : name + "/" + shown->resource));
        AsEntry(shown->parent())->childrenUnsorted = true;
    }
}

bool CRosterTreeCtrl::event(QEvent* event) {
    // Asked before any shortcut of the window: these keys are the tree's.
    if (event->type() == QEvent::ShortcutOverride &&
        IsTreeKey(static_cast<QKeyEvent*>(event)->key())) {
        // Accepting the override makes Qt send the key on as an ordinary key press, which arrives
        // in keyPressEvent.
        event->accept();
        return true;
    }
    return QTreeWidget::event(event);
}

void CRosterTreeCtrl::keyPressEvent(QKeyEvent* event) {
    const bool editing = IsEditingLabel();
    switch (event->key()) {
        case Qt::Key_Escape:
            if (dragging_) {
                EndDrag(false);
            } else {
                EndLabelEdit(false);
            }
            break;
        case Qt::Key_F2:
            if (!dragging_ && !editing) {
                if (QTreeWidgetItem* entry = SelectedEntry()) {
                    editItem(entry, 0);
                }
            }
            break;
        case Qt::Key_Delete:
            // While a label is edited Delete belongs to the edit box, never to the buddy.
            if (!dragging_ && !editing) {
                if (const QTreeWidgetItem* entry = SelectedEntry(); IsBuddyEntry(entry)) {
                    owner_->DeleteBuddy(JidOf(entry));
                }
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!dragging_) {
                EndLabelEdit(true);
            }
            break;
        default:
            QTreeWidget::keyPressEvent(event);
            return;
    }
    // Accepted even when the key had nothing to do, so it does not travel on to the parent widget,
    // where Enter or Escape could act on a dialog.
    event->accept();
}

void CRosterTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (dragging_) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        QTreeWidgetItem* entry = itemAt(event->position().toPoint());
        if (entry != nullptr) {
            // The menu's commands work on the selection, so the entry under the mouse has to be
            // selected before the menu opens.
            setCurrentItem(entry);
            ShowContextMenu(entry, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
    }
    QTreeWidget::mousePressEvent(event);
}

void CRosterTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && IsBuddyEntry(itemAt(event->position().toPoint()))) {
        owner_->ChatWithSelected();
    }
}

// Replaces Qt's drag and drop with a drag of the tree's own: an image follows the grabbed mouse,
// DragTo notes the target and EndDrag finishes. Groups cannot be dragged; trying it just selects
// them.
void CRosterTreeCtrl::startDrag(Qt::DropActions) {
    QTreeWidgetItem* entry = SelectedEntry();
    if (entry == nullptr) {
        return;
    }
    if (!IsBuddyEntry(entry)) {
        setCurrentItem(entry);
        return;
    }
    dragging_ = true;
    dropTarget_ = QPersistentModelIndex();
    draggedEntry_ = indexFromItem(entry);
    auto* image = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    // The image must not catch the mouse, and must not take the activation from the window when
    // shown.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setAttribute(Qt::WA_ShowWithoutActivating);
    image->setPixmap(MakeDragImage(entry));
    image->adjustSize();
    dragImage_ = image;
    dragImage_->move(QCursor::pos() + QPoint(kDragImageRight, kDragImageBelow));
    dragImage_->show();
    // While dragging only the drop target looks selected; the selection comes back after.
    selectionModel()->clearSelection();
    viewport()->update();
    // With the mouse grabbed, moves and the release arrive here even when the pointer is outside
    // the tree. EndDrag gives it back.
    viewport()->grabMouse();
}

void CRosterTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        DragTo(event->position().toPoint(), event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CRosterTreeCtrl::DragTo(const QPoint& point, const QPoint& globalPos) {
    dragImage_->move(globalPos + QPoint(kDragImageRight, kDragImageBelow));
    // Over empty space the last target stays and remains highlighted, so a release there drops on
    // that entry.
    if (QTreeWidgetItem* entry = itemAt(point)) {
        dropTarget_ = indexFromItem(entry);
        viewport()->update();
    }
}

void CRosterTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        if (event->button() == Qt::LeftButton) {
            EndDrag(true);
        }
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

// Ends the drag both ways: drop is true on release of the left button and false on Escape or when
// the tree is emptied.
void CRosterTreeCtrl::EndDrag(bool drop) {
    dragging_ = false;
    delete dragImage_;
    dragImage_ = nullptr;
    viewport()->releaseMouse();
    // Both entries are fetched before the indexes are reset below. The dragged one is null if it
    // was deleted during the drag.
    QTreeWidgetItem* dragged = draggedEntry_.isValid() ? itemFromIndex(draggedEntry_) : nullptr;
    QTreeWidgetItem* target = DropTarget();
    draggedEntry_ = QPersistentModelIndex();
    dropTarget_ = QPersistentModelIndex();
    if (drop && target != dragged) {
        MoveBuddyNode(dragged, target);
    }
    if (dragged != nullptr) {
        // Brings back the selection that startDrag cleared, also when the drag was cancelled or
        // the move refused.
        setCurrentItem(dragged);
    }
    viewport()->update();
}

QPixmap CRosterTreeCtrl::MakeDragImage(const QTreeWidgetItem* entry) const {
    const QFontMetrics metrics(font());
    const int gap = 4;
    const int textWidth = metrics.horizontalAdvance(entry->text(0));
    const QSize size(16 + gap + textWidth + 2, qMax(16, metrics.height()));
    const qreal ratio = devicePixelRatioF();
    // The size is in logical pixels, the pixmap in device pixels. A text 50 wide in a font 14 high
    // gives 72 by 16, and at a ratio of 2 a pixmap of 144 by 32; with the ratio set on it, the
    // painting below stays in logical units.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(palette().color(QPalette::Base));
    QPainter painter(&pixmap);
    entry->icon(0).paint(&painter, QRect(0, (size.height() - 16) / 2, 16, 16));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(16 + gap, 0, textWidth + 2, size.height()), Qt::AlignVCenter,
                     entry->text(0));
    return pixmap;
}

bool CRosterTreeCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QRect part;
        const QString tip = ToolTipAt(help->pos(), &part);
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Names and status texts come from outside: shown as they are, never as markup.
            QToolTip::showText(help->globalPos(),
                               Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap), viewport(),
                               part);
        }
        // Handled here in either case, so the base class does not put up a tip of its own.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

// Over a buddy's image the tip tells the presence, over its label the JID; elsewhere, and over
// groups, it is empty and viewportEvent hides the tip. part receives the rectangle the tip belongs
// to, and Qt hides the tip when the mouse leaves it.
QString CRosterTreeCtrl::ToolTipAt(const QPoint& point, QRect* part) const {
    QTreeWidgetItem* entry = itemAt(point);
    if (!IsBuddyEntry(entry)) {
        return QString();
    }
    const QModelIndex index = indexFromItem(entry);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // Fills in the same option the delegate draws with, so that the two rectangles below match
    // what is on screen.
    delegate_->InitOption(&option, index);
    const QRect image = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The text part ends where the label does, not at the tree's right edge.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With 200 available, a label 60 wide and a margin of 3, the part is 66 wide; a label too long
    // for the column keeps the 200.
    text.setWidth(
        qMin(text.width(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin));

    const RosterTreeEntry* own = AsEntry(entry);
    RosterItem item;
    // 0 means found. Otherwise the image's tip is "Offline" and the label's stays empty.
    const bool found = owner_->FindItem(own->jid, item) == 0;
    std::string tip;
    if (image.contains(point)) {
        if (part != nullptr) {
            *part = image;
        }
        // The presence of the entry's own resource, or of the one that stands for the buddy.
        const ResourceEntry* shown =
            own->resource.empty() ? item.ShownResource() : item.FindResource(own->resource);
        if (found && item.requestPending != 0) {
            tip = "Requesting";
        } else if (!found || shown == nullptr) {
            tip = "Offline";
        } else {
            tip = PresenceText(shown->state, shown->status);
        }
    } else if (text.contains(point)) {
        if (part != nullptr) {
            *part = text;
        }
        if (found) {
            // Over the label of an entry for one resource the full JID is given, such as
            // "ann@host/Home".
            tip = own->resource.empty() ? item.jid : item.jid + "/" + own->resource;
        }
    }
    // Cut last, so the limit counts the characters of the text as ShownText returns it.
    return CutTip(ShownText(QString::fromStdString(tip)));
}
