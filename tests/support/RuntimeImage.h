#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A stick image that looks like the robot maker's R-CODE runtime of a model, made from the
// facts known about the genuine ones (folder tree and upper-case names, gzip-compressed
// files, the runtime's own MWC file with the items its configuration names, the owner file,
// scrambled system files), never from the maker's files themselves.
struct RuntimeImage {
    enum class Model { Ers7, Ers210 };

    Model model = Model::Ers7;
    bool withOwnerFile = true;
    bool withNoAuth = false;  // the maker's runtime ships none

    // One item of the runtime's MWC file: its MCID and its records' agents and names.
    struct Item {
        std::uint32_t mcid;
        std::vector<std::pair<std::uint32_t, QByteArray>> records;
    };

    // The items of its MWC file, in file order (MCIDs unsorted, as in genuine files).
    std::vector<Item> Items() const;
    // The MWC file's uncompressed bytes.
    QByteArray MwcBytes() const;
    // Its path below the image: "OPEN-R/MW/CONF/ERS-7.MWC" or ".../ERS-210.MWC".
    QString MwcPath() const;
    QString OwnerPath() const;
    // Writes the image below the folder (which may hold a skeleton already) and returns
    // the files written, relative to it.
    QStringList Write(const QString& folder) const;
};

// Bytes spread like the robot maker's scrambled files: a fixed pseudo-random sequence.
QByteArray Scrambled(int size, std::uint32_t seed = 7);
