#pragma once

#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>

// Makes a helper process (server, buddy, relay) die with the test process, however that
// ends: the kernel sends it SIGKILL when its parent goes.
inline void DieWithTest(QProcess& process) {
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
