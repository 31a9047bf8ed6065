/*
 * Runs a whole Memory Stick installation against temporary folders and checks the result, the
 * prompts shown, the files written and the package numbers. init gives each test a fresh data
 * folder, an empty destination and three packages; a test queues its answers in a ScriptedPrompts
 * before it calls InstallOnMemoryStick, because the call asks for them while it runs. Numbers live
 * in two places, read back by Mcids from memory and by StoredMcids from the registry, and an
 * installation that fails or is cancelled must leave them as they were. Paths such as
 * "images/ers-7" are relative to the working directory.
 */
#include <QTest>

#include "emoticons/ProgramGeneration.h"
#include "emoticons/StickInstallation.h"
#include "formats/OdaListing.h"
#include "platform/FileUtils.h"
#include "platform/Registry.h"
#include "tests/emoticons/StickFixture.h"
#include "tests/support/ScriptedPrompts.h"

using namespace stick_fixture;

// QTest::addColumn and QFETCH carry table values in a QVariant, which needs the enum declared as a
// metatype at global scope.
Q_DECLARE_METATYPE(InstallResult)

namespace {

// Compared whole with the prompt's text, so a changed blank or line end is enough to fail
// existingSoftware.
const char* WARNING =
    "The destination directory already contains AIBO software.  Please make sure this is an "
    "ERA-MS008 or ERA-MS016 AIBO Programming Memory Stick.  Press OK to delete the contents and "
    "replace with Pawpalio software.\r\n\r\nDO NOT install this on your AIBO's personality "
    "Memory Stick (ex. AIBO Mind, AIBO Life, Hello AIBO, ...).  If you do, Pawpalio will not "
    "work AND your AIBO will no longer work with this personality!";

// For "bark" this gives a trigger file, a configuration with one sound action and the file
// ers-7/oda/audio/bark.wav. The ers-7 paths are fixed, so even "old" carries files for that model,
// and only the model passed to AddPackage keeps it off the stick.
Entries Emoticon(const std::string& sound) {
    return {{"trigger.txt", sound},
            {"ers-7/mwc.cfg", Cfg(1, {"CMAGENTSOUNDPERFORMER " + sound})},
            {"ers-7/oda/audio/" + sound + ".wav", sound + " sound"}};
}

// The catalogue's stored numbers, in list order; -1 where none is stored.
std::vector<int> StoredMcids(const EmoticonStore& store) {
    const CRegistry registry;
    std::vector<int> out;
    for (const EmoticonPackage& p : store.packages) {
        // The fallback is -1 because 0 is a value the installation does store, for a package that
        // lost its number.
        out.push_back(registry.ReadInt(CATALOGUE_SECTION, p.fileName + ".mcid").value_or(-1));
    }
    return out;
}

// The numbers in the caller's own store, in list order, to be compared with what StoredMcids finds
// saved.
std::vector<int> Mcids(const EmoticonStore& store) {
    std::vector<int> out;
    for (const EmoticonPackage& p : store.packages) {
        out.push_back(p.mcid);
    }
    return out;
}

}  // namespace

