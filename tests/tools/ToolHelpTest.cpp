// Every command-line tool answers --help (or -h) with its usage, wherever it stands among the
// arguments, and never takes it for the name of a file or folder to read or write.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/ProgramRun.h"

// Starts the tools in an empty temporary folder and checks the exit code, the text printed and
// what lies in the folder afterwards. Qt calls helpIsNoFileName() once for each row of its _data
// method, which pairs a command line with a piece of the usage expected.
// soundsTakesNoOtherOption() covers the other side: an unknown option has to fail and still create
// nothing. Starting from an empty folder is what makes a file or folder named after an argument
// show up.
class ToolHelpTest : public QObject {
    Q_OBJECT

  private slots:
    void helpIsNoFileName_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");  // what the usage shown holds
        // The tool and the usage are plain C strings here; QTestData's operator<< turns them into
        // QString, the type the columns declare and QFETCH asks for.
        const struct {
            const char* tag;
            const char* tool;
            QStringList arguments;
            const char* usage;
        } rows[] = {
            {"sounds", PAWPALIO_SOUNDS, {"--help"}, "pawpalio-sounds FOLDER"},
            {"sounds, short", PAWPALIO_SOUNDS, {"-h"}, "pawpalio-sounds FOLDER"},
            {"data", PAWPALIO_DATA, {"--help"}, "pawpalio-data package"},
            {"data, as the output",
             PAWPALIO_DATA,
             {"package", ".", "--help"},
             "pawpalio-data package"},
            {"stick", PAWPALIO_STICK, {"--help"}, "pawpalio-stick COMMAND"},
            {"stick, a file to write",
             PAWPALIO_STICK,
             {"pack-oda", "--help"},
             "pawpalio-stick pack-oda OUT"},
            {"stick, a file to pack",
             PAWPALIO_STICK,
             {"pack-oda", "out.oda", "--help"},
             "pawpalio-stick pack-oda OUT"},
            {"stick, a file to copy",
             PAWPALIO_STICK,
             {"copy-mwc", "-h", "out.mwc"},
             "pawpalio-stick copy-mwc IN OUT"},
            {"stick, a trigger",
             PAWPALIO_STICK,
             {"find-trigger", "--help"},
             "pawpalio-stick find-trigger TEXT"},
            {"stick, a whole stick",
             PAWPALIO_STICK,
             {"build", "--dest", ".", "--help"},
             "pawpalio-stick build --model M"},
            {"aibo", PAWPALIO_AIBO, {"sim", "--help"}, "pawpalio-aibo sim"},
            {"settings", PAWPALIO_SETTINGS, {"--help"}, "pawpalio-settings --server"},
            {"settings, a user name",
             PAWPALIO_SETTINGS,
             {"--server", "127.0.0.1:5222", "--user", "--help", "--pin", "AB", "--aibo-address",
              "127.0.0.1", "--aibo-port", "54321"},
             "pawpalio-settings --server"},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.tag) << row.tool << row.arguments << row.usage;
        }
    }
    void helpIsNoFileName() {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        QTemporaryDir folder;
        // Relative arguments such as "out.oda" resolve against the current folder, so this has to
        // come before the tool starts.
        QVERIFY(QDir::setCurrent(folder.path()));
        const ProgramRun run = RunProgram(tool, arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.outText().startsWith("Usage"), qPrintable(run.outText()));
        // The start of the text shows that it is a usage, this piece that it is the one for the
        // command given.
        QVERIFY2(run.outText().contains(usage), qPrintable(run.outText()));
        // Hidden entries are listed too, so a dot file left behind fails the row as well.
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    // An option it does not know is a wrong command line, not the folder to write into.
    void soundsTakesNoOtherOption() {
        QTemporaryDir folder;
        QVERIFY(QDir::setCurrent(folder.path()));
        const ProgramRun run = RunProgram(PAWPALIO_SOUNDS, {"--out"});
        QCOMPARE(run.exitCode, 64);
        QVERIFY(run.errText().contains("pawpalio-sounds FOLDER"));
        // With "./" in front the same word is a path and no option, so the code just has to differ
        // from 0 and need not be 64.
        QVERIFY(RunProgram(PAWPALIO_SOUNDS, {"./--out"}).exitCode != 0);  // there is none
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(ToolHelpTest)
#include "ToolHelpTest.moc"
