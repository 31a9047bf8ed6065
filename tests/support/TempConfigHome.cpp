#include "tests/support/TempConfigHome.h"

#include <QSettings>

#include "platform/Registry.h"

TempConfigHome::TempConfigHome() {
    hadPrevious_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    previous_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
}

TempConfigHome::~TempConfigHome() {
    if (hadPrevious_) {
        qputenv("XDG_CONFIG_HOME", previous_);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromUtf8(previous_));
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

QString TempConfigHome::settingsFile() const {
    return QString::fromStdString(CRegistry::FilePath());
}
