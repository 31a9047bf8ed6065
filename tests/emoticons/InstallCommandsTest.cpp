#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "formats/MtnMotion.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/ZipBuilder.h"

namespace {

const QString SAMPLES = "bark.zip,dance.zip,happy.zip,sad.zip,wag.zip";

ProgramRun Stick(const QStringList& arguments) {
    return RunProgram(PAWPALIO_STICK_PATH, arguments);
}

ProgramRun Build(const QString& destination, const QStringList& more = {}) {
    return Stick(QStringList{"build", "--model", "ers-7", "--dest", destination, "--data-dir",
                             PAWPALIO_DATA_DIR, "--select", SAMPLES} +
                 more);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The mcid column of `pawpalio-stick list`: what the catalogue holds.
QStringList StoredNumbers() {
    const ProgramRun list = Stick({"list", "--data-dir", PAWPALIO_DATA_DIR});
    QStringList numbers;
    for (const QString& line : list.outText().split('\n', Qt::SkipEmptyParts)) {
        numbers << line.section(' ', -1);
    }
    return numbers;
}

// Runs pawpalio-stick with a small file system of its own mounted on `folder`, in a mount
// namespace that ends with the process; empty when this machine does not allow it.
std::optional<ProgramRun> OnSmallFileSystem(const QString& folder, const QString& options,
                                            const QStringList& arguments) {
    if (RunProgram("unshare", {"--mount", "true"}).exitCode != 0) {
        return std::nullopt;
    }
    return RunProgram("unshare", QStringList{"--mount", "--propagation", "private", "/bin/sh", "-c",
                                             "mount -t tmpfs -o \"$1\" tmpfs \"$2\" && "
                                             "shift 2 && exec \"$@\"",
                                             "sh", options, folder, PAWPALIO_STICK_PATH} +
                                     arguments);
}

}  // namespace

// pawpalio-stick build, verify and check-package on the shipped data, with settings of the
// test's own.
class InstallCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { home_ = std::make_unique<TempConfigHome>(); }
    void cleanup() { home_.reset(); }

    // A buddy's trigger, the number the chat side finds for it, and the case of the program
    // on the stick that plays that package's item.
    void theShippedSamplesMakeAStickThatPlaysTheirTriggers() {
        QTemporaryDir dir;
        const QString stick = dir.filePath("stick");
        const ProgramRun build = Build(stick);
        QCOMPARE(build.exitCode, 0);
        QCOMPARE(build.outLines().mid(0, 5),
                 (QList<QByteArray>{"package \"bark.zip\" mcid 26500 emoticon 0",
                                    "package \"dance.zip\" mcid 26501 emoticon 1",
                                    "package \"happy.zip\" mcid 26502 emoticon 2",
                                    "package \"sad.zip\" mcid 26503 emoticon 3",
                                    "package \"wag.zip\" mcid 26504 emoticon 4"}));
        const ProgramRun verify = Stick({"verify", stick});
        QCOMPARE(verify.out, QByteArray("no problems\n"));
        QCOMPARE(verify.exitCode, 0);

        const ProgramRun found =
            Stick({"find-trigger", "so happy :-) today", "--data-dir", PAWPALIO_DATA_DIR});
        QCOMPARE(found.out, QByteArray("emoticon 2 position 9\n"));
        const QByteArray program = Read(stick + "/OPEN-R/APP/PC/AMS/r-code.r");
        QVERIFY(program.contains("IF:__cmrcode_emoticonCode:==:2:__cmrcode___actioncase2\r\n"));
        QVERIFY(program.contains(":__cmrcode___actioncase2\r\nPLAY:MWCID:26502\r\n"));
        const ProgramRun dump = Stick({"dump-mwc", stick + "/OPEN-R/MW/CONF/ers-7.mwc"});
        const QString mwc = dump.outText();
        const QString happy = mwc.section("chunk 26502 records 3\n", 1).section("chunk", 0, 0);
        QVERIFY2(happy.contains("name \"h_happy\"") && happy.contains("name \"s_happy\""),
                 qPrintable(mwc));
    }

    void existingSoftwareIsReplacedOnlyWithYes() {
        QTemporaryDir dir;
        QCOMPARE(Build(dir.path()).exitCode, 0);
        Write(dir.filePath("OPEN-R/SYSTEM/runtime.bin"), "old");
        const ProgramRun refused = Build(dir.path());
        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.errText().contains("already contains AIBO software"));
        QVERIFY(refused.errText().contains("Not replaced: give --yes"));
        // There is no OK button to press on a terminal.
        QVERIFY2(!refused.errText().contains("Press OK"), qPrintable(refused.errText()));
        QVERIFY(refused.errText().contains("AIBO Programming Memory Stick.\n\nDO NOT install"));
        QCOMPARE(Read(dir.filePath("OPEN-R/SYSTEM/runtime.bin")), QByteArray("old"));

