/*
 * Writes MWCM files from hand-built headers, chunks and records, loads them with CMwcFile, and
 * compares either the parsed fields or the bytes it saves again. Loading returns 0, 1 for a file
 * that can't be opened and 2 for malformed data; saving returns 1 or 2 when the output fails and 4
 * when nothing has been loaded. One CMwcFile can be loaded repeatedly, and several tests rely on
 * what a later load replaces and what it leaves. Gzip input goes through the same parser, and its
 * compression is kept on saving.
 */
#include <QDir>
#include <QTest>

#include "formats/MwcFile.h"
#include "tests/formats/FormatFixtures.h"

namespace {

// The kept value comes last as an argument but second in the 16 bytes written. The counts are
// written as given, so a test can declare more than the file holds.
QByteArray Header(std::uint32_t chunks, std::uint32_t total, std::uint32_t kept = 1) {
    return LeBytes().raw("MWCM").u32(kept).u32(chunks).u32(total);
}

// Only the chunk's 12-byte header; its records have to be appended by the caller, as many as
// declared or, for a broken file, fewer.
QByteArray Chunk(std::uint32_t mcid, std::uint32_t records) {
    return LeBytes().raw("MCID").u32(mcid).u32(records);
}

// A record is 25 fixed bytes and then the name. The last fixed byte is the name's length, so a
// name has 255 bytes at most. A tag of other than four bytes would shift the fields behind it.
QByteArray Record(const QByteArray& name, const QByteArray& tag = "CMAC") {
    return LeBytes()
        .raw(tag)
        .u32(0x1010)      // agent
        .u32(0xffffffff)  // int1: -1, forever
        .u32(0x00010002)  // hex1
        .u32(0x80000000)  // hex2
        .u16(0xbeef)      // int2
        .u16(7)           // int3
        .u8(static_cast<std::uint8_t>(name.size()))
        .raw(name);
}

// A file whose record total is right: 3 chunks, 3 records.
QByteArray GoodFile() {
    // The chunk numbers 26500, 100 and 7 are out of order on purpose of the comparison: chunks
    // must come back in file order, not sorted.
    return Header(3, 3) + Chunk(26500, 2) + Record("a_sit") + Record("") + Chunk(100, 0) +
           Chunk(7, 1) + Record("s_bark");
}

}  // namespace

class MwcFileTest : public QObject {
    Q_OBJECT

  private slots:
    void loadsFields() {
        FixtureDir dir;
        CMwcFile file;
        QVERIFY(!file.loaded());
        QCOMPARE(file.LoadMwcFile(dir.write("base.mwc", GoodFile())), 0);
        QVERIFY(file.loaded());
        QCOMPARE(file.header().keptValue, 1u);
        QCOMPARE(file.chunks().size(), std::size_t{3});
        const MwcChunk& first = file.chunks()[0];
        QCOMPARE(first.mcid, 26500u);
        QCOMPARE(first.recordCount(), 2u);
        const MwcRecord& r = first.records[0];
        QVERIFY(r.tag == MakeTag("CMAC"));
        QCOMPARE(r.agentCode, 0x1010u);
        // The stored 0xffffffff is read as a signed number.
        QCOMPARE(r.int1, -1);
        QCOMPARE(r.hex1, 0x00010002u);
        QCOMPARE(r.hex2, 0x80000000u);
        QCOMPARE(r.int2, std::uint16_t{0xbeef});
        QCOMPARE(r.int3, std::uint16_t{7});
        QCOMPARE(r.name, std::string("a_sit"));
        QCOMPARE(first.records[1].name, std::string());
        QCOMPARE(file.chunks()[1].recordCount(), 0u);
        QCOMPARE(file.chunks()[2].mcid, 7u);
    }

