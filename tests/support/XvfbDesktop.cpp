#include "tests/support/XvfbDesktop.h"

#include <cstdlib>

#include "platform/SessionBus.h"
#include "tests/support/Spawn.h"

XvfbDesktop::~XvfbDesktop() {
    StopSpawned(tray_);
    StopSpawned(server_);
}

bool XvfbDesktop::start() {
    // Xvfb takes the first free display number and writes it down once it is ready.
    const std::string number = SpawnAndReadLine(
        {"/usr/bin/Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
        server_, 10000);
    if (number.empty()) {
        error_ = "Xvfb did not start (is the package xvfb installed?)";
        return false;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No desktop session's services: the tray is the XEmbed one, notifications go nowhere.
    // Not even a bus started for the test (the D-Bus libraries start one on a display
    // without an address).
    unsetenv("WAYLAND_DISPLAY");
    setenv("DBUS_SESSION_BUS_ADDRESS", SessionBus::kNowhere, 1);
    return true;
}

bool XvfbDesktop::startTray() {
    tray_ = Spawn({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                   "--width", "120", "--height", "24"});
    if (tray_ < 0) {
        error_ = "trayer did not start";
        return false;
    }
    return true;
}

void XvfbDesktop::stopTray() {
    StopSpawned(tray_);
}
