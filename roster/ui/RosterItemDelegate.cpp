#include "roster/ui/RosterItemDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "roster/ui/RosterTreeCtrl.h"

RosterItemDelegate::RosterItemDelegate(CRosterTreeCtrl* tree)
    : QStyledItemDelegate(tree), tree_(tree) {}

QWidget* RosterItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* edit = new QLineEdit(parent);
    const QString text = tree_->EditText(index);
    // A longer label is shown whole and can only get shorter: opening and closing the box
    // must not cut it.
    edit->setMaxLength(qMax(CRosterTreeCtrl::kLabelLimit, int(text.size())));
    edit->setText(text);
    edit->selectAll();
    tree_->labelEdit_ = edit;
    return edit;
}

void RosterItemDelegate::setEditorData(QWidget*, const QModelIndex&) const {
    // The box got its text when it opened; an image changing meanwhile must not overwrite
    // what the user is typing.
}

void RosterItemDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                      const QModelIndex& index) const {
    tree_->LabelEdited(index, static_cast<QLineEdit*>(editor)->text());
}

void RosterItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem shown(option);
    const QTreeWidgetItem* target = tree_->DropTarget();
    if (tree_->IsDragging() && target != nullptr) {
        // While a buddy is dragged only the drop target is highlighted.
        if (tree_->itemFromIndex(index) == target) {
            shown.state |= QStyle::State_Selected;
        } else {
            shown.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        }
    }
    QStyledItemDelegate::paint(painter, shown, index);
}

bool RosterItemDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The box's keys, before any shortcut of the window around the tree.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
            key == Qt::Key_F2 || key == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                tree_->EndLabelEdit(true);
                return true;
            case Qt::Key_Escape:
                tree_->EndLabelEdit(false);
                return true;
            case Qt::Key_F2:
                return true;
            default:
                break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
