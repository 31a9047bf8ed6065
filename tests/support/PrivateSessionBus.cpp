/*
 * Writes a configuration, starts dbus-daemon with it and exports the address the daemon prints.
 * Only connections opened after start() find this bus, as the variable is read when connecting.
 */
#include "tests/support/PrivateSessionBus.h"

#include <QFile>

#include <cstdlib>

#include "tests/support/Spawn.h"

PrivateSessionBus::~PrivateSessionBus() {
    StopSpawned(daemon_);
}

bool PrivateSessionBus::start() {
    const QString config = folder_.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!folder_.isValid() || !file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Everything allowed, nothing activated: only what the test starts answers.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                              "Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\"/>"
                              "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                              "</busconfig>\n")
                   .arg(folder_.path())
                   .toUtf8());
    // Flushes the text to disk before the daemon reads it.
    file.close();
    // With --nofork the daemon remains the spawned process, so daemon_ is the one the destructor
    // has to stop.
    address_ = SpawnAndReadLine({"/usr/bin/dbus-daemon", "--config-file=" + config.toStdString(),
                                 "--nofork", "--nopidfile", "--print-address={fd}"},
                                daemon_, 10000);
    if (address_.empty()) {
        return false;
    }
    // The 1 replaces an address inherited from the desktop; a failed start leaves that address in
    // place.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
}
