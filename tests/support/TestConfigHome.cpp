// Linked into every test program: before anything else runs, the settings (and
// XDG_CONFIG_HOME of the programs a test starts) point at a temporary folder of the
// program's own, so that no test reads or changes the settings of whoever runs it. The
// session bus goes nowhere for the same reason: no test reaches the desktop's secret store
// (tests that want one start their own, SecretServiceBus).
#include <QDir>

#include "tests/support/TempConfigHome.h"

namespace {

struct NoSessionBus {
    NoSessionBus() {
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                ("unix:path=" + QDir::tempPath() + "/pawpalio-tests-have-no-session-bus").toUtf8());
    }
};

const NoSessionBus kNoSessionBus;
const TempConfigHome kProgramConfigHome;

}  // namespace
