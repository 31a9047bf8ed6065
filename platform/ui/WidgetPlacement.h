#pragma once

#include <string>

#include "platform/WindowPlacement.h"

class QWidget;

// Placement records taken from and given to top-level widgets. The normal rectangle is
// the widget's normal geometry (without the window manager's frame), so a record read
// back puts the window where it was.
WindowPlacement CapturePlacement(const QWidget& window);
// Ignores a record with an empty rectangle; one that lies entirely off every screen is
// moved onto the primary screen, keeping its size; one larger than its screen is made to
// fit that screen's available area. True when the record was applied.
bool ApplyPlacement(QWidget& window, const WindowPlacement& placement);

// The stored record `name` of "Window Position", when there is a usable one (true then).
bool RestorePlacement(QWidget& window, const std::string& name);
void SavePlacement(const QWidget& window, const std::string& name);

// Shows a window in its normal state, restored before it is mapped: one mapped while
// minimized can be told it is minimized again after it was restored.
void ShowRestored(QWidget& window);
