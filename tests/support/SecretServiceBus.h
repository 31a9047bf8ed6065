#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

// A private session bus for one test program, with a secret store on it when asked:
// dbus-daemon (no services that start themselves) and, from startKeyring() on, GNOME
// Keyring's secret service with an unlocked keyring in a folder of its own. The test
// process's session bus is this one from construction on; both stop with the object (and
// die with the test process).
class SecretServiceBus {
  public:
    SecretServiceBus();
    ~SecretServiceBus();

    // False with error() when the bus did not start.
    bool start();
    bool startKeyring();
    // A secret store that never answers (a keyring waiting for the user to unlock it): the
    // store's name is owned and every call to it is dropped, until releaseSilentStore(), on
    // which the bus answers the calls still waiting with an error.
    bool startSilentStore();
    void releaseSilentStore();
    QString error() const { return error_; }

    // What the keyring holds for the program, read with the store's plain blocking calls:
    // the password and the item's label; none when it holds nothing.
    struct Item {
        std::string password;
        std::string label;
    };
    static std::optional<Item> Stored();

  private:
    QTemporaryDir dir_;
    struct _GDBusConnection* silent_ = nullptr;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> keyring_;
    QString error_;
};
