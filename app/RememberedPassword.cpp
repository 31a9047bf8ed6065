#include "app/RememberedPassword.h"

#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "settings/SettingsStore.h"
#include "xmpp/StampCipher.h"

std::string RememberedPassword::Read(const CStampCipher& cipher) {
    const std::optional<Bytes> record = CSettingsStore::ReadPassword();
    if (record && record->size() > 1) {
        return cipher.DecryptPassword(*record).value_or("");
    }
    std::string password;
    return SecretStore::Lookup(password) == SecretStore::Result::Done ? password : std::string();
}

void RememberedPassword::Write(const CStampCipher& cipher, const std::string& account,
                               const std::optional<std::string>& password) {
    if (password && SecretStore::Store(account, *password) == SecretStore::Result::Done) {
        CSettingsStore::StorePassword(std::nullopt);
        return;
    }
    if (!password) {
        SecretStore::Clear();
    }
    // Without a record (the box is off, or the password is too long for one) a single zero
    // byte replaces any password remembered before.
    CSettingsStore::StorePassword(password ? cipher.EncryptPassword(*password) : std::nullopt);
}

std::string RememberedPassword::WhereKept() {
    if (SecretStore::Runs()) {
        return "Pawpalio keeps the password in your desktop's secret store (keyring).";
    }
    return "No secret store (keyring) runs on this desktop, so Pawpalio keeps the password in "
           "its settings file, " +
           CRegistry::FilePath() +
           ", encrypted with a key that every copy of Pawpalio shares: whoever can read that "
           "file can read the password.";
}
