#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "roster/ui/TreeEntryMap.h"

class RosterItemDelegate;
class IRosterTreeOwner;

// The buddy list as a two-level tree: groups at the root, buddies below their group, each
// buddy with the image of its presence. Every buddy entry carries its buddy's bare JID (and
// the resource, for one of several entries of a buddy online more than once): it is found
// by that key, "jid" or "jid/resource", through one map, and groups by their text through
// another. A rebuild from the roster adds entries, gives them new images and labels, moves
// them into the group the roster files them under, and removes what the roster no longer
// holds.
//
// Renaming a buddy (F2, a slow second click, "&Rename") and dragging it into another group
// ask the owner to save the change on the server; renaming a group renames it for all its
// buddies. The tree keeps Enter, Escape, Delete and F2 to itself, so they never operate the
// window around it. A buddy is dragged with the left button: the tree takes the mouse from
// the start of the drag to the drop, and Escape cancels.
class CRosterTreeCtrl : public QTreeWidget {
    Q_OBJECT

  public:
    // Commands of the context menus.
    static constexpr int ID_GROUP_RENAME = 32857;
    static constexpr int ID_GROUP_DELETE = 32858;
    static constexpr int ID_BUDDY_CHAT = 32859;
    static constexpr int ID_BUDDY_RENAME = 32860;
    static constexpr int ID_BUDDY_DELETE = 32861;
    // The program's own: the conversation with the buddy deleted from the history.
    static constexpr int ID_BUDDY_DELETE_HISTORY = 32862;
    // Characters a label edit takes, and a tooltip shows.
    static constexpr int kLabelLimit = 32;
    static constexpr int kTipLimit = 79;
    // Where the drag image sits, from the cursor.
    static constexpr int kDragImageRight = 10;
    static constexpr int kDragImageBelow = 15;

    explicit CRosterTreeCtrl(IRosterTreeOwner* owner, QWidget* parent = nullptr);

    // The images by StatusImage index.
    void SetImageList(const QList<QIcon>& images);

    // The entry of `key`: the buddy's bare JID, or "jid/resource" for one of several
    // entries of a buddy; `label` is what it shows. 0 done, 1 the entry could not be
    // inserted, 3 the group is missing.
    int AddBuddyNode(const std::string& key, const std::string& label, const std::string& group,
                     int state, bool request);
    // 0 created, 1 could not be inserted, 2 already there.
    int EnsureGroup(const std::string& group);
    // A rebuild: BeginRebuild, AddBuddyNode for every entry the roster holds, EndRebuild.
    // The first AddBuddyNode of a key in a rebuild moves its entry into the roster's group
    // when the roster's group changed, and shows the roster's label when that changed (a
    // rename or a drag shows at once and stays until the roster has it); EndRebuild removes
    // the entries that no AddBuddyNode named, and the groups left empty that none named.
    // New entries and groups go into the tree at EndRebuild, all at once.
    void BeginRebuild();
    void EndRebuild();
    // Deletes every entry of the buddy with that bare JID: 0, or 1 when it has none.
    int DeleteBuddyNodes(const std::string& jid);
    // Deletes every entry and empties both maps.
    void DeleteAllNodes();
    // Files the buddy of a dragged entry under the group of target (target itself when it is
    // a group): the owner saves the group, then the buddy's entries move there, sorted, the
    // dragged one selected, and a group left empty goes. Nothing happens without a target,
    // when target lies below the dragged entry or is in its group, or when the owner cannot
    // save it.
    void MoveBuddyNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // The context menus' commands.
    void OnCommand(int id);

