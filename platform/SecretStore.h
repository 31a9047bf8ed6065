#pragma once

#include <functional>
#include <string>

// The desktop's secret store: the Secret Service that GNOME Keyring, KeePassXC and KWallet
// offer on the session bus. It keeps the one password the program remembers, under the
// label "Kennelco Pawpalio password for ACCOUNT". Lookup waits for the store's answer on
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
// Keeping and forgetting do not wait: the call returns at once and the store answers
// later on this thread's event loop, after asking the user to unlock it if need be, for as
// long as the user takes. StoreInBackground replaces whatever password the program kept
// before and tells `done` how it went (Done or NoStore; before it returns when no store
// can be asked).
void StoreInBackground(const std::string& account, const std::string& password,
                       std::function<void(Result)> done);
void ClearInBackground();

}  // namespace SecretStore
