#pragma once

#include <string>

// The desktop's secret store: the Secret Service that GNOME Keyring, KeePassXC and KWallet
// offer on the session bus. It keeps the one password the program remembers, under the
// label "Kennelco Pawpalio password for ACCOUNT". Each call waits for the store's answer on
// the event loop (the windows keep painting; the store may first ask the user to unlock
// it), at most kSecretWaitMs.
namespace SecretStore {

inline constexpr int kSecretWaitMs = 30000;

enum class Result {
    Done,
    NotFound,  // the store runs and holds no password of the program
    NoStore,   // no store answers, or it refused (locked and not unlocked, full, ...)
};

// Whether a secret store runs on the session bus, or would be started by it.
bool Runs();
Result Lookup(std::string& password);
// Replaces whatever password the program kept before.
Result Store(const std::string& account, const std::string& password);
Result Clear();

}  // namespace SecretStore
