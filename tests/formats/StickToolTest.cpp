/*
 * Runs the stick tool as a separate program and checks what a user or script sees: exit codes,
 * printed lines and the files it writes. Input files are built in a FixtureDir, passed by path
 * through Stick, and the resulting ProgramRun is compared with the expected text. Several tests
 * chain commands, feeding the output of a pack or copy command to the matching dump command. Exit
 * codes and printed wording are thus part of the tool's interface, and changing either breaks
 * these tests.
 */
#include <QTest>

#include "formats/MtnMotion.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/ProgramRun.h"

namespace {

// The path of the program comes from a macro that the build must define, and the program must have
// been built before the tests run.
ProgramRun Stick(const QStringList& arguments) {
    return RunProgram(PAWPALIO_STICK_PATH, arguments);
}

// FixtureDir hands out paths as std::string, while process arguments are QStrings.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The second line holds the totals, here one entry with one action. The CRLF line ends are
// deliberate input: the parser must accept them as well as the bare LF used in the syntax error
// row.
const QByteArray GOOD_CFG =
    "#MWC 1.0\r\n1 1\r\n26500 1\r\nCMAGENTSOUNDPERFORMER s_bark 1 2 0x0 0x1f 3\r\n";

}  // namespace

class StickToolTest : public QObject {
    Q_OBJECT

  private slots:
    void helpNamesEveryCommand() {
        const ProgramRun run = Stick({"--help"});
        QCOMPARE(run.exitCode, 0);
        const QByteArray text = run.outLines().join('\n');
        for (const char* command :
             {"parse-cfg", "copy-mwc", "dump-mwc", "pack-mwc", "dump-oda", "pack-oda", "dump-mtn",
              "list", "find-trigger", "build", "image", "verify", "check-package"}) {
            // The command is passed as the failure message, so a failed run names the command the
            // help text lacks.
            QVERIFY2(text.contains(command), command);
        }
    }

