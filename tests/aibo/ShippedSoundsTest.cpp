/*
 * Opens the wave file of each sound number from 1 to LAST_SOUND_NUMBER, checks its header at fixed
 * offsets and then its samples. The hashes of the samples gather in one set whose size is compared
 * after the loop, so two numbers with the same sound fail there although each file passes alone.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include "aibo/Enactment.h"

// The wave files the build writes below sounds/ for the Sound channel.
class ShippedSoundsTest : public QObject {
    Q_OBJECT

  private slots:
    void everySoundNumberHasADistinctQuietEndedFile() {
        QSet<QByteArray> seen;
        for (int number = 1; number <= LAST_SOUND_NUMBER; ++number) {
            const QString path = QString(PAWPALIO_DATA_DIR "/") + SoundFilePath(number).c_str();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray bytes = file.readAll();
            // The header takes 44 bytes. This check also keeps the fixed offsets read below inside
            // the array.
            QVERIFY(bytes.size() > 44 + 1000);
            const auto u16 = [&](int at) {
                return qFromLittleEndian<quint16>(bytes.constData() + at);
            };
            const auto u32 = [&](int at) {
                return qFromLittleEndian<quint32>(bytes.constData() + at);
            };
            QCOMPARE(bytes.left(4), QByteArray("RIFF"));
            QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
            QCOMPARE(u16(20), quint16(1));      // PCM
            QCOMPARE(u16(22), quint16(1));      // mono
            QCOMPARE(u32(24), quint32(16000));  // 16 kHz
            QCOMPARE(u16(34), quint16(16));     // 16-bit
            QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
            QCOMPARE(u32(40), quint32(bytes.size() - 44));
            const QByteArray samples = bytes.mid(44);
            const auto sample = [&](qsizetype i) {
                return qFromLittleEndian<qint16>(samples.constData() + 2 * i);
            };
            // No click at either end.
            QVERIFY(qAbs(sample(0)) < 200);
            // Index of the last 16-bit sample: 2000 bytes hold samples 0 to 999.
            QVERIFY(qAbs(sample(samples.size() / 2 - 1)) < 200);
            // The header stays out of the hash, so the sound itself must differ.
            seen.insert(QCryptographicHash::hash(samples, QCryptographicHash::Sha256));
        }
        QCOMPARE(seen.size(), LAST_SOUND_NUMBER);
    }
};

QTEST_GUILESS_MAIN(ShippedSoundsTest)
#include "ShippedSoundsTest.moc"
