#include "app/RememberedPassword.h"

#include <algorithm>

#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "settings/SettingsStore.h"
#include "xmpp/XmppSession.h"

namespace {

// The password the latest login handed to the secret store, until the store has answered:
// until then neither the store nor the settings can give it back.
struct Handed {
    int login = 0;
    bool waiting = false;
    std::string password;
};

Handed& Latest() {
    static Handed handed;
    return handed;
}

}  // namespace

std::string RememberedPassword::Read(const XmppSession& session) {
    if (Latest().waiting) {
        return Latest().password;
    }
    const std::optional<Bytes> record = SettingsStore::ReadPassword();
    if (record && record->size() > 1) {
        return session.DecryptPassword(*record).value_or("");
    }
    std::string password;
    return SecretStore::Lookup(password) == SecretStore::Result::Done ? password : std::string();
}

void RememberedPassword::Write(const XmppSession& session, const std::string& account,
                               const std::optional<std::string>& password) {
    // Only the answer to the latest login may write: an earlier store's late refusal must
    // not bring back a password that was forgotten or replaced since.
    Handed& latest = Latest();
    const int mine = ++latest.login;
    std::fill(latest.password.begin(), latest.password.end(), '\0');
    latest.password.clear();
    latest.waiting = false;
    // Until the store answers (and for good without a record: the box is off, or the
    // password is too long for one) a single zero byte replaces any password remembered
    // before.
    SettingsStore::StorePassword(std::nullopt);
    if (!password) {
        SecretStore::ClearInBackground();
        return;
    }
    latest.password = *password;
    latest.waiting = true;
    const std::optional<Bytes> record = session.EncryptPassword(*password);
    SecretStore::StoreInBackground(account, *password, [mine, record](SecretStore::Result result) {
        Handed& now = Latest();
        if (mine != now.login) {
            return;
        }
        now.waiting = false;
        std::fill(now.password.begin(), now.password.end(), '\0');
        now.password.clear();
        if (result != SecretStore::Result::Done && record) {
            SettingsStore::StorePassword(record);
        }
    });
}

std::string RememberedPassword::WhereKept() {
    if (SecretStore::Runs()) {
        return "Pawpalio keeps the password in your desktop's secret store (keyring).";
    }
    return "No secret store (keyring) runs on this desktop, so Pawpalio keeps the password in "
           "its settings file, " +
           Registry::FilePath() +
           ", encrypted with a key that every copy of Pawpalio shares: whoever can read that "
           "file can read the password.";
}
