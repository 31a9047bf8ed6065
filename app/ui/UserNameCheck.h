#pragma once

#include <string>

class QLineEdit;

// Refuses what an edit holds before anything is sent: says `problem` (under `caption`;
// empty: the application title) and puts the focus back on the edit, its text selected.
// True when there is no problem.
bool AcceptEditText(QLineEdit* edit, const std::string& problem, const std::string& caption);

// A user name that no XMPP address can hold.
bool CheckUserName(QLineEdit* edit, const std::string& caption);
