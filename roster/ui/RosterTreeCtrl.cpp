#include "roster/ui/RosterTreeCtrl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <new>

#include "platform/ShownText.h"
#include "platform/ui/DialogControls.h"
#include "roster/RosterList.h"
#include "roster/ui/RosterItemDelegate.h"
#include "roster/ui/RosterTreeOwner.h"
#include "roster/ui/StatusImages.h"

namespace {

// Sorted by text regardless of letter case; texts that differ only in case keep a fixed
// order among themselves.
bool TextLess(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

class CRosterTreeEntry : public QTreeWidgetItem {
  public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    explicit CRosterTreeEntry(const QString& text) : QTreeWidgetItem(kType) {
        setText(0, text);
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                 Qt::ItemIsDragEnabled);
    }

    bool operator<(const QTreeWidgetItem& other) const override {
        return TextLess(text(0), other.text(0));
    }

    int image = -1;
    bool childrenUnsorted = false;  // a child's label was edited since the last sort
    std::string key;                // the text it is found by (a label edit changes only the view)
    std::string rosterGroup;        // buddies: the group the roster last filed it under
    unsigned rebuild = 0;           // the last rebuild that named it
};

CRosterTreeEntry* AsEntry(QTreeWidgetItem* item) {
    return item != nullptr && item->type() == CRosterTreeEntry::kType
               ? static_cast<CRosterTreeEntry*>(item)
               : nullptr;
}

bool IsTreeKey(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_F2 || key == Qt::Key_Delete ||
           key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The text of the group an entry is shown in; empty for a group entry.
std::string GroupOf(const QTreeWidgetItem* entry) {
    return entry->parent() != nullptr ? entry->parent()->text(0).toStdString() : std::string();
}

// At most kTipLimit characters, never half of one.
QString CutTip(const QString& text) {
    qsizetype at = 0;
    for (int characters = 0; at < text.size() && characters < CRosterTreeCtrl::kTipLimit;
         ++characters) {
        at += text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
    }
    return text.left(at);
}

}  // namespace

CRosterTreeCtrl::CRosterTreeCtrl(IRosterTreeOwner* owner, QWidget* parent)
    : QTreeWidget(parent), owner_(owner), delegate_(new CRosterItemDelegate(this)) {
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // F2 is the tree's own key; a slow second click on a label edits it as well.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(false);
    // Right-button presses always reach mousePressEvent, which shows the menus.
    setContextMenuPolicy(Qt::PreventContextMenu);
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
    connect(delegate_, &QAbstractItemDelegate::closeEditor, this, [this] { labelEdit_ = nullptr; });
}

void CRosterTreeCtrl::SetImageList(const QList<QIcon>& images) {
    images_ = images;
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if (const CRosterTreeEntry* entry = AsEntry(*it)) {
            (*it)->setIcon(0, Icon(entry->image));
        }
    }
}

int CRosterTreeCtrl::ImageForState(int state, bool request) {
    if (request) {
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
    const CRosterTreeEntry* own = AsEntry(const_cast<QTreeWidgetItem*>(entry));
    return own != nullptr ? own->image : -1;
}

void CRosterTreeCtrl::SetImage(QTreeWidgetItem* entry, int image) {
    CRosterTreeEntry* own = AsEntry(entry);
    // Only a change reaches the view: a rebuild gives every entry its image again.
    if (own == nullptr || own->image == image) {
        return;
    }
    own->image = image;
    own->setIcon(0, Icon(image));
}

QIcon CRosterTreeCtrl::Icon(int image) const {
    return image >= 0 && image < images_.size() ? images_[image] : QIcon();
}

bool& CRosterTreeCtrl::Unsorted(QTreeWidgetItem* parent) {
    CRosterTreeEntry* own = AsEntry(parent);
    return own != nullptr ? own->childrenUnsorted : rootUnsorted_;
}

void CRosterTreeCtrl::SortEntries(QTreeWidgetItem* parent) {
    bool& unsorted = Unsorted(parent);
    // Entries are inserted in order, so only a label edit can have disturbed it.
    if (unsorted) {
        parent->sortChildren(0, Qt::AscendingOrder);
        unsorted = false;
    }
}

void CRosterTreeCtrl::InsertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* entry) {
    SortEntries(parent);
    const QString text = entry->text(0);
    int low = 0;
    int high = parent->childCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (TextLess(text, parent->child(middle)->text(0))) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    parent->insertChild(low, entry);
}

