#pragma once

#include <sys/types.h>
#include <QTemporaryDir>
#include <string>

// A session bus of the test program's own (dbus-daemon on a socket in a temporary
// folder, no services to activate). Start it in main() before the QApplication: start()
// points DBUS_SESSION_BUS_ADDRESS at it. It ends with the object, or with the test process.
class PrivateSessionBus {
  public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool start();
    const std::string& address() const { return address_; }

  private:
    QTemporaryDir folder_;
    pid_t daemon_ = -1;
    std::string address_;
};
