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

// Small pieces the program's windows and dialogs share.
//
// Buttons answer the keyboard as desktop users expect: Enter and the space bar press the
// button that has the focus, and Enter elsewhere presses the default button. That is what
// the push buttons of a QDialog do as long as they are left auto-default, so no dialog
// switches that off.

// Every control and command entry has an object name that says what it is, in lowerCamelCase
// with its kind last ("passwordEdit", "serverCombo", "noButton", "rememberCheckBox",
// "reconnectNowAction"), unique within its window: tests find controls by it. A control
// with a fixed id is named here and keeps the id in its kControlIdProperty; a command entry
// keeps its id as its action's data (AddCommand).
inline constexpr char kControlIdProperty[] = "controlId";
void NameControl(QWidget* control, const char* name, int id);

// A plain-text label that names `buddy` for screen readers.
QLabel* BuddyLabel(const QString& text, QWidget* buddy);

// A dialog of fixed size with only a close button in its title bar.
void MakeFixedDialog(QDialog* dialog);

// A password field that shows each character as "*", whatever the style would draw.
void MakePasswordEdit(QLineEdit* edit);

// OK ("okButton", the default button, with the given text) and Cancel ("cancelButton"),
// wired to accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, const QString& okText);
// Tab visits the controls in this order. Controls made in member order (password first)
// would otherwise be visited that way.
void SetTabOrder(std::initializer_list<QWidget*> controls);

// A menu entry for a command, with its object name: it carries the command id as its data,
// and choosing it hands the id to the receiver's OnCommand, where every command of a
// window goes.
QAction* AddCommandEntry(QMenu* menu, const QString& text, int id, const QString& name);
template <typename Receiver>
QAction* AddCommand(QMenu* menu, const QString& text, int id, const QString& name,
                    Receiver* receiver) {
    QAction* action = AddCommandEntry(menu, text, id, name);
    QObject::connect(action, &QAction::triggered, receiver,
                     [receiver, id] { receiver->OnCommand(id); });
    return action;
}
// The command entry with this id among the object's menus, or null.
QAction* FindCommand(const QObject* menus, int id);