int CRosterTreeCtrl::EnsureGroup(const std::string& group) {
    if (QTreeWidgetItem* existing = groupMap_.Lookup(group)) {
        AsEntry(existing)->rebuild = rebuild_;
        return 2;
    }
    try {
        auto* entry = new CRosterTreeEntry(QString::fromStdString(group));
        entry->key = group;
        entry->rebuild = rebuild_;
        InsertSorted(invisibleRootItem(), entry);
        SetImage(entry, ImageGroupExpanded);
        groupMap_.SetAt(group, entry);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int CRosterTreeCtrl::AddBuddyNode(const std::string& label, const std::string& group, int state,
                                  bool request) {
    EnsureGroup(group);
    QTreeWidgetItem* groupEntry = groupMap_.Lookup(group);
    if (groupEntry == nullptr) {
        return 3;
    }
    CRosterTreeEntry* entry = AsEntry(labelMap_.Lookup(label));
    if (entry == nullptr) {
        try {
            auto* made = new CRosterTreeEntry(QString::fromStdString(label));
            made->key = label;
            made->rosterGroup = group;
            SetImage(made, ImageEmpty);
            InsertSorted(groupEntry, made);
            labelMap_.SetAt(label, made);
            entry = made;
        } catch (const std::bad_alloc&) {
            return 1;
        }
    } else if (entry->rebuild != rebuild_ && entry->rosterGroup != group) {
        // The roster filed the buddy elsewhere: the entry follows. (Within one rebuild the
        // first item of a label decides; a drag alone moves nothing in the roster.)
        entry->rosterGroup = group;
        QTreeWidgetItem* from = entry->parent();
        from->takeChild(from->indexOfChild(entry));
        InsertSorted(groupEntry, entry);
    }
    entry->rebuild = rebuild_;
    SetImage(entry, ImageForState(state, request));
    groupEntry->setExpanded(true);
    return 0;
}

int CRosterTreeCtrl::DeleteBuddyNode(const std::string& label) {
    QTreeWidgetItem* entry = labelMap_.Lookup(label);
    if (entry == nullptr) {
        return 1;
    }
    labelMap_.RemoveKey(label);
    delete entry;
    return 0;
}

void CRosterTreeCtrl::BeginRebuild() {
    ++rebuild_;
}

void CRosterTreeCtrl::EndRebuild() {
    for (int g = topLevelItemCount() - 1; g >= 0; --g) {
        CRosterTreeEntry* group = AsEntry(topLevelItem(g));
        if (group == nullptr) {
            continue;
        }
        for (int b = group->childCount() - 1; b >= 0; --b) {
            CRosterTreeEntry* buddy = AsEntry(group->child(b));
            if (buddy != nullptr && buddy->rebuild != rebuild_) {
                labelMap_.RemoveKey(buddy->key);
                delete buddy;
            }
        }
        if (group->rebuild != rebuild_ && group->childCount() == 0) {
            groupMap_.RemoveKey(group->key);
            delete group;
        }
    }
}

void CRosterTreeCtrl::DeleteAllNodes() {
    if (dragging_) {
        EndDrag(false);
    }
    clear();
    groupMap_.RemoveAll();
    labelMap_.RemoveAll();
    rootUnsorted_ = false;
}

void CRosterTreeCtrl::MoveBuddyNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    if (target == nullptr || !IsBuddyEntry(dragged)) {
        return;
    }
    for (const QTreeWidgetItem* up = target; up != nullptr; up = up->parent()) {
        if (up == dragged) {
            return;
        }
    }
    if (IsBuddyEntry(target)) {
        target = target->parent();
    }
    target->setExpanded(true);
    // The entry itself moves, with its text and image, so the label map keeps referring to it
    // whatever its text has become since.
    QTreeWidgetItem* from = dragged->parent();
    from->takeChild(from->indexOfChild(dragged));
    InsertSorted(target, dragged);
    setCurrentItem(dragged);
}

QTreeWidgetItem* CRosterTreeCtrl::SelectedEntry() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem* CRosterTreeCtrl::DropTarget() const {
    return dropTarget_.isValid() ? itemFromIndex(dropTarget_) : nullptr;
}

void CRosterTreeCtrl::OnCommand(int id) {
    switch (id) {
        case ID_GROUP_RENAME:
        case ID_GROUP_DELETE:
        case ID_BUDDY_RENAME:
            owner_->ShowNotImplemented();
            break;
        case ID_BUDDY_CHAT:
            owner_->ChatWithSelected();
            break;
        case ID_BUDDY_DELETE:
            if (const QTreeWidgetItem* entry = SelectedEntry()) {
                owner_->DeleteBuddy(entry->text(0).toStdString(), GroupOf(entry));
            }
            break;
        default:
            break;
    }
}

void CRosterTreeCtrl::ShowContextMenu(QTreeWidgetItem* entry, const QPoint& globalPos) {
    // No parent: the menu must not be deleted under its own run.
    QMenu menu;
    const auto command = [this, &menu](const char* text, int id) {
        AddCommand(&menu, QString::fromUtf8(text), id, this);
    };
    if (IsBuddyEntry(entry)) {
        command("&Chat", ID_BUDDY_CHAT);
        menu.addSeparator();
        command("&Rename", ID_BUDDY_RENAME);
        command("&Delete", ID_BUDDY_DELETE);
    } else {
        command("&Rename", ID_GROUP_RENAME);
        command("&Delete", ID_GROUP_DELETE);
    }
    menu.exec(globalPos);
}

void CRosterTreeCtrl::EndLabelEdit(bool keep) {
    QLineEdit* edit = labelEdit_;
    if (edit == nullptr || !IsEditingLabel()) {
        return;
    }
    if (keep) {
        commitData(edit);
    }
    closeEditor(edit,
                keep ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
}

void CRosterTreeCtrl::LabelEdited(const QModelIndex& index, const QString& text) {
    QTreeWidgetItem* entry = itemFromIndex(index);
    if (entry == nullptr || entry->text(0) == text) {
        return;
    }
    // Only the tree changes: the roster, the server and the label map keep the old label.
    entry->setText(0, text);
    Unsorted(entry->parent() != nullptr ? entry->parent() : invisibleRootItem()) = true;
}

bool CRosterTreeCtrl::event(QEvent* event) {
    // Asked before any shortcut of the window: these keys are the tree's.
    if (event->type() == QEvent::ShortcutOverride &&
        IsTreeKey(static_cast<QKeyEvent*>(event)->key())) {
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
                if (const QTreeWidgetItem* entry = SelectedEntry()) {
                    owner_->DeleteBuddy(entry->text(0).toStdString(), GroupOf(entry));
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
    event->accept();
}

void CRosterTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (dragging_) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        QTreeWidgetItem* entry = itemAt(event->position().toPoint());
        if (entry != nullptr) {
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

void CRosterTreeCtrl::EndDrag(bool drop) {
    dragging_ = false;
    delete dragImage_;
    dragImage_ = nullptr;
    viewport()->releaseMouse();
    QTreeWidgetItem* dragged = draggedEntry_.isValid() ? itemFromIndex(draggedEntry_) : nullptr;
    QTreeWidgetItem* target = DropTarget();
    draggedEntry_ = QPersistentModelIndex();
    dropTarget_ = QPersistentModelIndex();
    if (drop && target != dragged) {
        MoveBuddyNode(dragged, target);
    }
    if (dragged != nullptr) {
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
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

QString CRosterTreeCtrl::ToolTipAt(const QPoint& point, QRect* part) const {
    QTreeWidgetItem* entry = itemAt(point);
    if (!IsBuddyEntry(entry)) {
        return QString();
    }
    const QModelIndex index = indexFromItem(entry);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    delegate_->InitOption(&option, index);
    const QRect image = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The text part ends where the label does, not at the tree's right edge.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    text.setWidth(
        qMin(text.width(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin));

    RosterItem item;
    const bool found = owner_->FindByLabel(entry->text(0).toStdString(), item) == 0;
    std::string tip;
    if (image.contains(point)) {
        if (part != nullptr) {
            *part = image;
        }
        if (!found) {
            tip = "Offline";
        } else if (item.requestPending != 0) {
            tip = "Requesting";
        } else if (item.resources.empty()) {
            tip = "Offline";
        } else {
            tip = PresenceText(item.resources[0].state, item.resources[0].status);
        }
    } else if (text.contains(point)) {
        if (part != nullptr) {
            *part = text;
        }
        tip = found ? item.ItemLabel(false, 0) : std::string();
    }
    return CutTip(ShownText(QString::fromStdString(tip)));
}
