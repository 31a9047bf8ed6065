#pragma once

#include <string>

#include "platform/WindowPlacement.h"

class QWidget;

// Placement records taken from and given to top-level widgets. The normal rectangle is
// the widget's normal geometry (without the window manager's frame), so a record read
// back puts the window where it was.
WindowPlacement CapturePlacement(const QWidget& window);
// Ignores a record with an empty rectangle; any other is applied and then kept in the
// work area (KeepInWorkArea): a record from another screen layout or scale factor, or a
// hand-edited one, never leaves a window out of reach. True when the record was applied.
bool ApplyPlacement(QWidget& window, const WindowPlacement& placement);

// Moves the window, and shrinks it where it is larger, until all of it, its frame and title
// bar included, lies in the work area of one screen (FitIntoWorkArea). A window not framed yet
// is fitted with the frame the program's other windows have, and once more when it is first
// painted, framed by then. A minimized, maximized or full-screen window is left alone.
void KeepInWorkArea(QWidget& window);

// How far each window of a cascade stands from the one before, at least (the title bar's
// height where that is more).
inline constexpr int kCascadeStep = 24;

// Puts the window a step right of and below `previous`, as the next of a cascade
// (CascadeFrame), in the work area of previous's screen.
void CascadeAfter(QWidget& window, const QWidget& previous);

// The stored record `name` of "Window Position", when there is a usable one (true then).
bool RestorePlacement(QWidget& window, const std::string& name);
void SavePlacement(const QWidget& window, const std::string& name);

// Shows a window in its normal state, restored before it is mapped: one mapped while
// minimized can be told it is minimized again after it was restored.
void ShowRestored(QWidget& window);
