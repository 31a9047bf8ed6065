/*
 * Checks the ODA archive writer byte for byte against archives assembled by hand, and the
 * directory reader against good, broken and scrambled input. The expected bytes come from
 * OdaHeader and DirectoryRecord, not from the code under test, so a mistake shared by writer and
 * reader still shows up. Files go in through AddOdaFile, WriteOdaFile lays them out, and the
 * offsets are then compared both in the output and in entries(). Slots ending in _data supply rows
 * to the slot of the same name. Archives are built afresh in each test, but the counter for
 * unnamed files outlives them.
 */
#include <QDir>
#include <QTest>

#include "formats/OdaArchive.h"
#include "formats/OdaListing.h"
#include "tests/formats/FormatFixtures.h"

namespace {

// Gives the fixed 64 bytes in front of the directory: four 4-byte fields and 48 zero bytes.
// recordSize can be overridden so that a test can build a header the reader must refuse.
QByteArray OdaHeader(std::uint32_t entries, std::uint32_t recordSize = 144) {
    return LeBytes().raw("ODAR").u32(0x00030000).u32(entries).u32(recordSize).zeros(48);
}

// Gives one 144-byte record: a 4-byte tag, the name padded with zeros to 128 bytes, then offset,
// size and a zero word. The tag must be exactly 4 bytes and the name at most 128, or the fields
// after them shift.
QByteArray DirectoryRecord(const QByteArray& tag, const QByteArray& name, std::uint32_t offset,
                           std::uint32_t size) {
    return LeBytes().raw(tag).raw(name).zeros(128 - name.size()).u32(offset).u32(size).u32(0);
}

Bytes ToBytes(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}

}  // namespace

class OdaArchiveTest : public QObject {
    Q_OBJECT

