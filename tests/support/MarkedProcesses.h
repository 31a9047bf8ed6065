#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

// Every process whose environment holds `marker` ("NAME=value"), as "pid command line":
// whatever a program started inherits it, however it was started, so a test that gives a
// program a marker of its own finds all it left running.
inline QStringList MarkedProcesses(const QByteArray& marker) {
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile environment("/proc/" + pid + "/environ");
        if (pid.toInt() == 0 || !environment.open(QIODevice::ReadOnly) ||
            !environment.readAll().split('\0').contains(marker)) {
            continue;
        }
        QFile command("/proc/" + pid + "/cmdline");
        found << pid + " " +
                     (command.open(QIODevice::ReadOnly)
                          ? QString::fromLocal8Bit(command.readAll().replace('\0', ' '))
                          : QString());
    }
    return found;
}
