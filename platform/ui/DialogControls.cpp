/*
 * Builds and adjusts standard Qt widgets for dialogs and menus, keeping no state of its own: names
 * and ids are stored on the Qt objects themselves, where FindCommand later looks them up.
 */
#include "platform/ui/DialogControls.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

void NameControl(QWidget* control, const char* name, int id) {
    control->setObjectName(QString::fromUtf8(name));
    control->setProperty(kControlIdProperty, id);
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    // The label joins the buddy's parent, which then owns it, so the buddy needs its parent before
    // this call.
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

void MakeFixedDialog(QDialog* dialog) {
    // This replaces the window's flags as a whole and hides a dialog that is already visible, so
    // it belongs before showing.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    // The dialog's layout must be set by now; without one only the flags change. The constraint
    // holds the dialog at its layout's size hint.
    if (QLayout* layout = dialog->layout()) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
}

void MakePasswordEdit(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    // Styles choose their own mask character ("●" for most); the style sheet property
    // overrides it for this field only.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog, const QString& okText) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(okText, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    ok->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        // Links neighbours pairwise: {a, b, c} sets a to b, then b to c. The controls must already
        // be in the same window.
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
}

QAction* AddCommandEntry(QMenu* menu, const QString& text, int id, const QString& name) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    action->setObjectName(name);
    return action;
}

QAction* FindCommand(const QObject* menus, int id) {
    // The search is recursive, so it also reaches submenus; if two entries share an id, the first
    // found is returned.
    for (QAction* action : menus->findChildren<QAction*>()) {
        if (action->data() == QVariant(id)) {
            return action;
        }
    }
    return nullptr;
}
