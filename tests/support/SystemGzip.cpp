/*
 * Packs and unpacks by running the gzip program, and reads a stored name straight from the header
 * bytes.
 */
#include "tests/support/SystemGzip.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

QByteArray Gzipped(const QByteArray& bytes, const QString& name) {
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(name));
    }
    // Flushes the buffered bytes to disk before gzip opens the file.
    file.close();
    QProcess gzip;
    gzip.start("gzip", {"-9", "-c", "-N", file.fileName()});
    if (!gzip.waitForFinished(30000) || gzip.exitCode() != 0) {
        qFatal("gzip failed");
    }
    return gzip.readAllStandardOutput();
}

QByteArray Gunzipped(const QByteArray& bytes) {
    QProcess gzip;
    gzip.start("gzip", {"-d", "-c"});
    gzip.write(bytes);
    gzip.closeWriteChannel();
    if (!gzip.waitForFinished(30000) || gzip.exitCode() != 0) {
        return {};
    }
    return gzip.readAllStandardOutput();
}

QByteArray GzipName(const QByteArray& bytes) {
    // Bit 0x08 of byte 3 says a name is stored. Without an extra field it follows the ten fixed
    // bytes and ends at a zero byte, where the copy stops.
    if (bytes.size() < 10 || (bytes[3] & 0x08) == 0) {
        return {};
    }
    return QByteArray(bytes.constData() + 10);
}
