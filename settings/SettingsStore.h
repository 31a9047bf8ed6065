#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/Registry.h"

// What the main window and the login keep in the settings file: the section "Settings"
// and the server history in "Jabber servers". Window placements are in
// platform/WindowPlacement.h (the chat windows use them too). Absent or unreadable values
// read as their defaults; every value is read on its own, so a damaged one costs nothing
// else.
struct LoginSettings {
    std::string Username;
    bool ConnectOnStartup = false;
    bool RememberPassword = false;
};

struct MainWindowSettings : LoginSettings {
    bool StartMinimized = false;
    bool HideWhenMinimized = false;
    // "ShowNotifications" and "ReconnectAutomatically", on unless switched off.
    bool ShowNotifications = true;
    bool ReconnectAutomatically = true;
    // "ShowOperatingSystem": whether the software version given to whoever asks names the
    // operating system; off unless switched on.
    bool ShowOperatingSystem = false;
    // "KeepHistory": whether the lines of the conversations are kept in the account's
    // history; on unless switched off.
    bool KeepHistory = true;
};

using ServerSlots = std::array<std::string, 5>;  // slot 1 first

// The robot link as last confirmed in the AIBO Configuration dialog (section "AIBO"), and
// the robot's command port, which only the settings file sets.
struct StoredAiboLink {
    int model = 0;
    int channel = 0;
    std::string address;
};

class SettingsStore {
  public:
    static MainWindowSettings LoadSettings();
    static void SaveSettings(bool startMinimized, bool hideWhenMinimized);
    static void SaveDesktopSettings(bool showNotifications, bool reconnectAutomatically);
    static void SaveShowOperatingSystem(bool show);
    static void SaveKeepHistory(bool keep);

    // "Resource": the resource this installation logs in with, chosen at its first login;
    // none before (or when the value is empty or holds control characters).
    static std::optional<std::string> LoadResource();
    static void StoreResource(const std::string& resource);

    // After a successful login: writes the three values and reads them back.
    static LoginSettings StoreLogin(bool rememberPassword, bool connectOnStartup,
                                    const std::string& username);
    // The "Password" value: the encrypted record, or none to store a single zero byte
    // (which wipes any earlier password).
    static void StorePassword(const std::optional<Bytes>& record);
    static std::optional<Bytes> ReadPassword();
    // "Status": the online status the user was last in (its presence number), for the
    // login at start-up; none before the first one.
    static std::optional<int> LoadStatus();
    static void StoreStatus(int state);

    // None until the dialog was first confirmed; a damaged value reads as 0 or empty.
    static std::optional<StoredAiboLink> LoadAiboLink();
    static void StoreAiboLink(const StoredAiboLink& link);
    // "Port" of "AIBO"; `fallback` when it is absent or no TCP port.
    static int LoadAiboPort(int fallback);
    static void StoreAiboPort(int port);

    static ServerSlots ReadServerHistory();
    // Rewrites the whole section; empty slots leave no value.
    static void WriteServerHistory(const ServerSlots& slots);
};
