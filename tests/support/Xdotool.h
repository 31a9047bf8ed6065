#pragma once

#include <QRegularExpression>
#include <QStringList>

#include "tests/support/ProgramRun.h"

// The X server's windows as xdotool sees them, for tests on a desktop of their own
// (XvfbDesktop).
inline ProgramRun Xdotool(const QStringList& arguments) {
    return RunProgram("xdotool", arguments);
}

// The visible windows whose title (--name) or instance name (--classname) is `text`.
inline QStringList Windows(const char* field, const QString& text) {
    const ProgramRun run =
        Xdotool({"search", "--onlyvisible", field, "^" + QRegularExpression::escape(text) + "$"});
    return run.exitCode == 0 ? run.outText().split('\n', Qt::SkipEmptyParts) : QStringList();
}

inline QString WindowNamed(const QString& title) {
    const QStringList found = Windows("--name", title);
    return found.isEmpty() ? QString() : found.first();
}
