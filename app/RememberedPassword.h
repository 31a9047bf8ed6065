#pragma once

#include <optional>
#include <string>

class XmppSession;

// The password a successful login remembers. Where the desktop runs a secret store it goes
// there, and the settings' "Password" holds a single zero byte; where none runs (or the
// store refuses it) "Password" holds the encrypted record, as every copy could read it.
namespace RememberedPassword {

// The remembered password: the record when "Password" holds one, else the secret store's;
// empty when there is none or it cannot be read.
std::string Read(const XmppSession& session);
// After a successful login: remembers `password` for `account` (user@server), or, with
// none, forgets any password remembered before, wherever it was kept. Nothing waits for the
// secret store: "Password" holds the zero byte at once and the record only once the store
// has refused the password.
void Write(const XmppSession& session, const std::string& account,
           const std::optional<std::string>& password);
// Where a remembered password is kept, as the "Remember password" box's tooltip says it.
std::string WhereKept();

}  // namespace RememberedPassword
