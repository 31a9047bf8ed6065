#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/ZipBuilder.h"

// A data folder of its own whose emoticon folder holds packages of one trigger each; a
// package with a number is installed on the robot as that item (the catalogue in the
// settings). What the program reads from the folder it starts in, it reads from here when
// made by Make.
class PackageFolder {
  public:
    struct Package {
        std::string name;  // the ZIP's file name
        std::string trigger;
        int mcid = 0;  // 0: not installed
    };

    explicit PackageFolder(const std::vector<Package>& packages) {
        written_ = QDir(data_.path()).mkdir("emoticon");
        Registry catalogue;
        for (const Package& package : packages) {
            written_ =
                ZipBuilder().file("trigger.txt", package.trigger).write(Path(package.name)) &&
                written_;
            if (package.mcid != 0) {
                catalogue.WriteInt("Emoticon", package.name + ".mcid", package.mcid);
            }
        }
    }
    // Whether the folder and every package were written.
    bool Written() const { return written_; }
    std::string Path(const std::string& name) const {
        return data_.filePath(QString::fromStdString("emoticon/" + name)).toStdString();
    }
    QString Emoticons() const { return data_.filePath("emoticon"); }

    // Made with the data folder as the current folder, which is given back afterwards.
    template <typename Made, typename... Arguments>
    std::unique_ptr<Made> Make(Arguments&&... arguments) const {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(data_.path());
        auto made = std::make_unique<Made>(std::forward<Arguments>(arguments)...);
        QDir::setCurrent(previous);
        return made;
    }

  private:
    QTemporaryDir data_;
    bool written_ = false;
};
