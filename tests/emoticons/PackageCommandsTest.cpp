/*
 * Runs the command-line program as a separate process and compares its exit code and exact output.
 * The setup slot, which Qt Test runs first, builds three packages, scans them and saves a
 * catalogue with hand-set ids, models and a trigger. The later slots only read that state, so none
 * depends on another having run.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "emoticons/EmoticonStore.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/ZipBuilder.h"

namespace {

ProgramRun Stick(const QStringList& arguments) {
    return RunProgram(PAWPALIO_STICK_PATH, arguments);
}

}  // namespace

// pawpalio-stick's list and find-trigger, run on a data folder and settings of the test's own.
class PackageCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        const QString emoticons = data_.filePath("emoticon");
        QVERIFY(QDir().mkpath(emoticons));
        QVERIFY(ZipBuilder()
                    .file("trigger.txt", "bark\n")
                    .file("ers-7/mwc.cfg", "")
                    .file("ers-7/default.txt", "")
                    .file("ers-210/mwc.cfg", "")
                    .write((emoticons + "/bark.zip").toStdString()));
        QVERIFY(ZipBuilder()
                    .file("trigger.txt", "wag")
                    .write((emoticons + "/Wag \"tail\".zip").toStdString()));
        // A zip without trigger.txt does not fail the scan below, which still returns 0, but it is
        // left out of the expected list.
        QVERIFY(ZipBuilder()
                    .file("readme.txt", "no trigger")
                    .write((emoticons + "/broken.zip").toStdString()));
        EmoticonStore store;
        QCOMPARE(store.ScanFolder((emoticons + "/").toStdString()), 0);
        // Index 0 is bark.zip and index 1 the Wag package, although 'W' comes before 'b' in byte
        // order.
        store.packages[0].mcid = 26503;
        store.packages[0].selectedModels = MODEL_ERS7;
        store.packages[1].mcid = 26500;
        store.packages[1].trigger = "wag wag";
        store.SaveCatalogue();
    }

    // Model sets print as sums of bits: bark.zip has both robots' folders, 8 + 1 = 9, but
    // default.txt only under ers-7, so its default is 8. The catalogue's "wag wag" takes
    // precedence over the zip's own "wag".
    void listsThePackagesWithTheirCatalogue() {
        const ProgramRun run = Stick({"list", "--data-dir", data_.path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out,
                 QByteArray("package \"bark.zip\" available 9 selected 8 default 8 trigger "
                            "\"bark\" mcid 26503\n"
                            "package \"Wag \\\"tail\\\".zip\" available 0 selected 0 default 0 "
                            "trigger \"wag wag\" mcid 26500\n"));
    }

    void findsTriggersInListOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("second listed") << "wag wag!" << 0 << QByteArray("emoticon 0 position 0\n");
        // The number printed is the mcid less 26500, so 26503 gives 3. "wag wag" stands earlier in
        // the text, at 0, but bark.zip is earlier in the list.
        QTest::newRow("first listed wins")
            << "wag wag, bark" << 0 << QByteArray("emoticon 3 position 9\n");
        // Matching is case-sensitive, and finding nothing is exit code 1.
        QTest::newRow("none") << "Bark" << 1 << QByteArray("none\n");
    }

    void findsTriggersInListOrder() {
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        const ProgramRun run = Stick({"find-trigger", text, "--data-dir", data_.path()});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
    }

    // A malformed command line exits with 64, the conventional usage error; a well-formed one
    // naming a missing folder exits with 1.
    void wrongLines() {
        QCOMPARE(Stick({"list", "--data-dir"}).exitCode, 64);
        QCOMPARE(Stick({"list", "extra"}).exitCode, 64);
        QCOMPARE(Stick({"find-trigger", "--data-dir", data_.path()}).exitCode, 64);
        QCOMPARE(Stick({"list", "--data-dir", data_.filePath("missing")}).exitCode, 1);
    }

  private:
    QTemporaryDir data_;
    TempConfigHome home_;
};

QTEST_GUILESS_MAIN(PackageCommandsTest)
#include "PackageCommandsTest.moc"