    void wrongCommandLinesExit64_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList{"list-everything"};
        QTest::newRow("missing argument") << QStringList{"copy-mwc", "in.mwc"};
        QTest::newRow("extra argument") << QStringList{"parse-cfg", "a", "b"};
    }

    void wrongCommandLinesExit64() {
        QFETCH(QStringList, arguments);
        // 64 is kept apart from the codes 0 to 3 that the commands return in these tests, so a
        // caller can tell a mistyped command line from a command that ran and failed.
        QCOMPARE(Stick(arguments).exitCode, 64);
    }

    void parseCfgPrintsMessageThenLists_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::newRow("parsed") << GOOD_CFG << 0 << QByteArray();
        QTest::newRow("syntax error") << QByteArray("#MWC 1.0\n1 x\n") << 1
                                      << QByteArray(
                                             "Parse error around line 2: Expected "
                                             "integer, received 'x'.");
        // The copy is needed because replace edits in place and GOOD_CFG is const. "1 1" occurs
        // just once in the text, in the totals line, so nothing else changes.
        QTest::newRow("totals differ") << QByteArray(GOOD_CFG).replace("1 1", "1 2") << 2
                                       << QByteArray(
                                              "Warning: Totals do not match number of "
                                              "actions.");
    }

    void parseCfgPrintsMessageThenLists() {
        QFETCH(QByteArray, text);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, firstLine);
        FixtureDir dir;
        const ProgramRun run = Stick({"parse-cfg", Q(dir.write("mwc.cfg", text))});
        QCOMPARE(run.exitCode, exitCode);
        // The first line is reserved for the message and stays blank when there is none, so the
        // listing begins at the same place either way.
        QVERIFY(run.outLines().size() >= 2);
        QCOMPARE(run.outLines()[0], firstLine);
        // Exit code 2 is a warning, and the lists are still printed in full. After a syntax error
        // the lists are not compared. Hex values come out with eight digits, so 0x1f in the file
        // is printed as 0x0000001f.
        if (exitCode != 1) {
            QCOMPARE(run.outLines().mid(2, 2),
                     (QList<QByteArray>{"entry 26500 1",
                                        "action CMAGENTSOUNDPERFORMER s_bark 1 2 0x00000000 "
                                        "0x0000001f 3"}));
        }
    }

    void parseCfgOfAMissingFile() {
        const ProgramRun run = Stick({"parse-cfg", "/nonexistent/mwc.cfg"});
        // A file that cannot be read has its own code, 3, apart from 1 for a syntax error and 2
        // for differing totals.
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.outLines()[0], QByteArray("No emoticon in this directory."));
    }

    void copyMwcRecomputesTheTotal() {
        FixtureDir dir;
        // After the tag and agent, the 16 zero bytes hold the five numbers that the dump shows as
        // 0: three of 32 bits and two of 16. The name follows as a length byte and its characters,
        // without a terminator.
        const QByteArray record = LeBytes().raw("CMAC").u32(0x2010).zeros(16).u8(1).raw("s");
        const QByteArray chunk = LeBytes().raw("MCID").u32(26500).u32(1).raw(record);
        const QByteArray right = LeBytes().raw("MWCM").u32(1).u32(1).u32(1).raw(chunk);
        // The two files differ in the last header word, the total number of records: 5 is declared
        // where one record exists. The copy must come out with 1, so the total is counted and not
        // carried over.
        const QByteArray wrong = LeBytes().raw("MWCM").u32(1).u32(1).u32(5).raw(chunk);
        const std::string out = dir.path("out.mwc");
        QCOMPARE(Stick({"copy-mwc", Q(dir.write("in.mwc", wrong)), Q(out)}).exitCode, 0);
        QCOMPARE(FixtureDir::read(out), right);

        const ProgramRun dump = Stick({"dump-mwc", Q(out)});
        QCOMPARE(dump.exitCode, 0);
        QCOMPARE(dump.outLines().mid(0, 3),
                 (QList<QByteArray>{"header magic \"MWCM\" kept 0x00000001 chunks 1 records 1",
                                    "chunk 26500 records 1",
                                    "  record \"CMAC\" agent 0x00002010 int1 0 hex1 0x00000000 "
                                    "hex2 0x00000000 int2 0 int3 0 name \"s\""}));

        // The robot maker's compressed MWC file is read and written back compressed.
        const std::string packed = dir.path("packed.mwc");
        QCOMPARE(
            Stick({"copy-mwc", Q(dir.write("ERS-7.MWC", Gzipped(wrong, "ERS-7.MWC"))), Q(packed)})
                .exitCode,
            0);
        // The contents are compared after unpacking, since compressed bytes can differ between
        // compressors and settings while holding the same data.
        QCOMPARE(Gunzipped(FixtureDir::read(packed)), right);
        QCOMPARE(Stick({"dump-mwc", Q(packed)}).outLines().mid(0, 3), dump.outLines().mid(0, 3));

        QCOMPARE(Stick({"copy-mwc", Q(dir.path("absent.mwc")), Q(dir.path("x.mwc"))}).exitCode, 1);
        // The header takes 16 bytes and the chunk head 12, so a cut at 30 falls two bytes into the
        // record. Input that is present but malformed gives 2, whereas an absent file gives 1, and
        // no output file may be left behind.
        QCOMPARE(
            Stick({"copy-mwc", Q(dir.write("bad.mwc", wrong.left(30))), Q(dir.path("y"))}).exitCode,
            2);
        QVERIFY(!FixtureDir::exists(dir.path("y")));
        // This reads the bad.mwc written by the copy step above, so the two steps must stay in
        // this order.
        QCOMPARE(Stick({"dump-mwc", Q(dir.path("bad.mwc"))}).exitCode, 2);
    }

    // pack-mwc reads what dump-mwc prints, so a listing round-trips to the same bytes.
    void packMwcIsTheInverseOfDumpMwc() {
        FixtureDir dir;
        // The values are picked to strain the text form: a 32-bit field with every bit set, and a
        // name with a quote, a backslash, a byte above 127 and a control byte. The length byte 5
        // counts the raw bytes, not their escaped form.
        const QByteArray record = LeBytes()
                                      .raw("CMAC")
                                      .u32(0x2010)
                                      .u32(0xffffffff)
                                      .u32(0x1f)
                                      .u32(2)
                                      .u16(70)
                                      .u16(3)
                                      .u8(5)
                                      .raw("a\"\\\xff\x01");
        // The kept word is 7 rather than 1 to show that it is carried through the listing. The
        // first chunk has no records and must survive the round trip in its place.
        const QByteArray file = LeBytes()
                                    .raw("MWCM")
                                    .u32(7)
                                    .u32(2)
                                    .u32(1)
                                    .raw("MCID")
                                    .u32(100)
                                    .u32(0)
                                    .raw("MCID")
                                    .u32(26500)
                                    .u32(1)
                                    .raw(record);
        const ProgramRun dump = Stick({"dump-mwc", Q(dir.write("in.mwc", file))});
        QCOMPARE(dump.exitCode, 0);
        // The comment and the blank line put in front must be skipped, so a listing can be
        // annotated by hand and still be packed.
        const QByteArray listing = "# made by hand\n\n" + dump.out;
        const std::string out = dir.path("out.mwc");
        QCOMPARE(Stick({"pack-mwc", Q(dir.write("in.txt", listing)), Q(out)}).exitCode, 0);
        QCOMPARE(FixtureDir::read(out), file);
    }

    void packMwcRefusesWrongListings_data() {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QByteArray>("problem");
        const QByteArray header = "header magic \"MWCM\" kept 0x00000001 chunks 1 records 1\n";
        const QByteArray chunk = "chunk 5 records 1\n";
        // The dump prints hex values with eight digits, but a short 0x0 must be accepted too. The
        // value -1 shows that int1 may be negative.
        const QByteArray record =
            "  record \"CMAC\" agent 0x00000001 int1 -1 hex1 0x0 hex2 0x0 int2 0 int3 0 name "
            "\"a\"\n";
        // An empty problem marks a listing that must be accepted. It proves that the three base
        // lines are valid, so the other rows fail because of their one change.
        QTest::newRow("right") << header + chunk + record << QByteArray();
        QTest::newRow("no header")
            << chunk + record << QByteArray(":1: the header must come first");
        QTest::newRow("record before a chunk")
            << header + record << QByteArray(":2: expected, after a chunk: record");
        // 65536 is one more than a 16-bit field can hold. It must be refused, because cutting it
        // to 16 bits would silently store 0.
        QTest::newRow("16-bit number too large")
            << header + chunk + QByteArray(record).replace("int2 0", "int2 65536")
            << QByteArray(":3: expected, after a chunk: record");
        QTest::newRow("unterminated name")
            << header + chunk + QByteArray(record).replace("\"a\"", "\"a")
            << QByteArray(":3: expected, after a chunk: record");
        // A wrong count is reported without a line number, since it belongs to the chunk as a
        // whole and not to one line.
        QTest::newRow("record count")
            << header + QByteArray(chunk).replace("records 1", "records 2") + record
            << QByteArray(": chunk 5 declares 2 records and lists 1");
        QTest::newRow("header totals")
            << QByteArray(header).replace("records 1", "records 4") + chunk + record
            << QByteArray(": the header declares 1 chunks and 4 records; the listing has 1 and 1");
    }

    void packMwcRefusesWrongListings() {
        QFETCH(QByteArray, listing);
        QFETCH(QByteArray, problem);
        FixtureDir dir;
        const std::string out = dir.path("out.mwc");
        const ProgramRun run = Stick({"pack-mwc", Q(dir.write("in.txt", listing)), Q(out)});
        QCOMPARE(run.exitCode, problem.isEmpty() ? 0 : 2);
        // An empty problem is contained in any text, so this check passes by itself for the
        // accepted listing, and the exit code and output file decide there.
        QVERIFY2(run.err.contains(problem), run.err.constData());
        // The output may exist only after success, so a refused listing leaves no partial file
        // behind.
        QCOMPARE(FixtureDir::exists(out), problem.isEmpty());
    }

    void packOdaThenDumpIt() {
        FixtureDir dir;
        const std::string smile = dir.write("smile.wav", QByteArray(10, 's'));
        const std::string blink = dir.write("blink.led", QByteArray(20, 'b'));
        // Shares the name "blink" with blink.led once the extension is dropped, so it is reported
        // as a duplicate.
        const std::string again = dir.write("blink.mid", "x");
        const std::string out = dir.path("led.oda");
        const ProgramRun pack =
            Stick({"pack-oda", Q(out), Q(smile), Q(blink), Q(again), Q(dir.path("absent.wav"))});
        // A file that cannot be added does not fail the command. Each input gets a line with its
        // own result in the order given, so scripts must read those lines to learn what was left
        // out.
        QCOMPARE(pack.exitCode, 0);
        QCOMPARE(pack.outLines().mid(0, 4),
                 (QList<QByteArray>{"0 " + QByteArray::fromStdString(smile),
                                    "0 " + QByteArray::fromStdString(blink),
                                    "2 " + QByteArray::fromStdString(again),
                                    "1 " + QByteArray::fromStdString(dir.path("absent.wav"))}));
        // Only the two accepted files are inside: 64 + 2 * 144 + 10 + 20 = 382.
        QCOMPARE(FixtureDir::read(out).size(), 382);

        const ProgramRun dump = Stick({"dump-oda", Q(out)});
        QCOMPARE(dump.exitCode, 0);
        QCOMPARE(dump.outLines().mid(0, 3),
                 (QList<QByteArray>{"header magic \"ODAR\" version 0x00030000 entries 2 "
                                    "record-size 144 reserved zero size 382",
                                    "entry \"WAVE\" offset 352 size 10 reserved 0 name \"smile\"",
                                    "entry \"LED\\x00\" offset 362 size 20 reserved 0 name "
                                    "\"blink\""}));

        // The directory of two records ends at 352, so a cut at 300 leaves the second record
        // incomplete.
        QCOMPARE(
            Stick({"dump-oda", Q(dir.write("cut.oda", FixtureDir::read(out).left(300)))}).exitCode,
            2);

        // The robot maker gzips some archives; its own system archives are scrambled.
        const ProgramRun packed =
            Stick({"dump-oda", Q(dir.write("P.ODA", Gzipped(FixtureDir::read(out), "P.ODA")))});
        QCOMPARE(packed.exitCode, 0);
        // The extra first line gives the unpacked size, and the usual dump follows it unchanged.
        QCOMPARE(packed.outLines().mid(0, 2),
                 (QList<QByteArray>{"gzip-compressed, 382 bytes unpacked", dump.outLines()[0]}));
        const ProgramRun scrambled = Stick({"dump-oda", Q(dir.write("SYS.ODA", Scrambled(8192)))});
        QCOMPARE(scrambled.exitCode, 2);
        QVERIFY2(scrambled.err.contains("looks encrypted: the robot's own system archive"),
                 scrambled.err.constData());
        // Failing to create the archive does fail the command, unlike an input file that cannot be
        // added.
        QCOMPARE(Stick({"pack-oda", Q(dir.path("no/folder/x.oda")), Q(smile)}).exitCode, 1);
    }

    // The motion inspector reads a motion file back and, for a model, checks its joints.
    void dumpMtnListsAndChecksAMotion() {
        FixtureDir dir;
        MtnMotion wag;
        wag.name = "t_wag";
        wag.creator = "me";
        wag.designLabel = "ERS-7_Tail";
        wag.joints = {"PRM:/r6/c1-Joint2:61", "PRM:/r6/c2-Joint2:62"};
        // The fields are the frame count, roll, pitch and yaw, then one angle for each joint in
        // the order of the joints list. Angles are stored in microradians and printed as degrees,
        // so the second keyframe sets Tail_Tilt to 30 and Tail_Pan to 50.
        wag.keyframes = {{0, 0, 0, 0, {Microradians(30), 0}},
                         {10, 0, 0, 0, {Microradians(30), Microradians(50)}}};
        const Bytes bytes = WriteMtn(wag);
        // The size is passed explicitly because the motion is binary data and may contain zero
        // bytes, at which a plain string would end.
        const std::string path =
            dir.write("t_wag.mtn", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size())));
        const ProgramRun dump = Stick({"dump-mtn", Q(path)});
        QCOMPARE(dump.exitCode, 0);
        QCOMPARE(
            dump.outLines().mid(0, 5),
            (QList<QByteArray>{"motion \"t_wag\" creator \"me\" label \"ERS-7_Tail\" version 1.1 "
                               "frame-rate 0 keyframes 2 joints 2",
                               "joint 1 \"PRM:/r6/c1-Joint2:61\" Tail_Tilt",
                               "joint 2 \"PRM:/r6/c2-Joint2:62\" Tail_Pan",
                               "keyframe 1 frames 0 roll 0.0 pitch 0.0 yaw 0.0 degrees 30.0 0.0",
                               "keyframe 2 frames 10 roll 0.0 pitch 0.0 yaw 0.0 degrees 30.0 "
                               "50.0"}));
        // Without a model the same file exits with 0, because joint ranges belong to a model. With
        // one, 50.0 exceeds the limit of 45.0 and the code is 3. The refusal comes after the five
        // listing lines, hence index 5.
        const ProgramRun checked = Stick({"dump-mtn", Q(path), "--model", "ers-7"});
        QCOMPARE(checked.exitCode, 3);
        QCOMPARE(checked.outLines()[5],
                 QByteArray("refused keyframe 2 moves Tail_Pan to 50.0 degrees, outside its range "
                            "-45.0 to 45.0"));
        // A stub of the old kind is no motion file.
        const ProgramRun stub =
            Stick({"dump-mtn",
                   Q(dir.write("stub.mtn", LeBytes().raw("OMTN").u32(1).u32(1500).zeros(32)))});
        // The right tag is not enough to pass as a motion. Code 2 means the file could not be read
        // as one, while 3 is for a readable motion that the model cannot perform.
        QCOMPARE(stub.exitCode, 2);
        QVERIFY(stub.err.contains("section 1 where section 0 belongs"));
    }

    // A pipe given for a file is refused at once: with a blocking open each would hang.
    void readersRefuseAPipe_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // PIPE and OUT stand in for paths, because the rows are built before the test has made its
        // FixtureDir.
        QTest::newRow("parse-cfg") << QStringList{"parse-cfg", "PIPE"} << 3;
        QTest::newRow("dump-mwc") << QStringList{"dump-mwc", "PIPE"} << 1;
        QTest::newRow("dump-oda") << QStringList{"dump-oda", "PIPE"} << 1;
        QTest::newRow("dump-mtn") << QStringList{"dump-mtn", "PIPE"} << 1;
        // The exit code is 0 because pack-oda reports a bad input on its own line and carries on.
        QTest::newRow("pack-oda") << QStringList{"pack-oda", "OUT", "PIPE"} << 0;
    }

    void readersRefuseAPipe() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        FixtureDir dir;
        const QString pipe = Q(dir.pipe("pipe.wav"));
        // Matching is case-sensitive, so the lowercase command names are left alone.
        arguments.replaceInStrings("PIPE", pipe).replaceInStrings("OUT", Q(dir.path("out.oda")));
        const ProgramRun run = RunProgram(PAWPALIO_STICK_PATH, arguments,
                                          QProcessEnvironment::systemEnvironment(), 10000);
        QCOMPARE(run.exitCode, exitCode);
        // Here the exit code alone would not show that the pipe was refused, so the result line
        // for it is checked as well.
        if (arguments[0] == "pack-oda") {
            QCOMPARE(run.outLines()[0], "1 " + pipe.toUtf8());
        }
    }
};

QTEST_GUILESS_MAIN(StickToolTest)
#include "StickToolTest.moc"
