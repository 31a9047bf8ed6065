#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <string>

#include "emoticons/EmoticonStore.h"

class PackageReader;
class QWidget;

// What the package list and the Test Emoticon menu show while the packages are read.
inline constexpr const char* READING_PACKAGES_TEXT = "Reading the emoticon packages...";

// Reads the emoticon folders (the shipped one and the user's) into a store without holding up
// the GUI thread. A worker thread of its own lists the folders and reads each package's
// directory and trigger (ReadPackages); the list it read crosses back as a value, and on the
// GUI thread becomes the store's list with the saved catalogue over it.
// The worker touches no object of the GUI thread, not the store and not the settings. Until
// the list has come the store keeps what it held (nothing at the start, the old list during
// a refresh).
class PackageScan : public QObject {
    Q_OBJECT

  public:
    explicit PackageScan(EmoticonStore& store, QObject* parent = nullptr);
    // A reading under way ends after the package it is at; its list is dropped.
    ~PackageScan() override;

    EmoticonStore& Store() { return store_; }
    // Starts reading the shipped folder (ending in "/") and the user's, as ScanPackages does;
    // Started now, Finished once the store holds the list. While a reading is under way,
    // nothing happens.
    void Start(const std::string& folder);
    // The folders of the last Start (EMOTICON_FOLDER before any) read again.
    void Restart();
    // The "Re&fresh" button: asks first, with the owner given; on Yes, Restart. True then.
    bool Refresh(QWidget* owner = nullptr);
    // Between Started and Finished: the store's list is not yet the folders'.
    bool Reading() const { return reading_; }

  signals:
    void Started();
    void Finished();
    // Wakes the worker for the folders Start gave it.
    void ReadWanted();

  private:
    void Take();

    EmoticonStore& store_;
    std::string folder_ = EMOTICON_FOLDER;
    bool reading_ = false;
    std::atomic<bool> stop_{false};  // read by the worker between packages
    QThread thread_;
    PackageReader* reader_ = nullptr;  // lives on thread_, deleted when it ends
};
