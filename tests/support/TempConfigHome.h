#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points the per-user settings (and XDG_CONFIG_HOME of child processes) at a fresh
// temporary folder for the object's lifetime, and the user's cache and data folders
// (XDG_CACHE_HOME, XDG_DATA_HOME: the conversation histories) at "cache" and "data" inside
// it.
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
