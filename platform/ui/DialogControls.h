#pragma once

#include <initializer_list>

#include <QAction>
#include <QMenu>
#include <QString>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QWidget;

// Small pieces the program's windows and dialogs share. Controls are found by their id:
// the object name is "id" followed by the number ("id1076"); OK and Cancel are "idOk" and
// "idCancel".
//
// Buttons answer the keyboard as desktop users expect: Enter and the space bar press the
// button that has the focus, and Enter elsewhere presses the default button. That is what
// the push buttons of a QDialog do as long as they are left auto-default, so no dialog
// switches that off.
void SetControlId(QWidget* control, int id);
QString ControlName(int id);

// A plain-text label that names `buddy` for screen readers.
QLabel* BuddyLabel(const QString& text, QWidget* buddy);

// A dialog of fixed size with only a close button in its title bar.
void MakeFixedDialog(QDialog* dialog);

// A password field that shows each character as "*", whatever the style would draw.
void MakePasswordEdit(QLineEdit* edit);

// OK (the default button, with the given text) and Cancel, wired to accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, const QString& okText);
// Tab visits the controls in this order. Controls made in member order (password first)
// would otherwise be visited that way.
void SetTabOrder(std::initializer_list<QWidget*> controls);

// A menu entry for a command: it carries the command id as its data and in its object
// name, and choosing it hands the id to the receiver's OnCommand, where every command of
// a window goes.
QAction* AddCommandEntry(QMenu* menu, const QString& text, int id);
template <typename Receiver>
QAction* AddCommand(QMenu* menu, const QString& text, int id, Receiver* receiver) {
    QAction* action = AddCommandEntry(menu, text, id);
    QObject::connect(action, &QAction::triggered, receiver,
                     [receiver, id] { receiver->OnCommand(id); });
    return action;
}
