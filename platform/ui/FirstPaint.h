#pragma once

#include <functional>

class QWidget;

// Runs `then` once `window` has painted for the first time from now on, on a later turn of
// the event loop (never while it paints), and not at all when the window goes first: work
// that need not hold up the window's first picture, or that needs the frame the window
// manager gives it. `name` marks the wait among the window's children, so that one already
// waiting is not set again (see Waits).
void AfterFirstPaint(QWidget* window, const char* name, std::function<void()> then);
bool Waits(const QWidget& window, const char* name);
