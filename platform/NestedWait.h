#pragma once

#include <functional>

// Waits on the GUI thread without blocking it: the event loop keeps running, so windows,
// timers, sockets and Loudmouth's callbacks go on while the caller waits (and may re-enter
// it). Used by the AIBO link's waits for the robot and by the XMPP session's bounded waits.

enum class WaitEnd {
    Done,              // the condition no longer holds
    TimedOut,          // the time limit passed first
    ApplicationEnding  // the application is quitting; the outer loops still end
};

// Runs the event loop while condition() holds. timeoutMs < 0 waits without a limit.
WaitEnd WaitWhile(const std::function<bool()>& condition, int timeoutMs = -1);

// "The application is ending": set when QCoreApplication is asked to quit (seen by
// WaitWhile) or by the main window when its run ends. A wait that sees it returns at once.
void SetApplicationEnding(bool ending);
bool IsApplicationEnding();
