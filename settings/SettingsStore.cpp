/*
 * Translates between typed settings and named values in three sections of the registry. Each call
 * opens its own Registry and the class holds no state, so every load reads anew. Flags are written
 * as 0 or 1. Range and content checks sit on the reading side, in LoadResource and LoadAiboPort;
 * the store methods write what they are given.
 */
#include "settings/SettingsStore.h"

#include <algorithm>

namespace {

const char* const kSettings = "Settings";
const char* const kServers = "Jabber servers";
const char* const kAibo = "AIBO";

bool ReadFlag(const Registry& reg, const char* name, bool fallback = false) {
    // Any number other than 0 reads as on, not just the 1 that the save methods write.
    return reg.ReadInt(kSettings, name, fallback ? 1 : 0) != 0;
}

LoginSettings ReadLogin(const Registry& reg) {
    LoginSettings s;
    s.Username = reg.ReadText(kSettings, "Username", "");
    s.ConnectOnStartup = ReadFlag(reg, "ConnectOnStartup");
    s.RememberPassword = ReadFlag(reg, "RememberPassword");
    return s;
}

std::string SlotName(std::size_t index) {
    // Names count from 1 while indexes count from 0: index 0 is "server1", index 4 "server5".
    return "server" + std::to_string(index + 1);
}

}  // namespace

MainWindowSettings SettingsStore::LoadSettings() {
    const Registry reg;
    MainWindowSettings s;
    // The cast to a reference assigns just the base part of s; a cast to the plain type would fill
    // a temporary and leave s unchanged.
    static_cast<LoginSettings&>(s) = ReadLogin(reg);
    s.StartMinimized = ReadFlag(reg, "StartMinimized");
    s.HideWhenMinimized = ReadFlag(reg, "HideWhenMinimized");
    // A flag that is on by default has to pass true here: ReadFlag's own fallback is false and
    // would replace the struct's initial value.
    s.ShowNotifications = ReadFlag(reg, "ShowNotifications", true);
    s.ReconnectAutomatically = ReadFlag(reg, "ReconnectAutomatically", true);
    s.ShowOperatingSystem = ReadFlag(reg, "ShowOperatingSystem");
    s.KeepHistory = ReadFlag(reg, "KeepHistory", true);
    return s;
}

void SettingsStore::SaveSettings(bool startMinimized, bool hideWhenMinimized) {
    Registry reg;
    reg.WriteInt(kSettings, "StartMinimized", startMinimized ? 1 : 0);
    reg.WriteInt(kSettings, "HideWhenMinimized", hideWhenMinimized ? 1 : 0);
}

void SettingsStore::SaveDesktopSettings(bool showNotifications, bool reconnectAutomatically) {
    Registry reg;
    reg.WriteInt(kSettings, "ShowNotifications", showNotifications ? 1 : 0);
    reg.WriteInt(kSettings, "ReconnectAutomatically", reconnectAutomatically ? 1 : 0);
}

void SettingsStore::SaveShowOperatingSystem(bool show) {
    Registry().WriteInt(kSettings, "ShowOperatingSystem", show ? 1 : 0);
}

void SettingsStore::SaveKeepHistory(bool keep) {
    Registry().WriteInt(kSettings, "KeepHistory", keep ? 1 : 0);
}

std::optional<std::string> SettingsStore::LoadResource() {
    const std::string resource = Registry().ReadText(kSettings, "Resource", "");
    const bool usable =
        !resource.empty() && std::none_of(resource.begin(), resource.end(), [](char c) {
            // The cast matters where char is signed: bytes of 0x80 and above would be negative,
            // count as below 0x20 and make a resource with non-ASCII letters unusable.
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
    return usable ? std::optional<std::string>(resource) : std::nullopt;
}

void SettingsStore::StoreResource(const std::string& resource) {
    Registry().WriteText(kSettings, "Resource", resource);
}

LoginSettings SettingsStore::StoreLogin(bool rememberPassword, bool connectOnStartup,
                                        const std::string& username) {
    Registry reg;
    reg.WriteInt(kSettings, "RememberPassword", rememberPassword ? 1 : 0);
    reg.WriteInt(kSettings, "ConnectOnStartup", connectOnStartup ? 1 : 0);
    reg.WriteText(kSettings, "Username", username);
    return ReadLogin(reg);
}

void SettingsStore::StorePassword(const std::optional<Bytes>& record) {
    // The value is overwritten rather than deleted, so the single byte is what a later
    // ReadPassword finds; its caller has to tell that from a record.
    Registry().WriteBinary(kSettings, "Password", record.value_or(Bytes{0}));
}

std::optional<Bytes> SettingsStore::ReadPassword() {
    return Registry().ReadBinary(kSettings, "Password");
}

std::optional<int> SettingsStore::LoadStatus() {
    return Registry().ReadInt(kSettings, "Status");
}

void SettingsStore::StoreStatus(int state) {
    Registry().WriteInt(kSettings, "Status", state);
}

std::optional<StoredAiboLink> SettingsStore::LoadAiboLink() {
    const Registry reg;
    // Read without a fallback, so that an absent value can be told from a stored 0.
    const std::optional<std::int32_t> model = reg.ReadInt(kAibo, "Model");
    const std::optional<std::int32_t> channel = reg.ReadInt(kAibo, "Channel");
    const std::optional<std::string> address = reg.ReadText(kAibo, "Address");
    // One value is enough to count as a stored link: Channel 2 alone gives model 0, channel 2 and
    // an empty address. Port is not looked at, so a section with nothing but a port still gives
    // none.
    if (!model && !channel && !address) {
        return std::nullopt;
    }
    return StoredAiboLink{model.value_or(0), channel.value_or(0), address.value_or("")};
}

void SettingsStore::StoreAiboLink(const StoredAiboLink& link) {
    Registry reg;
    reg.WriteInt(kAibo, "Model", link.model);
    reg.WriteInt(kAibo, "Channel", link.channel);
    reg.WriteText(kAibo, "Address", link.address);
}

int SettingsStore::LoadAiboPort(int fallback) {
    const std::int32_t port = Registry().ReadInt(kAibo, "Port", fallback);
    // 1 to 65535 pass; 0, -1 or 70000 give the fallback, which is itself not checked.
    return port > 0 && port <= 65535 ? port : fallback;
}

void SettingsStore::StoreAiboPort(int port) {
    Registry().WriteInt(kAibo, "Port", port);
}

ServerSlots SettingsStore::ReadServerHistory() {
    const Registry reg;
    ServerSlots slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // An absent value becomes an empty slot, so the slots after it keep their positions.
        slots[i] = reg.ReadText(kServers, SlotName(i), "");
    }
    return slots;
}

void SettingsStore::WriteServerHistory(const ServerSlots& slots) {
    Registry reg;
    // Without this, going from five servers to two would leave "server3" to "server5" behind, and
    // the next read would bring them back.
    reg.DeleteSection(kServers);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].empty()) {
            // The name follows the slot, not the count of texts written: with slots 1 and 3
            // filled, "server1" and "server3" are stored.
            reg.WriteText(kServers, SlotName(i), slots[i]);
        }
    }
}