        QCOMPARE(Build(dir.path(), {"--yes"}).exitCode, 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("OPEN-R/SYSTEM")));
        QCOMPARE(Stick({"verify", dir.path()}).exitCode, 0);
    }

    // The user's own copy of the image, to complete with the robot maker's runtime: made
    // once, and from then on what every stick is written from.
    void imageMakesTheUsersCopyOnce() {
        const ProgramRun first =
            Stick({"image", "--model", "ers-210", "--data-dir", PAWPALIO_DATA_DIR});
        QCOMPARE(first.exitCode, 0);
        const QString image = home_->path() + "/data/kennelco-pawpalio/images/ers-210/";
        QCOMPARE(first.outText(), image + "\n");
        QVERIFY(first.errText().startsWith("Made without a runtime yet: "));
        QVERIFY(QFileInfo(image + "README.TXT").isFile());
        Write(image + "OPEN-R/SYSTEM/OBJS/OBJECT.BIN", "the runtime");
        const ProgramRun again =
            Stick({"image", "--model", "ers-210", "--data-dir", PAWPALIO_DATA_DIR});
        QVERIFY(again.errText().startsWith("Already there with a runtime: "));

        QTemporaryDir dir;
        const ProgramRun build = Stick({"build", "--model", "ers-210", "--dest", dir.path(),
                                        "--data-dir", PAWPALIO_DATA_DIR, "--select", "happy.zip"});
        QCOMPARE(build.exitCode, 0);
        QCOMPARE(Read(dir.filePath("OPEN-R/SYSTEM/OBJS/OBJECT.BIN")), QByteArray("the runtime"));
        QVERIFY2(build.errText().contains("The Memory Stick in " + dir.path() + "/ is written"),
                 qPrintable(build.errText()));
        QCOMPARE(Stick({"image", "--model", "ers-111"}).exitCode, 64);
    }

    void buildFailures_data() {
        QTest::addColumn<QStringList>("arguments");  // DEST is a fresh folder's path
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QStringList base{"build", "--dest", "DEST", "--data-dir", PAWPALIO_DATA_DIR};
        QTest::newRow("no model") << base << 64 << "build needs --model and --dest";
        QTest::newRow("unknown model")
            << base + QStringList{"--model", "ers-111"} << 64 << "ers-111: not a model";
        QTest::newRow("unknown package")
            << base + QStringList{"--model", "ers-7", "--select", "happy.zip,nope.zip"} << 4
            << "nope.zip: not a package of emoticon/";
        QTest::newRow("nothing selected") << base + QStringList{"--model", "ers-7", "--select", ""}
                                          << 1 << "No emoticon selected!";
        QTest::newRow("not available for the model")
            << base + QStringList{"--model", "ers-220", "--select", "happy.zip"} << 4
            << "happy.zip: not available for ers-220";
        QTest::newRow("destination is a file")
            << QStringList{"build",   "--dest", "FILE",     "--data-dir", PAWPALIO_DATA_DIR,
                           "--model", "ers-7",  "--select", "happy.zip"}
            << 3 << ": Not a directory";
    }

    void buildFailures() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Write(dir.filePath("file"), "x");
        arguments.replaceInStrings("DEST", dir.filePath("stick"))
            .replaceInStrings("FILE", dir.filePath("file"));
        const ProgramRun run = Stick(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY(!QFileInfo::exists(dir.filePath("stick")));
        QCOMPARE(StoredNumbers(), QStringList(5, "0"));
    }

    // A stick that is full or write-protected: told with the file and the system's reason,
    // and the catalogue keeps its numbers.
    void aStickThatCannotTakeTheFiles_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full") << "size=48k"
                              << "No space left on device";
        QTest::newRow("write-protected") << "ro,size=1m"
                                         << "Read-only file system";
    }

    void aStickThatCannotTakeTheFiles() {
        QFETCH(QString, options);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QCOMPARE(Build(dir.filePath("first")).exitCode, 0);
        const QStringList before = StoredNumbers();
        QCOMPARE(before.size(), 5);
        const auto run =
            OnSmallFileSystem(dir.path(), options,
                              {"build", "--model", "ers-7", "--dest", dir.path(), "--data-dir",
                               PAWPALIO_DATA_DIR, "--select", "happy.zip,wag.zip"});
        if (!run) {
            QSKIP("mounting a small file system needs a mount namespace of its own");
        }
        QCOMPARE(run->exitCode, 3);
        QVERIFY2(run->errText().contains(QRegularExpression("Cannot write the Memory Stick.\n" +
                                                            QRegularExpression::escape(dir.path()) +
                                                            "/[^:]*: " + reason + "\n")),
                 qPrintable(run->errText()));
        QCOMPARE(StoredNumbers(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"first"});
    }

    void verifyTellsEachProblem_data() {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("no NOAUTH.CFG") << "rm OPEN-R/APP/PC/AMS/NOAUTH.CFG"
                                       << QStringList{
                                              "OPEN-R/APP/PC/AMS/NOAUTH.CFG: missing, so "
                                              "the robot asks for an ID and password"};
        QTest::newRow("an owner file") << "owner OPEN-R/APP/DATA/P/OWNER.TXT"
                                       << QStringList{
                                              "OPEN-R/APP/DATA/P/OWNER.TXT: present, so "
                                              "the robot asks for an ID and password"};
        QTest::newRow("the ERS-210's owner file, in another letter case")
            << "owner OPEN-R/system/conf/wlan/owner.txt"
            << QStringList{
                   "OPEN-R/system/conf/wlan/owner.txt: present, so the robot asks for an ID and "
                   "password"};
        // The runtime's own postures and actions must be items of the stick's MWC file.
        QTest::newRow("a configuration naming items the MWC file lacks")
            << "configuration"
            << QStringList{
                   "OPEN-R/APP/PC/AMS/SYSTEM.CFG line 2: P names MWC item 2002, which "
                   "OPEN-R/MW/CONF/ers-7.mwc lacks",
                   "OPEN-R/APP/PC/AMS/ACTION.AMS line 2: STAND names MWC item 2000, which "
                   "OPEN-R/MW/CONF/ers-7.mwc lacks"};
        QTest::newRow("a cut archive")
            << "cut OPEN-R/MW/DATA/P/led.oda"
            << QStringList{"OPEN-R/MW/DATA/P/led.oda: directory ends after 1 of 3 records"};
        QTest::newRow("data missing") << "empty OPEN-R/MW/DATA/P/audio.oda"
                                      << QStringList{"MCID 26000: s_hello is missing in type AUDIO",
                                                     "MCID 26500: s_happy is missing in type AUDIO",
                                                     "MCID 26501: s_wag is missing in type AUDIO"};
        QTest::newRow("a long line")
            << "append // " + QString(125, 'x')
            << QStringList{"OPEN-R/APP/PC/AMS/r-code.r line LAST: 130 bytes, more than 127"};
        QTest::newRow("the marker twice")
            << "append \t// *** DO NOT EDIT *** Actions configured by the messenger are inserted "
               "above this line"
            << QStringList{"OPEN-R/APP/PC/AMS/r-code.r: the marker line 2 times instead of once"};
        QTest::newRow("a case playing another item")
            << "replace PLAY:MWCID:26501 PLAY:MWCID:26500"
            << QStringList{
                   "MCID 26500: the program has no single case for emoticon 0 that plays it",
                   "MCID 26501: the program has no single case for emoticon 1 that plays "
                   "it"};
        QTest::newRow("no MWC file")
            << "rm OPEN-R/MW/CONF/ers-7.mwc" << QStringList{"OPEN-R/MW/CONF/: no model's MWC file"};
    }

    void verifyTellsEachProblem() {
        QFETCH(QString, breakage);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        const QString stick = dir.path() + "/";
        QCOMPARE(Stick({"build", "--model", "ers-7", "--dest", stick, "--data-dir",
                        PAWPALIO_DATA_DIR, "--select", "happy.zip,wag.zip"})
                     .exitCode,
                 0);
        const QString verb = breakage.section(' ', 0, 0);
        const QString file = stick + breakage.section(' ', 1, 1);
        const QString program = stick + "OPEN-R/APP/PC/AMS/r-code.r";
        if (verb == "rm") {
            QVERIFY(QFile::remove(file));
        } else if (verb == "owner") {
            Write(file, "OWNER=aibo\r\nOWNER_PASSWORD=aibo\r\n");
        } else if (verb == "configuration") {
            Write(stick + "OPEN-R/APP/PC/AMS/SYSTEM.CFG",
                  "Q 101 recover pose\r\nP 2002 initial pose\r\n* 1 ignore continuous "
                  "delimiters\r\n");
            Write(stick + "OPEN-R/APP/PC/AMS/ACTION.AMS",
                  "SIT\t100\t0\tsit down\r\nSTAND\t2000\t0\tstand up\r\n"
                  "CLIFF_DETECT_ON\t0xFFF01200\t0\tcliff detection on\r\n");
        } else if (verb == "cut") {
            Write(file, Read(file).left(64 + 144 + 10));
        } else if (verb == "empty") {
            Write(file, Read(file).left(64).replace(8, 4, QByteArray(4, '\0')));
        } else if (verb == "append") {
            Write(program, Read(program) + breakage.section(' ', 1).toUtf8() + "\r\n");
        } else {
            Write(program, Read(program).replace(breakage.section(' ', 1, 1).toUtf8(),
                                                 breakage.section(' ', 2, 2).toUtf8()));
        }
        problems.replaceInStrings("LAST", QString::number(Read(program).count('\n')));
        const ProgramRun run = Stick({"verify", stick});
        QCOMPARE(run.outText().split('\n', Qt::SkipEmptyParts), problems);
        QCOMPARE(run.exitCode, 1);
    }

    void checkPackage_data() {
        QTest::addColumn<QByteArray>("zip");  // empty: the shipped happy.zip
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a shipped sample") << QByteArray() << 0
                                          << QStringList{"package \"happy.zip\" trigger \":-)\"",
                                                         "model ers-210 available message \"\"",
                                                         "  data complete",
                                                         "model ers-220 not available",
                                                         "model ers-31x not available",
                                                         "model ers-7 available message \"\"",
                                                         "  data complete"};
        QTest::newRow("broken for one model, data missing for another")
            << QByteArray::fromStdString(
                   ZipBuilder()
                       .file("trigger.txt", "x")
                       .file("ers-7/mwc.cfg", "#MWC 1.0\n1 1\n1 1\nCMAGENTSOUNDPERFORMER")
                       .file("ers-210/mwc.cfg",
                             "#MWC 1.0\n1 3\n1 3\n"
                             "CMAGENTSOUNDPERFORMER s_x 1 0 0x0 0x0 0\n"
                             "CMAGENTMOTIONPERFORMER a_sit 1 0 0x0 0x0 0\n"
                             "CMAGENTSOUNDGENERATOR a_sit 1 0 0x0 0x0 0\n")
                       .bytes())
            << 1
            << QStringList{"package \"p.zip\" trigger \"x\"",
                           "model ers-210 available message \"\"",
                           "  missing s_x is missing in type AUDIO",
                           "model ers-220 not available",
                           "model ers-31x not available",
                           "model ers-7 available message \"Parse error around line 4: Expected "
                           "identifier, received ''.\"",
                           "  data not checked"};
        // A motion the ERS-7's head cannot make is refused; a note that lights nothing is told.
        MtnMotion nod;
        nod.name = "h_nod";
        nod.joints = {"PRM:/r1/c1-Joint2:11"};
        nod.keyframes = {{0, 0, 0, 0, {Microradians(-10)}}, {10, 0, 0, 0, {Microradians(20)}}};
        const Bytes motion = WriteMtn(nod);
        QTest::newRow("a motion beyond the head's range, a note of no LED")
            << QByteArray::fromStdString(
                   ZipBuilder()
                       .file("trigger.txt", "x")
                       .file("ers-7/mwc.cfg",
                             "#MWC 1.0\n1 2\n1 2\n"
                             "CMAGENTHEADPERFORMER h_nod 1 0 0x0 0x0 0\n"
                             "CMAGENTFACELIGHT f_nod 1 0 0x0 0x0 0\n")
                       .file("ers-7/oda/motion/h_nod.mtn",
                             std::string(motion.begin(), motion.end()))
                       .file("ers-7/oda/led/f_nod.led",
                             std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xf4MTrk\0\0\0\x0c"
                                         "\x00\x90\x30\x7f\x00\x90\x3e\x7f\x00\xff\x2f\x00",
                                         34))
                       .bytes())
            << 1
            << QStringList{"package \"p.zip\" trigger \"x\"",
                           "model ers-210 not available",
                           "model ers-220 not available",
                           "model ers-31x not available",
                           "model ers-7 available message \"\"",
                           "  data complete",
                           "  refused motion h_nod: keyframe 2 moves Head_Tilt to 20.0 degrees, "
                           "outside its range -75.0 to 0.0",
                           "  warning LED pattern f_nod: note 62 lights no LED of the ERS-7"};
        QTest::newRow("no trigger")
            << QByteArray::fromStdString(ZipBuilder().file("ers-7/mwc.cfg", "").bytes()) << 1
            << QStringList{"package \"p.zip\" has no trigger.txt"};
        QTest::newRow("not a zip")
            << QByteArray("text") << 1 << QStringList{"package \"p.zip\" cannot be extracted"};
    }

    void checkPackage() {
        QFETCH(QByteArray, zip);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        QString path = QString(PAWPALIO_DATA_DIR) + "/emoticon/happy.zip";
        if (!zip.isEmpty()) {
            path = dir.filePath("p.zip");
            Write(path, zip);
        }
        const ProgramRun run = Stick({"check-package", path, "--data-dir", PAWPALIO_DATA_DIR});
        QCOMPARE(run.outText().split('\n', Qt::SkipEmptyParts), lines);
        QCOMPARE(run.exitCode, exitCode);
    }

  private:
    std::unique_ptr<TempConfigHome> home_;
};

QTEST_GUILESS_MAIN(InstallCommandsTest)
#include "InstallCommandsTest.moc"
