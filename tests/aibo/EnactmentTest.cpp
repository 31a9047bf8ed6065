/*
 * Tests the sound side of CAiboLink: which wave file a number selects, and whether its samples
 * reach the audio device whole. SDL's disk driver stands in for a loudspeaker and writes what is
 * played to a file; init() selects it through environment variables before each test, and Played()
 * reads and removes its output. The wave files are generated once, in initTestCase(). A link takes
 * its base folder from the current directory when it is constructed, so tests change the directory
 * just around the constructor.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "aibo/AiboLink.h"
#include "aibo/Enactment.h"

namespace {

// A 16 kHz 16-bit mono wave file whose samples are `first`, `first` + 1, ...
QByteArray WaveFile(qint16 first, int count) {
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        // Going through the unsigned type gives the two's complement bytes: -6900 becomes 58636,
        // or 0xe50c, and is stored as 0c e5, low byte first.
        const auto sample = static_cast<quint16>(first + i);
        data += static_cast<char>(sample & 0xff);
        data += static_cast<char>(sample >> 8);
    }
    // Each char() keeps the lowest 8 bits, so the shifts give little-endian order: 16 becomes 10
    // 00 00 00.
    auto u32 = [](quint32 v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    auto u16 = [](quint16 v) { return QByteArray(1, char(v)) + char(v >> 8); };
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36. With 800
    // samples the data is 1600 bytes and the size 1636. The byte rate is 16000 samples of 2 bytes,
    // 32000.
    return "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(16000) +
           u32(32000) + u16(2) + u16(16) + "data" + u32(data.size()) + data;
}

QByteArray Samples(const QByteArray& wave) {
    // 44 is the length of the header that WaveFile() writes: 12 bytes of RIFF, 24 of format and 8
    // of data header.
    return wave.mid(44);
}

// The file is closed when this returns, so its content is complete for whoever opens it next.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class EnactmentTest : public QObject {
    Q_OBJECT

    QTemporaryDir dataDir_;
    QString output_;

    // What the disk sound driver wrote since the last call.
    QByteArray Played() {
        // A file that does not exist gives an empty array, which tests read as nothing played.
        QFile file(output_);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        QFile::remove(output_);
        return bytes;
    }

  private slots:
    void initTestCase() {
        QVERIFY(QDir(dataDir_.path()).mkdir("sounds"));
        const QString sounds = dataDir_.path() + "/sounds/";
        // The sample ranges do not overlap: 100 to 899, 6800 to 7599, -6900 to -1901 and 9900 to
        // 10699. Playing the wrong file therefore cannot pass, and no sample is 0, which tells
        // sound from silence.
        Write(sounds + "AU_AiboTone_ID01.wav", WaveFile(100, 800));
        Write(sounds + "AU_AiboTone_ID68.wav", WaveFile(6800, 800));
        Write(sounds + "AU_AiboSound_ID69.wav", WaveFile(-6900, 5000));
        Write(sounds + "AU_AiboSound_ID99.wav", WaveFile(9900, 800));
        output_ = dataDir_.path() + "/played.raw";
    }

    // Set anew before every test, because some tests change the driver or the output path. The
    // delay of 0 keeps the disk driver from pacing its writes.
    void init() {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", output_.toUtf8());
        qputenv("SDL_DISKAUDIODELAY", "0");
        QFile::remove(output_);
    }

    void splitSoundNumber_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("tone");
        QTest::addColumn<int>("soundFile");
        QTest::newRow("0") << 0 << 1 << 0 << 0;
        QTest::newRow("1") << 1 << 0 << 1 << 0;
        QTest::newRow("68") << 68 << 0 << 68 << 0;
        QTest::newRow("69") << 69 << 0 << 0 << 69;
        QTest::newRow("99") << 99 << 0 << 0 << 99;
        QTest::newRow("100") << 100 << 1 << 0 << 0;
        QTest::newRow("-5") << -5 << 1 << 0 << 0;
    }
    // 1 to 68 are tones and 69 to 99 are sounds; anything else gives result 1. Both outputs start
    // at -1, so the zeros expected on failure prove that they were written.
    void splitSoundNumber() {
        QFETCH(int, number);
        QFETCH(int, result);
        QFETCH(int, tone);
        QFETCH(int, soundFile);
        int gotTone = -1;
        int gotSoundFile = -1;
        QCOMPARE(SplitSoundNumber(number, gotTone, gotSoundFile), result);
        QCOMPARE(gotTone, tone);
        QCOMPARE(gotSoundFile, soundFile);
    }

    // An emoticon plays the sound one above its number, so 67 is the last tone, 68 the first
    // sound, and 99 would need sound 100, which does not exist.
    void emoticonPlaysItsFile_data() {
        QTest::addColumn<int>("emoticon");
        QTest::addColumn<QString>("file");  // empty: nothing is played
        QTest::newRow("0: tone 01") << 0 << "AU_AiboTone_ID01.wav";
        QTest::newRow("67: tone 68") << 67 << "AU_AiboTone_ID68.wav";
        QTest::newRow("68: sound 69") << 68 << "AU_AiboSound_ID69.wav";
        QTest::newRow("98: sound 99") << 98 << "AU_AiboSound_ID99.wav";
        QTest::newRow("99: nothing") << 99 << "";
        QTest::newRow("-1: nothing") << -1 << "";
    }
    void emoticonPlaysItsFile() {
        QFETCH(int, emoticon);
        QFETCH(QString, file);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dataDir_.path());
        CAiboLink link;  // Sound is the first channel
        QDir::setCurrent(previous);
        // The canonical path is compared because the temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(link.BaseFolder(), QDir(dataDir_.path()).canonicalPath().toStdString() + "/");

        QCOMPARE(link.PlayEmoticon(emoticon), 0);
        const QByteArray played = Played();
        if (file.isEmpty()) {
            QVERIFY(played.isEmpty());
            return;
        }
        QFile wave(dataDir_.path() + "/sounds/" + file);
        QVERIFY(wave.open(QIODevice::ReadOnly));
        const QByteArray samples = Samples(wave.readAll());
        // The device may give silence before and after; the sound itself is whole. (No
        // fixture sample is 0.)
        qsizetype start = 0;
        // Moves by whole 16-bit samples and tests both bytes, so the comparison starts on a sample
        // boundary.
        while (start + 1 < played.size() && played[start] == 0 && played[start + 1] == 0) {
            start += 2;
        }
        QCOMPARE(played.mid(start, samples.size()), samples);
        // What remains after the sound has to be silence; a repeated or overlong sound would fail
        // here.
        const qsizetype rest = played.size() - start - samples.size();
        QCOMPARE(played.right(rest), QByteArray(rest, '\0'));
    }

    void playbackFailuresAreResultOne_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("missing file")
            << "sounds/AU_AiboTone_ID02.wav" << QByteArray("disk") << QByteArray();
        QTest::newRow("not a wave file") << "played.raw" << QByteArray("disk") << QByteArray();
        QTest::newRow("no such driver")
            << "sounds/AU_AiboTone_ID01.wav" << QByteArray("no-such-driver") << QByteArray();
        QTest::newRow("device cannot open") << "sounds/AU_AiboTone_ID01.wav" << QByteArray("disk")
                                            << QByteArray("/no/such/folder/out.raw");
    }
    void playbackFailuresAreResultOne() {
        QFETCH(QString, file);
        QFETCH(QByteArray, driver);
        QFETCH(QByteArray, output);
        // Gives the second row a file that exists but holds no wave data.
        Write(output_, "not a wave");
        qputenv("SDL_AUDIODRIVER", driver);
        if (!output.isEmpty()) {
            qputenv("SDL_DISKAUDIOFILE", output);
        }
        QCOMPARE(PlayWaveFile((dataDir_.path() + "/" + file).toStdString()), 1);
    }

    // PlayEmoticon() returns 0 even if the sound fails, while PlayLocalSound() reports numbers out
    // of range, here 100 and 0, with 1. Emoticon 5 needs sound 06, which has no fixture file.
    void missingSoundIsNoFailureOfTheEmoticon() {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dataDir_.path());
        CAiboLink link;
        QDir::setCurrent(previous);
        QCOMPARE(link.PlayEmoticon(0), 0);  // no device
        QCOMPARE(link.PlayEmoticon(5), 0);  // no file
        QCOMPARE(link.PlayLocalSound(100), 1);
        QCOMPARE(link.PlayLocalSound(0), 1);
    }

    void haltOnTheSoundChannelSendsNothing() {
        // A new link starts on the Sound channel without a connection, so Halt() fails with 3 and
        // logs a single line.
        CAiboLink link;
        QCOMPARE(link.Halt(), 3);
        QCOMPARE(link.CommLog(), std::string("* * * Trying to send data while disconnected\r\n"));
    }
};

QTEST_GUILESS_MAIN(EnactmentTest)
#include "EnactmentTest.moc"
