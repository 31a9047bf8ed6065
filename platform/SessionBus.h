#pragma once

// The desktop's session bus, where one runs. Without an address for it the D-Bus libraries
// (GIO's, which the secret store uses, and libdbus, which Qt uses) "autolaunch" a bus of
// their own through dbus-launch, and the bus starts a keyring and a notification service
// beside it: all of them outlive the program by far. The program never lets them.
namespace SessionBus {

// An address that can never answer: no one can make a socket below a file that is no folder.
inline constexpr const char* kNowhere = "unix:path=/dev/null/no-session-bus";

// Whether a session bus is there to be reached without starting one: the address in
// DBUS_SESSION_BUS_ADDRESS (its "autolaunch:" entries left out), else the user's bus
// socket in XDG_RUNTIME_DIR.
bool Known();

// Leaves the D-Bus libraries nothing to autolaunch: "autolaunch:" entries go from
// DBUS_SESSION_BUS_ADDRESS, and without a known bus it names one that can never answer.
// Called first thing in main, before any thread runs.
void NeverAutolaunch();

}  // namespace SessionBus
