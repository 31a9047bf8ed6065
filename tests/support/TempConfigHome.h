#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points the per-user settings (and XDG_CONFIG_HOME of child processes) at a fresh
// temporary folder for the object's lifetime, the user's cache folder (XDG_CACHE_HOME) at
// "cache" inside it and the user's data folder (XDG_DATA_HOME) at "data".
class TempConfigHome {
  public:
    TempConfigHome();
    ~TempConfigHome();
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    QString path() const { return dir_.path(); }
    // The settings file inside it.
    QString settingsFile() const;

  private:
    QTemporaryDir dir_;
    QByteArray previous_, previousCache_, previousData_;
    bool hadPrevious_ = false;
    bool hadPreviousCache_ = false;
    bool hadPreviousData_ = false;
};