    void roundTripsByteForByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("chunks unsorted, empty chunk, empty name") << GoodFile();
        QTest::newRow("no chunks") << Header(0, 0);
        // The tag ZZZZ loads too: a record's tag is carried along, not checked.
        QTest::newRow("kept value and record tag kept as they are")
            << Header(1, 1, 0xdeadbeef) + Chunk(5, 1) + Record("x", "ZZZZ");
        // 3 + 252 = 255 bytes is the longest name the length byte can tell. It starts with a zero
        // byte, so it survives only if handled by length, not as a C string.
        QTest::newRow("255-byte name of any bytes")
            << Header(1, 1) + Chunk(5, 1) +
                   Record(QByteArray("\0\xff\x01", 3) + QByteArray(252, 'n'));
    }

    void roundTripsByteForByte() {
        QFETCH(QByteArray, bytes);
        FixtureDir dir;
        CMwcFile file;
        QCOMPARE(file.LoadMwcFile(dir.write("in.mwc", bytes)), 0);
        const std::string out = dir.path("out.mwc");
        QCOMPARE(file.SaveMwcFile(out), 0);
        QCOMPARE(FixtureDir::read(out), bytes);
    }

    // The robot maker's own MWC file is gzip-compressed: it loads as the plain file does and
    // is written back compressed, its header keeping the original name.
    void gzipCompressedFileIsWrittenBackCompressed() {
        FixtureDir dir;
        CMwcFile file;
        QCOMPARE(file.LoadMwcFile(dir.write("in.mwc", Gzipped(GoodFile(), "ERS-7.MWC"))), 0);
        QVERIFY(file.gzip().has_value());
        QCOMPARE(file.gzip()->name, std::string("ERS-7.MWC"));
        QCOMPARE(file.chunks().size(), std::size_t{3});
        QCOMPARE(file.chunks()[2].records[0].name, std::string("s_bark"));

        QCOMPARE(file.AddChunk({26501, {}}), 0);
        QCOMPARE(file.SaveMwcFile(dir.path("out.mwc")), 0);
        const QByteArray saved = FixtureDir::read(dir.path("out.mwc"));
        QCOMPARE(GzipName(saved), QByteArray("ERS-7.MWC"));
        QByteArray expected = GoodFile() + Chunk(26501, 0);
        // The added chunk has no records, so the header goes to 4 chunks but stays at 3 records.
        expected.replace(0, 16, Header(4, 3));
        // The unpacked data is compared, as two gzip writers may pack the same data into different
        // bytes.
        QCOMPARE(Gunzipped(saved), expected);

        // gzip joins members as one file.
        const QByteArray members =
            Gzipped(GoodFile().left(40), "ERS-7.MWC") + Gzipped(GoodFile().mid(40), "ERS-7.MWC");
        // Byte 40 falls inside the first record, so the members must be joined before parsing. The
        // count of 3 also shows that loading replaces the four chunks held until now.
        QCOMPARE(file.LoadMwcFile(dir.write("members.mwc", members)), 0);
        QCOMPARE(file.chunks().size(), std::size_t{3});

        // A plain file stays plain.
        QCOMPARE(file.LoadMwcFile(dir.write("plain.mwc", GoodFile())), 0);
        // Loading a plain file must drop the gzip state of the load before it, or the save below
        // would come out compressed.
        QVERIFY(!file.gzip().has_value());
        QCOMPARE(file.SaveMwcFile(dir.path("out.mwc")), 0);
        QCOMPARE(FixtureDir::read(dir.path("out.mwc")), GoodFile());
    }

    void wrongRecordTotalIsCorrectedOnSave() {
        FixtureDir dir;
        QByteArray bytes = GoodFile();
        bytes.replace(0, 16, Header(3, 99));
        CMwcFile file;
        QCOMPARE(file.LoadMwcFile(dir.write("in.mwc", bytes)), 0);
        QCOMPARE(file.header().recordTotal, 99u);  // as read, not checked
        QCOMPARE(file.SaveMwcFile(dir.path("out.mwc")), 0);
        // Saving counts the records anew, so 99 becomes 3 and the file equals the good one.
        QCOMPARE(FixtureDir::read(dir.path("out.mwc")), GoodFile());
    }

    void trailingBytesAfterTheLastChunkAreIgnored() {
        FixtureDir dir;
        CMwcFile file;
        // Reading ends with the number of chunks the header declares.
        QCOMPARE(file.LoadMwcFile(dir.write("in.mwc", GoodFile() + "tail")), 0);
        QCOMPARE(file.chunks().size(), std::size_t{3});
    }

    void addedChunksAreWrittenAfterTheLoadedOnes() {
        FixtureDir dir;
        CMwcFile file;
        // Saving needs a loaded file, so an empty one is loaded first.
        QCOMPARE(file.LoadMwcFile(dir.write("in.mwc", Header(0, 0, 1))), 0);
        // A default record already has the tag CMAC, and zeros and an empty name elsewhere, as the
        // expected bytes show.
        MwcChunk withEmptyName{26500, {MwcRecord{}}};
        withEmptyName.records[0].agentCode = 0x2010;
        withEmptyName.records[0].int1 = 1;
        MwcChunk noRecords{26501, {}};
        QCOMPARE(file.AddChunk(withEmptyName), 0);
        QCOMPARE(file.AddChunk(noRecords), 0);
        QCOMPARE(file.SaveMwcFile(dir.path("out.mwc")), 0);
        // 16 header + 12 chunk + 25 record without name + 12 chunk = 65 bytes.
        const QByteArray expected = Header(2, 1) + Chunk(26500, 1) +
                                    LeBytes().raw("CMAC").u32(0x2010).u32(1).zeros(13) +
                                    Chunk(26501, 0);
        // The 13 zeros are hex1 and hex2 (4 + 4), int2 and int3 (2 + 2) and the name length (1).
        QCOMPARE(expected.size(), 65);
        QCOMPARE(FixtureDir::read(dir.path("out.mwc")), expected);
    }

    void addChunkRefusesNamesTheFileCannotHold() {
        CMwcFile file;
        MwcChunk chunk{26500, {MwcRecord{}, MwcRecord{}}};
        chunk.records[0].name = std::string(255, 'a');
        chunk.records[1].name = std::string(256, 'b');
        // One name too long refuses the whole chunk: the first record's 255 bytes would fit, yet
        // nothing is added.
        QCOMPARE(file.AddChunk(chunk), 2);
        QVERIFY(file.chunks().empty());
        chunk.records.pop_back();
        QCOMPARE(file.AddChunk(chunk), 0);
        QCOMPARE(file.chunks().size(), std::size_t{1});
    }

    void malformedDataFails_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The number of chunks read completely before the fault, which stay in the object after
        // the failed load.
        QTest::addColumn<int>("chunksKept");
        const QByteArray one = Chunk(1, 1) + Record("abc");
        QTest::newRow("zero bytes") << QByteArray() << 0;
        QTest::newRow("15-byte header") << Header(0, 0).left(15) << 0;
        QTest::newRow("wrong magic") << QByteArray(Header(0, 0)).replace(0, 4, "MWCX") << 0;
        QTest::newRow("more chunks declared than held") << Header(3, 1) + one << 1;
        QTest::newRow("chunk header cut short") << Header(2, 1) + one + Chunk(2, 0).left(11) << 1;
        QTest::newRow("chunk tag not MCID")
            << Header(2, 1) + one + QByteArray(Chunk(2, 0)).replace(0, 4, "MCIX") << 1;
        // A chunk missing some of its records is dropped whole, even though its first record could
        // be read.
        QTest::newRow("more records declared than held")
            << Header(1, 3) + Chunk(1, 3) + Record("") << 0;
        QTest::newRow("record cut in its fixed bytes")
            << Header(1, 1) + Chunk(1, 1) + Record("").left(24) << 0;
        QTest::newRow("name length past the end")
            << Header(2, 2) + one + Chunk(2, 1) + Record("abcdef").chopped(1) << 1;
        // Room reserved by these counts alone would run to billions of entries; the load has to
        // fail because the data runs out.
        QTest::newRow("counts of 2^32-1 over a few bytes")
            << Header(0xffffffff, 0xffffffff) + Chunk(1, 0xffffffff) + Record("") << 0;
        QTest::newRow("binary garbage") << QByteArray(300, '\xa5') << 0;
        const QByteArray packed = Gzipped(GoodFile(), "ERS-7.MWC");
        // A gzip member ends in 8 bytes of CRC and length, so cutting 9 also takes the last byte
        // of compressed data.
        QTest::newRow("gzip cut short") << packed.chopped(9) << 0;
        QByteArray badCrc = packed;
        // The CRC takes the last eight bytes' first half, so the sixth byte from the end belongs
        // to it. XOR with a nonzero value is sure to change it.
        badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x55);
        QTest::newRow("gzip with a wrong CRC") << badCrc << 0;
        // Unlike the ignored tail of a plain file, bytes after a gzip member must be another
        // member.
        QTest::newRow("gzip followed by garbage") << packed + "garbage" << 0;
        QTest::newRow("gzip of something else") << Gzipped("not an MWC file", "X.MWC") << 0;
        // Zeros after the last chunk would be ignored in themselves, so it is the unpacked size,
        // over the limit by the length of GoodFile(), that makes this fail.
        QTest::newRow("gzip that unpacks past any stick file")
            << Gzipped(GoodFile() + QByteArray(int(GZIP_EXPANDED_LIMIT), '\0'), "ERS-7.MWC") << 0;
    }

    void malformedDataFails() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, chunksKept);
        FixtureDir dir;
        CMwcFile file;
        QCOMPARE(file.LoadMwcFile(dir.write("bad.mwc", bytes)), 2);
        QCOMPARE(file.chunks().size(), static_cast<std::size_t>(chunksKept));
        QVERIFY(!file.loaded());
        // Chunks kept from a failed first load can't be saved, as the object does not count as
        // loaded.
        QCOMPARE(file.SaveMwcFile(dir.path("out.mwc")), 4);
    }

    void failedLoadLeavesTheLoadedFlag() {
        FixtureDir dir;
        CMwcFile file;
        QCOMPARE(file.LoadMwcFile(dir.write("good.mwc", GoodFile())), 0);
        // The header promises two chunks and one follows. The load fails, but chunk 9 has already
        // replaced the three good ones.
        QCOMPARE(file.LoadMwcFile(dir.write("bad.mwc", Header(2, 1) + Chunk(9, 1) + Record("x"))),
                 2);
        QVERIFY(file.loaded());
        QCOMPARE(file.chunks().size(), std::size_t{1});
        QCOMPARE(file.chunks()[0].mcid, 9u);
        QCOMPARE(file.LoadMwcFile(dir.path("absent.mwc")), 1);
        // After one good load the flag stays set through later failures, even with the chunks
        // gone, so only the return code tells how the latest load went.
        QVERIFY(file.loaded());
        QVERIFY(file.chunks().empty());
    }

    void unopenableFileFails_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("absent") << "absent.mwc";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a pipe, never waited for") << "pipe";
    }

    void unopenableFileFails() {
        QFETCH(QString, name);
        FixtureDir dir;
        QVERIFY(QDir().mkdir(QString::fromStdString(dir.path("folder"))));
        // The folder and the pipe are made for every row; absent.mwc never is.
        dir.pipe("pipe");
        CMwcFile file;
        QCOMPARE(file.LoadMwcFile(dir.path(name)), 1);
        QVERIFY(!file.loaded());
    }

    void saveFailures() {
        FixtureDir dir;
        CMwcFile file;
        const std::string out = dir.path("out.mwc");
        QCOMPARE(file.SaveMwcFile(out), 4);
        // A refused save must not leave an empty file behind.
        QVERIFY(!FixtureDir::exists(out));

        QCOMPARE(file.LoadMwcFile(dir.write("in.mwc", GoodFile())), 0);
        QCOMPARE(file.SaveMwcFile(dir.path("no/such/folder/out.mwc")), 1);
        // A full disk: the bytes never reach the file.
        QCOMPARE(file.SaveMwcFile("/dev/full"), 2);
    }
};

QTEST_GUILESS_MAIN(MwcFileTest)
#include "MwcFileTest.moc"
