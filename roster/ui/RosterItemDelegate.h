#pragma once

#include <QStyledItemDelegate>

class CRosterTreeCtrl;

// Draws the buddy tree's entries (the drop target stands out while a buddy is dragged)
// and edits their labels: a buddy's name or a group's text, at most
// CRosterTreeCtrl::kLabelLimit characters; Enter keeps the new text (the tree saves it),
// Escape drops it.
class RosterItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    explicit RosterItemDelegate(CRosterTreeCtrl* tree);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The option the entry is drawn with, for finding its image and text.
    void InitOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
        initStyleOption(option, index);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    CRosterTreeCtrl* tree_;
};