// The installation sequence with every answer scripted, onto folders of the test's own.
class StickInstallationTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Qt Test uses one object for all test functions, so the folders are made anew here before
        // each function and each data row.
        data_ = std::make_unique<DataFolder>();
        stick_ = std::make_unique<QTemporaryDir>();
        // Two packages for the ERS-7, one for another model that was installed before.
        AddPackage(store_, "bark.zip", MODEL_ERS7, Emoticon("bark"));
        // Stands between the two ERS-7 packages, so a numbering that went by list position instead
        // of by written package would show.
        AddPackage(store_, "old.zip", MODEL_ERS210, Emoticon("old"));
        AddPackage(store_, "wag.zip", MODEL_ERS7, Emoticon("wag"));
        // Set in memory only and not in the registry, so a test can tell an untouched catalogue
        // (-1) from one that was saved.
        store_.packages[1].mcid = 26500;
        store_.packages[2].mcid = 26501;
    }

    void cleanup() {
        // Has to come before data_ is released, since it asks that folder whether temporary files
        // were left behind.
        QVERIFY(data_->tempIsEmpty());
        // store_ outlives the test, and init appends to it; without this the fixed indices 0, 1
        // and 2 would point at packages of an earlier test.
        store_.packages.clear();
        stick_.reset();
        data_.reset();
    }

    // The plain successful run: one folder answer, no message, and every kind of output read back
    // from the stick.
    void writesACompleteStick() {
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Installed);
        QVERIFY(prompts.shown.empty());
        QCOMPARE(prompts.folderChoices.size(), std::size_t(1));
        QCOMPARE(prompts.folderChoices[0].title,
                 std::string("Select location to install Memory stick files"));
        QCOMPARE(QString::fromStdString(prompts.folderChoices[0].startFolder), data_->path());
        // Depth 0 means that each wait cursor put up was taken down again; the next check proves
        // that there was one at all.
        QCOMPARE(prompts.waitCursorDepth, 0);
        QVERIFY(prompts.waitCursorShown > 0);
        // A package not written to this stick loses its old number.
        QCOMPARE(Mcids(store_), (std::vector<int>{26500, 0, 26501}));
        // Numbers run from 26500 over the written packages in list order: bark goes from 0 to
        // 26500, which old held until now, and wag keeps 26501. For old a 0 is saved, not just
        // left out, or -1 would appear here.
        QCOMPARE(StoredMcids(store_), (std::vector<int>{26500, 0, 26501}));

        const QString stick = stick_->path() + "/";
        QCOMPARE(Read(stick + "OPEN-R/APP/PC/AMS/NOAUTH.CFG"), QByteArray());
        CMwcFile mwc;
        QCOMPARE(mwc.LoadMwcFile((stick + "OPEN-R/MW/CONF/ers-7.mwc").toStdString()), 0);
        QCOMPARE(mwc.chunks().size(), std::size_t(5));
        // Index 4 is the last of the five chunks, so wag, the last package written, also closes
        // the chunk list.
        QCOMPARE(mwc.chunks()[4].mcid, 26501u);
        OdaListing audio;
        std::string error;
        // The span passed below only points into this array, so the bytes need a variable that
        // outlives the call.
        const QByteArray bytes = Read(stick + "OPEN-R/MW/DATA/P/audio.oda");
        QCOMPARE(ReadOdaListing(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          static_cast<std::size_t>(bytes.size())),
                                audio, error),
                 0);
        QCOMPARE(audio.records.size(), std::size_t(3));
        QCOMPARE(audio.records[2].name, std::string("wag"));
        // The packages carry sounds only, yet the led and motion listings must exist too, at 64
        // bytes each.
        QCOMPARE(Read(stick + "OPEN-R/MW/DATA/P/led.oda").size(), 64);
        QCOMPARE(Read(stick + "OPEN-R/MW/DATA/P/motion.oda").size(), 64);
        QCOMPARE(Read(stick + "OPEN-R/APP/PC/AMS/r-code.r").toStdString(), store_.stick.program);
        // The program has to play the number given in this run, the same one that chunk 4 of the
        // .mwc file carries.
        QVERIFY(store_.stick.program.find("PLAY:MWCID:26501\r\n") != std::string::npos);
        // The progress window counts the image's two files and the five written ones.
        QCOMPARE(prompts.progressSteps.back(), (std::pair<std::size_t, std::size_t>(6, 7)));
    }

    void nothingIsTouchedUntilAStickIsWritten_data() {
        // Works as a switch: 0 deselects both ERS-7 packages, while 1 leaves both selected as init
        // made them.
        QTest::addColumn<int>("selected");  // of the ERS-7 packages
        QTest::addColumn<bool>("chooseFolder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<InstallResult>("result");
        // A folder is on offer here, so the missing selection alone must end the installation.
        QTest::newRow("nothing selected")
            << 0 << true << "No emoticon selected!  Please select at least one emoticon to install."
            << InstallResult::NotComposed;
        // No folder is queued, which stands for a folder dialog that was closed without a choice;
        // that is no error and shows no message.
        QTest::newRow("no folder chosen") << 1 << false << QString() << InstallResult::Cancelled;
    }

    void nothingIsTouchedUntilAStickIsWritten() {
        QFETCH(int, selected);
        QFETCH(bool, chooseFolder);
        QFETCH(QString, message);
        QFETCH(InstallResult, result);
        if (selected == 0) {
            // Index 1 stays as it is: it belongs to the ERS-210 and does not count as a selection
            // for the ERS-7.
            store_.packages[0].selectedModels = 0;
            store_.packages[2].selectedModels = 0;
        }
        ScriptedPrompts prompts;
        if (chooseFolder) {
            prompts.folders.push_back(stick_->path().toStdString());
        }
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), result);
        QCOMPARE(prompts.texts(), message.isEmpty()
                                      ? std::vector<std::string>()
                                      : std::vector<std::string>{message.toStdString()});
        QCOMPARE(prompts.waitCursorDepth, 0);
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
        // All three are -1, so not even the numbers already in memory were written to the
        // registry.
        QCOMPARE(StoredMcids(store_), (std::vector<int>{-1, -1, -1}));
        QVERIFY(QDir(stick_->path()).isEmpty());
    }

    void composeFailuresAreTold_data() {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<std::string>("message");
        QTest::newRow("base image")
            << "images/ers-7" << std::string("(cannot load pristine image)");
        QTest::newRow("template") << "images/onboard.r"
                                  << std::string(
                                         "Unhandled error in ManageEmoticon - error code 457.  "
                                         "Please report this to customer support.");
    }

    // Takes away one input of the composing step and expects its message. Composing comes before
    // the folder question, so no folder may have been asked for.
    void composeFailuresAreTold() {
        QFETCH(QString, remove);
        QFETCH(std::string, message);
        // A row names either a folder or a file, and each needs its own removal call. The result
        // is checked because a wrong path would leave the input in place and test nothing.
        QVERIFY(QFileInfo(remove).isDir() ? QDir(remove).removeRecursively()
                                          : QFile::remove(remove));
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::NotComposed);
        QCOMPARE(prompts.texts(), std::vector<std::string>{message});
        QCOMPARE(prompts.shown[0].caption, std::string());
        QVERIFY(prompts.folderChoices.empty());
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
    }

    void existingSoftware_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder") << "OPEN-R" << true;
        // On a file system that tells letter cases apart this is another name than "OPEN-R", so a
        // plain lookup of the exact name would miss it.
        QTest::newRow("a folder in another letter case") << "open-r" << true;
        QTest::newRow("a file") << "OPEN-R" << false;
    }

    // Asked about first; Cancel leaves the stick as it was, OK replaces only "OPEN-R", and a
    // link inside it is removed without touching what it points to.
    void existingSoftware() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        const QString stick = stick_->path() + "/";
        QTemporaryDir outside;
        Write(outside.filePath("precious.txt"), "keep");
        Write(stick + "keep.txt", "mine");
        if (folder) {
            Write(stick + name + "/MW/CONF/old.mwc", "old");
            // Removal that followed this link would empty the outside folder; the check of
            // precious.txt below would catch it.
            QVERIFY(QFile::link(outside.path(), stick + name + "/link"));
        } else {
            Write(stick + name, "a file");
        }
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick.toStdString());
        prompts.answer(CPrompts::Answer::Cancel);
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Cancelled);
        QCOMPARE(prompts.texts(), std::vector<std::string>{WARNING});
        const CPrompts::Message& asked = prompts.shown[0];
        QCOMPARE(asked.buttons, CPrompts::Buttons::OkCancel);
        QCOMPARE(asked.icon, CPrompts::Icon::Stop);
        QCOMPARE(asked.defaultButton, std::optional(CPrompts::Answer::Cancel));
        QCOMPARE(prompts.waitCursorDepth, 0);
        // The two entries are keep.txt and the old software, still under the name the row gave it.
        QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));

        // The same prompts object goes on, so the second run needs a folder and an answer of its
        // own.
        prompts.folders.push_back(stick.toStdString());
        prompts.answer(CPrompts::Answer::Ok);
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Installed);
        // IgnoreCase puts OPEN-R last; by character code the capital would sort before base-7.mwc.
        // The list also shows that an "open-r" did not survive beside the new folder.
        QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                       QDir::Name | QDir::IgnoreCase),
                 (QStringList{"base-7.mwc", "keep.txt", "OPEN-R"}));
        QVERIFY(!QFileInfo::exists(stick + "OPEN-R/MW/CONF/old.mwc"));
        QVERIFY(QFileInfo::exists(stick + "OPEN-R/MW/CONF/ers-7.mwc"));
        QCOMPARE(Read(outside.filePath("precious.txt")), QByteArray("keep"));
        QCOMPARE(Read(stick + "keep.txt"), QByteArray("mine"));
    }

    // Installing into the image itself would delete and truncate what it copies.
    void theImageIsNoDestination() {
        const QByteArray base = Read("images/ers-7/base-7.mwc");
        // Both the image's top folder and one deep inside it must be refused.
        for (const QString& folder :
             {QString("images/ers-7"), QString("images/ers-7/OPEN-R/MW/")}) {
            ScriptedPrompts prompts;
            prompts.folders.push_back(QDir(folder).absolutePath().toStdString());
            QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Cancelled);
            QCOMPARE(prompts.shown.size(), std::size_t(1));
            // Only the fixed end of the sentence is compared.
            QVERIFY(prompts.shown[0].text.find(" holds Pawpalio's own Memory Stick image.") !=
                    std::string::npos);
        }
        QCOMPARE(Read("images/ers-7/base-7.mwc"), base);
        QVERIFY(QFileInfo("images/ers-7/OPEN-R/APP/PC/AMS/NOAUTH.CFG").isFile());
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
    }

    // A destination that cannot take the stick is told with the file and the system's error;
    // the numbers stay and nothing is saved.
    void aFailedWriteIsToldAndSavesNothing() {
        // The destination is a plain file, so making a folder below it fails with the system's
        // "Not a directory".
        Write(stick_->filePath("file"), "not a folder");
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->filePath("file").toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::NotWritten);
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        const std::string& text = prompts.shown[0].text;
        // A position of 0 means the text starts with this; more may follow the line end.
        QVERIFY2(text.find("Cannot write the Memory Stick.\r\n" +
                           stick_->filePath("file").toStdString() + ": Not a directory\r\n") == 0,
                 text.c_str());
        QCOMPARE(prompts.shown[0].icon, CPrompts::Icon::Stop);
        QCOMPARE(prompts.waitCursorDepth, 0);
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
        QCOMPARE(StoredMcids(store_), (std::vector<int>{-1, -1, -1}));
    }

    // Stops in the middle of the copy. The stick stays half written and the user is told so, while
    // the numbers in memory and registry remain the old ones.
    void cancellingTheCopyKeepsTheNumbers() {
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString());
        prompts.cancelProgressAt = 2;
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::NotWritten);
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Installation cancelled.  The Memory Stick is "
                                          "incomplete: install again before you put it into "
                                          "your AIBO."});
        // Steps 0, 1 and 2 were reported, and nothing after the one that was cancelled.
        QCOMPARE(prompts.progressSteps.size(), std::size_t(3));
        QVERIFY(!QFileInfo::exists(stick_->filePath("OPEN-R/MW/DATA/P/audio.oda")));
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
        QCOMPARE(StoredMcids(store_), (std::vector<int>{-1, -1, -1}));
    }

    // The writer makes the folders an image lacks; a destination given with its final "/"
    // gets no second one.
    void foldersTheImageLacksAreMade() {
        // This also takes NOAUTH.CFG out of the image and leaves base-7.mwc as its only file.
        QVERIFY(QDir("images/ers-7/OPEN-R").removeRecursively());
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString() + "/");
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Installed);
        for (const char* file :
             {"OPEN-R/MW/CONF/ers-7.mwc", "OPEN-R/MW/DATA/P/audio.oda", "OPEN-R/MW/DATA/P/led.oda",
              "OPEN-R/MW/DATA/P/motion.oda", "OPEN-R/APP/PC/AMS/r-code.r"}) {
            QVERIFY2(QFileInfo(stick_->filePath(file)).isFile(), file);
        }
        // One image file and five written ones make 6 steps, the last of them number 5.
        QCOMPARE(prompts.progressSteps.back(), (std::pair<std::size_t, std::size_t>(5, 6)));
    }

  private:
    std::unique_ptr<DataFolder> data_;
    std::unique_ptr<QTemporaryDir> stick_;
    // Shared by all tests; cleanup empties the package list.
    EmoticonStore store_;
};

// Runs on QCoreApplication without a display, as the prompts are scripted. The .moc include must
// follow because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(StickInstallationTest)
#include "StickInstallationTest.moc"