    // The StatusImage of a buddy in that state; a pending request wins over the state.
    static int ImageForState(int state, bool request);
    // The StatusImage an entry shows.
    static int ImageOf(const QTreeWidgetItem* entry);
    static bool IsBuddyEntry(const QTreeWidgetItem* entry) {
        return entry != nullptr && entry->parent() != nullptr;
    }
    // The buddy's bare JID an entry carries; empty for a group.
    static std::string JidOf(const QTreeWidgetItem* entry);
    // The entry of a group, or of a buddy's key; nullptr when there is none.
    QTreeWidgetItem* GroupEntry(const std::string& group) const { return groupMap_.Lookup(group); }
    QTreeWidgetItem* BuddyEntry(const std::string& key) const { return entryMap_.Lookup(key); }
    std::size_t GroupCount() const { return groupMap_.GetCount(); }
    std::size_t BuddyCount() const { return entryMap_.GetCount(); }
    QTreeWidgetItem* SelectedEntry() const;
    bool IsDragging() const { return dragging_; }
    QTreeWidgetItem* DropTarget() const;
    QWidget* DragImage() const { return dragImage_; }
    bool IsEditingLabel() const { return state() == QAbstractItemView::EditingState; }
    // The edit box while a label is edited.
    QLineEdit* LabelEdit() const { return labelEdit_; }
    // The tooltip for that point of the viewport (plain text, already cut) and the part of
    // the entry it belongs to; empty where there is none.
    QString ToolTipAt(const QPoint& point, QRect* part = nullptr) const;

  protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Where the view reports the start of a drag: the drag runs inside the tree.
    void startDrag(Qt::DropActions supportedActions) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    friend class RosterItemDelegate;

    void SetImage(QTreeWidgetItem* entry, int image);
    // Inserts in sorted position among parent's children (the root's for groups).
    void InsertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* entry);
    void SortEntries(QTreeWidgetItem* parent);
    void ShowContextMenu(QTreeWidgetItem* entry, const QPoint& globalPos);
    void EndLabelEdit(bool keep);
    // What the edit box of an entry starts with: a group's text, a buddy's name.
    QString EditText(const QModelIndex& index) const;
    void LabelEdited(const QModelIndex& index, const QString& text);
    // The entries of the buddy with that bare JID.
    QList<QTreeWidgetItem*> EntriesOf(const std::string& jid) const;
    // Takes the entry out of its group, which goes when it is left empty.
    void TakeFromGroup(QTreeWidgetItem* entry);
    // The group's entry, made when there is none (nullptr when it cannot be made); named
    // in the rebuild.
    QTreeWidgetItem* NamedGroup(const std::string& group);
    // Puts an entry into a group: at once, or during a rebuild at its end.
    void Place(QTreeWidgetItem* group, QTreeWidgetItem* entry);
    void Expand(QTreeWidgetItem* group);
    // The end of a rebuild: the new entries and groups go in, sorted, and the groups that
    // were named are expanded.
    void PlaceArrivals();
    // Deletes whatever a rebuild has not put in yet.
    void DropArrivals();
    void DragTo(const QPoint& point, const QPoint& globalPos);
    void EndDrag(bool drop);
    QPixmap MakeDragImage(const QTreeWidgetItem* entry) const;

    // The drag image (only while dragging), the dragged entry, the drop target, whether a
    // drag runs, the label edit box while a label is edited, and the owner. The context
    // menu's entry is the selected one: the right button selects it.
    QWidget* dragImage_ = nullptr;
    QPersistentModelIndex draggedEntry_;
    QPersistentModelIndex dropTarget_;
    bool dragging_ = false;
    QPointer<QLineEdit> labelEdit_;
    IRosterTreeOwner* owner_;

    TreeEntryMap groupMap_;
    TreeEntryMap entryMap_;  // buddy key -> entry
    RosterItemDelegate* delegate_;
    QList<QIcon> images_;
    unsigned rebuild_ = 0;  // the rebuild under way, or the last one
    bool rebuilding_ = false;
    // During a rebuild: the groups with entries waiting to go in, the new groups (outside
    // the tree until its end) and the groups to expand at its end.
    std::vector<QTreeWidgetItem*> receiving_;
    std::vector<QTreeWidgetItem*> newGroups_;
    std::vector<QTreeWidgetItem*> expanding_;
};
