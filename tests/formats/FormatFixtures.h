#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <string>

#include "tests/support/RuntimeImage.h"
#include "tests/support/SystemGzip.h"

// Builds binary fixtures field by field, little-endian, so a test shows the layout it means.
class LeBytes {
  public:
    LeBytes& u8(std::uint8_t v) {
        bytes_.append(static_cast<char>(v));
        return *this;
    }
    LeBytes& u16(std::uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
    LeBytes& u32(std::uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    LeBytes& raw(const QByteArray& b) {
        bytes_.append(b);
        return *this;
    }
    LeBytes& zeros(int n) {
        bytes_.append(QByteArray(n, '\0'));
        return *this;
    }
    operator QByteArray() const { return bytes_; }
    QByteArray bytes() const { return bytes_; }

  private:
    QByteArray bytes_;
};

// A folder for one test's files.
class FixtureDir {
  public:
    FixtureDir() { QVERIFY(dir_.isValid()); }

    std::string path(const QString& name) const { return dir_.filePath(name).toStdString(); }

    std::string write(const QString& name, const QByteArray& bytes) const {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write fixture %s", qPrintable(name));
        }
        return path(name);
    }

    // A named pipe that no one writes to: a reader that opened it blocking would wait forever.
    std::string pipe(const QString& name) const {
        if (mkfifo(path(name).c_str(), 0600) != 0) {
            qFatal("cannot make pipe %s", qPrintable(name));
        }
        return path(name);
    }

    static QByteArray read(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool exists(const std::string& path) {
        return QFile::exists(QString::fromStdString(path));
    }

  private:
    QTemporaryDir dir_;
};
