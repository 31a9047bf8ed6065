// scripts/test --help: what the script does and takes, said without installing or building
// anything.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/ProgramRun.h"

// Runs the script once per spelling of the help option, pointing its build directory at an empty
// temporary one, then checks the exit code, the printed text and that directory.
class TestScriptHelpTest : public QObject {
    Q_OBJECT

  private slots:
    void helpIsShownWithoutBuilding_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << QStringLiteral("--help");
        QTest::newRow("-h") << QStringLiteral("-h");
    }

    void helpIsShownWithoutBuilding() {
        QFETCH(QString, option);
        QTemporaryDir build;
        // Starts from the caller's environment, so the script keeps PATH and the like; only the
        // build directory differs.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PAWPALIO_BUILD_DIR", build.path());
        const ProgramRun run = RunProgram(SCRIPTS_TEST, {option}, env, 10000);
        QCOMPARE(run.exitCode, 0);
        for (const char* said :
             {"--sanitize", "--tsan", "build-sanitize/", "build-tsan/", "ctest", "PAWPALIO_JOBS"}) {
            // On failure the message is the missing word itself.
            QVERIFY2(run.outText().contains(QLatin1String(said)), said);
        }
        QVERIFY(QDir(build.path()).isEmpty());
    }
};

// Needs no display: this main creates a QCoreApplication.
QTEST_GUILESS_MAIN(TestScriptHelpTest)
#include "TestScriptHelpTest.moc"
