/*
 * Saves three XDG variables, points them into its own temporary folder and puts them back at the
 * end. Objects may nest if they end in reverse order, as each restores what it found.
 */
#include "tests/support/TempConfigHome.h"

#include <QSettings>

#include "platform/Registry.h"

TempConfigHome::TempConfigHome() {
    // qgetenv gives an empty array for an unset variable as well as an empty one, so the flag
    // records which it was.
    hadPrevious_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    previous_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    // QSettings keeps a path of its own, so it is set besides the variable.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    hadPreviousCache_ = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    previousCache_ = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", (dir_.path() + "/cache").toUtf8());
    hadPreviousData_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    previousData_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
}

TempConfigHome::~TempConfigHome() {
    if (hadPrevious_) {
        qputenv("XDG_CONFIG_HOME", previous_);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromUtf8(previous_));
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
    if (hadPreviousCache_) {
        qputenv("XDG_CACHE_HOME", previousCache_);
    } else {
        qunsetenv("XDG_CACHE_HOME");
    }
    if (hadPreviousData_) {
        qputenv("XDG_DATA_HOME", previousData_);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
}

QString TempConfigHome::settingsFile() const {
    return QString::fromStdString(Registry::FilePath());
}
