#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <string>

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

// The bytes compressed by the system's own gzip, from a file of that name, so that the
// header keeps the name as the robot maker's files do.
inline QByteArray Gzipped(const QByteArray& bytes, const QString& name) {
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(name));
    }
    file.close();
    QProcess gzip;
    gzip.start("gzip", {"-9", "-c", "-N", file.fileName()});
    if (!gzip.waitForFinished(30000) || gzip.exitCode() != 0) {
        qFatal("gzip failed");
    }
    return gzip.readAllStandardOutput();
}

// What the system's own gzip unpacks the bytes to; empty when it refuses them.
inline QByteArray Gunzipped(const QByteArray& bytes) {
    QProcess gzip;
    gzip.start("gzip", {"-d", "-c"});
    gzip.write(bytes);
    gzip.closeWriteChannel();
    if (!gzip.waitForFinished(30000) || gzip.exitCode() != 0) {
        return {};
    }
    return gzip.readAllStandardOutput();
}

// The original name a gzip header keeps, or "" when it has none.
inline QByteArray GzipName(const QByteArray& bytes) {
    if (bytes.size() < 10 || (bytes[3] & 0x08) == 0) {
        return {};
    }
    return QByteArray(bytes.constData() + 10);
}

// Bytes spread like the robot maker's scrambled files: a fixed pseudo-random sequence.
inline QByteArray Scrambled(int size, std::uint32_t seed = 7) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return bytes;
}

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