  private slots:
    void emptyArchiveIsTheHeaderAlone() {
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.WriteOdaFile(dir.path("empty.oda")), 0);
        QCOMPARE(FixtureDir::read(dir.path("empty.oda")), OdaHeader(0));
    }

    void entriesAreWrittenBackToBack() {
        FixtureDir dir;
        const QByteArray ten = "0123456789";
        const QByteArray twenty(20, 'T');
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write("smile.wav", ten)), 0);
        QCOMPARE(archive.AddOdaFile(dir.write("tail.mtn", twenty)), 0);
        const std::string out = dir.path("motion.oda");
        QCOMPARE(archive.WriteOdaFile(out), 0);

        // Data starts after the header and the whole directory, so the first offset depends on the
        // entry count: 64 + 2 * 144 = 352. The second is 352 + 10 = 362 with no padding between,
        // and the file ends at 362 + 20 = 382.
        const QByteArray expected = OdaHeader(2) + DirectoryRecord("WAVE", "smile", 352, 10) +
                                    DirectoryRecord("OMTN", "tail", 362, 20) + ten + twenty;
        QCOMPARE(expected.size(), 382);
        QCOMPARE(FixtureDir::read(out), expected);
        QCOMPARE(archive.entries()[0].offset, 352u);
        QCOMPARE(archive.entries()[1].offset, 362u);
    }

    // Name and tag are cut at different points: "a.mtn.wav" is named "a" but takes its tag from
    // "wav". An extension that is unknown or empty falls back to OMTN instead of failing.
    void tagAndNameFromTheFileName_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("extension in any case")
            << "smile.WAV" << QByteArray("WAVE") << QByteArray("smile");
        QTest::newRow("name ends at the first point")
            << "tail.slow.mtn" << QByteArray("OMTN") << QByteArray("tail");
        QTest::newRow("tag from the last point")
            << "a.mtn.wav" << QByteArray("WAVE") << QByteArray("a");
        // The length 4 is needed because a QByteArray built from a plain literal stops at the
        // first zero byte and would hold just three.
        QTest::newRow("led") << "blink.Led" << QByteArray("LED\0", 4) << QByteArray("blink");
        QTest::newRow("mid") << "tune.MID" << QByteArray("SYN\0", 4) << QByteArray("tune");
        QTest::newRow("other extension")
            << "notes.txt" << QByteArray("OMTN") << QByteArray("notes");
        QTest::newRow("empty extension") << "dot." << QByteArray("OMTN") << QByteArray("dot");
        QTest::newRow("nothing before the point") << ".wav" << QByteArray("WAVE") << QByteArray();
        // 127 characters leave one zero byte in the 128-byte name field, so a stored name is still
        // terminated.
        QTest::newRow("200 characters cut to 127")
            << QString(200, 'n') + ".wav" << QByteArray("WAVE") << QByteArray(127, 'n');
    }

    void tagAndNameFromTheFileName() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, name);
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write(fileName, "data")), 0);
        const OdaEntry& entry = archive.entries().at(0);
        QCOMPARE(QByteArray(entry.type.data(), 4), tag);
        QCOMPARE(QByteArray::fromStdString(entry.name), name);
        // Looking up the stored name must work even after it was cut to 127 characters or came out
        // empty.
        QCOMPARE(archive.FindOdaEntry(entry.name), 0);
    }

    void duplicateNameKeepsTheFirst() {
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write("blink.led", "first")), 0);
        // The extension is not part of the name, so blink.led and blink.mid collide. The second
        // add returns 2 and must leave the tag and data of the first as they were.
        QCOMPARE(archive.AddOdaFile(dir.write("blink.mid", "second")), 2);
        QCOMPARE(archive.entries().size(), std::size_t{1});
        QVERIFY(archive.entries()[0].type == MakeTag("LED"));
        QVERIFY(archive.entries()[0].data == ToBytes("first"));
    }

    void unnamedFilesAreNumberedAcrossArchives() {
        FixtureDir dir;
        // The counter is read rather than assumed to be at its start, so the test does not depend
        // on what ran before it in the same process. If next is 7, the names are __odafile0007 and
        // __odafile0008, although they sit in two archives.
        const int next = ODA_UNNAMED_COUNTER;
        COdaArchive audio;
        COdaArchive motion;
        QCOMPARE(audio.AddOdaFile(dir.write("noext", "a")), 0);
        QCOMPARE(motion.AddOdaFile(dir.write("other", "b")), 0);
        QCOMPARE(audio.entries()[0].name,
                 QString("__odafile%1").arg(next, 4, 10, QChar('0')).toStdString());
        QCOMPARE(motion.entries()[0].name,
                 QString("__odafile%1").arg(next + 1, 4, 10, QChar('0')).toStdString());
        QVERIFY(motion.entries()[0].type == MakeTag("OMTN"));
    }

    void emptyFileSharesTheNextOffset() {
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write("zero.wav", "")), 0);
        QCOMPARE(archive.AddOdaFile(dir.write("one.wav", "1")), 0);
        QCOMPARE(archive.WriteOdaFile(dir.path("a.oda")), 0);
        QCOMPARE(archive.entries()[0].size(), 0u);
        // An empty file takes no room, so both entries start at 64 + 288 = 352 and the archive is
        // 353 bytes long. Code that looks entries up by offset cannot tell these two apart.
        QCOMPARE(archive.entries()[0].offset, 64u + 2 * 144);
        QCOMPARE(archive.entries()[1].offset, archive.entries()[0].offset);
        QCOMPARE(FixtureDir::read(dir.path("a.oda")).size(), 64 + 2 * 144 + 1);
    }

    void unreadableFileIsNotAdded_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("absent") << "absent.wav";
        QTest::newRow("a folder") << "folder.wav";
        QTest::newRow("a pipe, never waited for") << "pipe.wav";
    }

    void unreadableFileIsNotAdded() {
        QFETCH(QString, name);
        FixtureDir dir;
        QVERIFY(QDir().mkdir(QString::fromStdString(dir.path("folder.wav"))));
        dir.pipe("pipe.wav");
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write("kept.wav", "k")), 0);
        // One good entry is added first to show that a failed add neither drops nor changes the
        // number of entries already held.
        QCOMPARE(archive.AddOdaFile(dir.path(name)), 1);
        QCOMPARE(archive.entries().size(), std::size_t{1});

        OdaEntry entry;
        // The entry starts out filled so that the check proves a failed MakeOdaEntry empties it,
        // instead of leaving old values for the caller to mistake for a result.
        entry.name = "stale";
        QCOMPARE(COdaArchive::MakeOdaEntry(dir.path(name), entry), 1);
        QVERIFY(entry.name.empty() && entry.data.empty());
    }

    void findIsExactAndFirst() {
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.FindOdaEntry("a"), -1);
        QCOMPARE(archive.AddOdaFile(dir.write("a.wav", "")), 0);
        QCOMPARE(archive.AddOdaFile(dir.write("B.wav", "")), 0);
        // The result is an index into entries(), with -1 for no match. Case counts, and a search
        // with the extension fails because the extension is not stored in the name.
        QCOMPARE(archive.FindOdaEntry("B"), 1);
        QCOMPARE(archive.FindOdaEntry("b"), -1);
        QCOMPARE(archive.FindOdaEntry("a.wav"), -1);
    }

    void clearedArchiveWritesTheHeaderAlone() {
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write("a.wav", "abc")), 0);
        archive.ClearOdaEntries();
        QVERIFY(archive.entries().empty());
        QCOMPARE(archive.WriteOdaFile(dir.path("a.oda")), 0);
        QCOMPARE(FixtureDir::read(dir.path("a.oda")), OdaHeader(0));
    }

    void writeFailures() {
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write("a.wav", "abc")), 0);
        QCOMPARE(archive.WriteOdaFile(dir.path("no/such/folder/a.oda")), 1);
        // On Linux /dev/full opens normally but refuses written data for lack of space. That
        // separates result 2, a failed write, from result 1, a file that could not be opened. If
        // the output is buffered, the error may not appear until the flush or close.
        QCOMPARE(archive.WriteOdaFile("/dev/full"), 2);
    }

    void listingReadsWhatWasWritten() {
        FixtureDir dir;
        COdaArchive archive;
        QCOMPARE(archive.AddOdaFile(dir.write("blink.led", QByteArray(10, 'l'))), 0);
        QCOMPARE(archive.AddOdaFile(dir.write("bark.wav", QByteArray(20, 'w'))), 0);
        QCOMPARE(archive.WriteOdaFile(dir.path("a.oda")), 0);
        const Bytes bytes = ToBytes(FixtureDir::read(dir.path("a.oda")));
        OdaListing listing;
        std::string error;
        QCOMPARE(ReadOdaListing(bytes, listing, error), 0);
        QCOMPARE(listing.entryCount, 2u);
        QCOMPARE(listing.recordSize, 144u);
        QVERIFY(listing.reservedZero);
        QCOMPARE(listing.records.size(), std::size_t{2});
        QCOMPARE(listing.records[1].name, std::string("bark"));
        QCOMPARE(listing.records[1].offset, 362u);
        QVERIFY(listing.records[0].type == MakeTag("LED"));
        // This entry ends at 362 + 20 = 382, exactly the file size, so an end equal to the size
        // still counts as inside.
        QVERIFY(listing.records[1].insideFile);
    }

    void listingRefusesBrokenArchives_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("recordsRead");
        // Offset 208 is 64 + 144, the end of a directory with one record.
        const QByteArray one = DirectoryRecord("WAVE", "a", 208, 0);
        QTest::newRow("zero bytes") << QByteArray() << 0;
        QTest::newRow("header cut") << OdaHeader(0).left(63) << 0;
        QTest::newRow("wrong magic") << QByteArray(OdaHeader(0)).replace(0, 4, "ODAX") << 0;
        QTest::newRow("record size 9") << OdaHeader(0, 9) << 0;
        // Three records are declared and one is present. The reader returns 2 but keeps the record
        // it had already read, as it does when the second record is one byte short.
        QTest::newRow("more entries than records") << OdaHeader(3) + one << 1;
        QTest::newRow("record cut") << OdaHeader(2) + one + one.left(143) << 1;
        // This count would need about 618 GB of directory, so the reader must not reserve memory
        // from the count before comparing it with the bytes it has.
        QTest::newRow("count 2^32-1") << OdaHeader(0xffffffff) << 0;
    }

    void listingRefusesBrokenArchives() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, recordsRead);
        OdaListing listing;
        std::string error;
        QCOMPARE(ReadOdaListing(ToBytes(bytes), listing, error), 2);
        QVERIFY(!error.empty());
        QCOMPARE(listing.records.size(), static_cast<std::size_t>(recordsRead));
    }

    // The robot's own system archives are scrambled; a damaged archive is told as damaged.
    void listingTellsScrambledFromDamaged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("scrambled");
        QTest::newRow("scrambled") << Scrambled(8192) << true;
        QTest::newRow("scrambled, small") << Scrambled(1024) << true;
        // The smallest size at which scrambling is recognised lies above 1000 and not above 1024
        // bytes. Shorter input is reported as damaged.
        QTest::newRow("too small to tell") << Scrambled(1000) << false;
        QTest::newRow("archive with its magic overwritten")
            << QByteArray(OdaHeader(1) + DirectoryRecord("WAVE", "a", 208, 4000) +
                          QByteArray(4000, 'w'))
                   .replace(0, 4, "\0\0\0\0")
            << false;
        // These 4000 bytes are long enough to be judged, so it is their content and not their
        // length that keeps them from being taken for scrambled.
        QTest::newRow("text") << QByteArray(4000, 'x') << false;
        QTest::newRow("zeros") << QByteArray(4000, '\0') << false;
    }

    void listingTellsScrambledFromDamaged() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, scrambled);
        OdaListing listing;
        std::string error;
        QCOMPARE(ReadOdaListing(ToBytes(bytes), listing, error), 2);
        // Both kinds return 2, so the message is what tells them apart. The text of ODA_SCRAMBLED
        // must therefore not contain the word "damaged".
        QCOMPARE(error == ODA_SCRAMBLED, scrambled);
        QCOMPARE(error.find("damaged") != std::string::npos, !scrambled);
    }

    void listingFlagsDataOutsideTheFile() {
        // The data would end at 208 + 5 = 213, but the file has 212 bytes. The directory itself is
        // intact, so reading succeeds and the fault is marked on the record.
        const QByteArray bytes = OdaHeader(1) + DirectoryRecord("WAVE", "a", 208, 5) + "abcd";
        OdaListing listing;
        std::string error;
        QCOMPARE(ReadOdaListing(ToBytes(bytes), listing, error), 0);
        QVERIFY(!listing.records[0].insideFile);
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(OdaArchiveTest)
#include "OdaArchiveTest.moc"
