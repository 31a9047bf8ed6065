#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emoticons/EmoticonStore.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/ZipBuilder.h"

// A data folder of the test's own that the test runs in, with its own settings, user's data
// folder and temporary folder: a small skeleton image per model with Pawpalio's base MWC
// file beside its OPEN-R, a template and default actions, and the packages each test adds.
namespace stick_fixture {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

inline QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WritePackage(const QString& path, const Entries& entries) {
    ZipBuilder zip;
    for (const auto& [name, data] : entries) {
        zip.file(name, data);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(zip.write(path.toStdString()));
}

// An MWC.CFG text of one entry: actions as "AGENT NAME" pairs, numbers 1 2 0x0 0x0 3.
inline std::string Cfg(int mcid, const std::vector<std::string>& actions) {
    std::string text = "#MWC 1.0\r\n1 " + std::to_string(actions.size()) + "\r\n" +
                       std::to_string(mcid) + " " + std::to_string(actions.size()) + "\r\n";
    for (const std::string& action : actions) {
        text += action + " 1 2 0x0 0x0 3\r\n";
    }
    return text;
}

// A base MWC file: one chunk per (mcid, motion data name), each with one whole-body record.
inline QByteArray BaseMwc(const std::vector<std::pair<std::uint32_t, std::string>>& chunks) {
    CMwcFile file;
    const Bytes header = {'M', 'W', 'C', 'M', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (file.LoadMwcBytes(header) != 0) {
        qFatal("cannot start an MWC file");
    }
    for (const auto& [mcid, name] : chunks) {
        MwcChunk chunk;
        chunk.mcid = mcid;
        chunk.records.push_back({});
        chunk.records.back().agentCode = 0x1010;
        chunk.records.back().name = name;
        file.AddChunk(chunk);
    }
    const Bytes bytes = file.Serialize();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

inline const QByteArray TEMPLATE =
    "GLOBAL:__cmrcode_emoticonCode:-1\r\n"
    ":loop\r\n"
    "\t// *** DO NOT EDIT *** Actions configured by the messenger are inserted above this line\r\n"
    "GO:loop\r\n";

class DataFolder {
  public:
    DataFolder() : previous_(QDir::currentPath()) {
        QDir::setCurrent(data_.path());
        qputenv("TEMP", temp_.path().toUtf8());
        for (const char* model : {"ers-7", "ers-210"}) {
            for (const char* folder : {"OPEN-R/MW/CONF", "OPEN-R/MW/DATA/P", "OPEN-R/APP/PC/AMS"}) {
                QDir().mkpath(QString("images/%1/%2").arg(model, folder));
            }
            Write(QString("images/%1/OPEN-R/APP/PC/AMS/NOAUTH.CFG").arg(model), "");
        }
        Write("images/ers-7/base-7.mwc", BaseMwc({{100, "a_sit"}, {102, "a_bark"}}));
        Write("images/ers-210/base-210.mwc", BaseMwc({{100, "a_sit"}}));
        Write("images/onboard.r", TEMPLATE);
        WritePackage("onboardactions.zip",
                     {{"ers-7/mwc.cfg", Cfg(26000, {"CMAGENTSOUNDPERFORMER hello"})},
                      {"ers-7/oda/audio/hello.wav", "hello sound"}});
    }
    ~DataFolder() {
        QDir::setCurrent(previous_);
        qunsetenv("TEMP");
    }

    // True when no temporary folder was left behind.
    bool tempIsEmpty() const {
        return QDir(temp_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    QString path() const { return data_.path(); }
    // The user's own copy of a model's image ("ers-7"), made by the first installation.
    QString userImage(const char* model) const {
        return home_.path() + "/data/kennelco-pawpalio/images/" + model;
    }

  private:
    QTemporaryDir data_;
    QTemporaryDir temp_;
    TempConfigHome home_;
    QString previous_;
};

// A package file in emoticon/, listed in the store selected for the given models.
inline void AddPackage(EmoticonStore& store, const std::string& fileName, std::uint32_t selected,
                       const Entries& entries) {
    WritePackage(QString::fromStdString(EMOTICON_FOLDER + fileName), entries);
    EmoticonPackage package;
    package.folder = EMOTICON_FOLDER;
    package.fileName = fileName;
    package.selectedModels = selected;
    package.trigger = fileName;
    store.packages.push_back(package);
}

}  // namespace stick_fixture
