#pragma once

#include <string>

class QLineEdit;

// Refuses a user name that no XMPP address can hold before anything connects: says why
// (under `caption`; empty: the application title) and puts the focus back on the name.
// True when the name in `edit` can be used.
bool CheckUserName(QLineEdit* edit, const std::string& caption);
