/*
 * Runs InstallOnMemoryStick from the choice of a folder to the final message, in temporary folders
 * and with ScriptedPrompts giving the answers. Before each test and data row, init builds a data
 * folder, an empty stick and three packages; cleanup checks for leftovers and takes them down. The
 * tests compare the result, the messages, the files on the stick and the packages' numbers, both
 * in the store and as saved. A finished installation changes the numbers from 0, 26500, 26501 to
 * 26500, 0, 26501; one that is cancelled or fails must leave them alone and save none.
 */
#include <QTest>

#include "emoticons/ProgramGeneration.h"
#include "emoticons/StickCheck.h"
#include "emoticons/StickInstallation.h"
#include "formats/Gzip.h"
#include "formats/OdaListing.h"
#include "platform/FileUtils.h"
#include "platform/Registry.h"
#include "tests/emoticons/StickFixture.h"
#include "tests/support/RuntimeImage.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SystemGzip.h"

using namespace stick_fixture;

// Lets the data tables carry the enum: addColumn and QFETCH need it as a metatype. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(InstallResult)

namespace {

// Compared with the whole question shown, so double spaces and line ends count.
const char* WARNING =
    "The destination directory already contains AIBO software.  Please make sure this is an "
    "ERA-MS008 or ERA-MS016 AIBO Programming Memory Stick.  Press OK to delete the contents and "
    "replace with Pawpalio software.\r\n\r\nDO NOT install this on your AIBO's personality "
    "Memory Stick (ex. AIBO Mind, AIBO Life, Hello AIBO, ...).  If you do, Pawpalio will not "
    "work AND your AIBO will no longer work with this personality!";

// Its files are for the ERS-7 only, whatever model the package is selected for. The item number 1
// in mwc.cfg does not reach the stick: the installation puts the package's own number in its
// place.
Entries Emoticon(const std::string& sound) {
    return {{"trigger.txt", sound},
            {"ers-7/mwc.cfg", Cfg(1, {"CMAGENTSOUNDPERFORMER " + sound})},
            {"ers-7/oda/audio/" + sound + ".wav", sound + " sound"}};
}

// The catalogue's stored numbers, in list order; -1 where none is stored.
std::vector<int> StoredMcids(const EmoticonStore& store) {
    // Opened anew on each call, so it shows what has been saved by now. The key is the file name
    // with ".mcid" added, such as "bark.zip.mcid".
    const Registry registry;
    std::vector<int> out;
    for (const EmoticonPackage& p : store.packages) {
        out.push_back(registry.ReadInt(CATALOGUE_SECTION, p.fileName + ".mcid").value_or(-1));
    }
    return out;
}

// The numbers held in memory, in the same order as StoredMcids, so that the two lists can be
// compared with the same expected values.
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
        // Must come first: it changes the working directory, and AddPackage writes its archives to
        // a relative path.
        data_ = std::make_unique<DataFolder>();
        stick_ = std::make_unique<QTemporaryDir>();
        // Two packages for the ERS-7, one for another model that was installed before.
        AddPackage(store_, "bark.zip", MODEL_ERS7, Emoticon("bark"));
        AddPackage(store_, "old.zip", MODEL_ERS210, Emoticon("old"));
        AddPackage(store_, "wag.zip", MODEL_ERS7, Emoticon("wag"));
        // bark.zip keeps 0, no number yet. Installing for the ERS-7 gives it 26500, the number
        // old.zip holds here, so old.zip has to lose it or two packages would share one.
        store_.packages[1].mcid = 26500;
        store_.packages[2].mcid = 26501;
    }

    void cleanup() {
        // Checked while the data folder still exists, since its destructor deletes the temporary
        // folder too.
        QVERIFY(data_->tempIsEmpty());
        // The store is a plain member and outlives the test; without this the next init would add
        // its packages behind the old ones.
        store_.packages.clear();
        stick_.reset();
        data_.reset();
    }

    void writesACompleteStick() {
        ScriptedPrompts prompts;
        // Answers are queued before the call, because the installation runs to its end without
        // returning to the test.
        prompts.folders.push_back(stick_->path().toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Installed);
        QCOMPARE(prompts.folderChoices.size(), std::size_t(1));
        QCOMPARE(prompts.folderChoices[0].title,
                 std::string("Select location to install Memory stick files"));
        // The chooser never opens in the data folder.
        QVERIFY(QString::fromStdString(prompts.folderChoices[0].startFolder) != data_->path());
        // The depth must be back at 0, so every wait cursor shown was also taken away; the next
        // line makes sure there was one at all.
        QCOMPARE(prompts.waitCursorDepth, 0);
        QVERIFY(prompts.waitCursorShown > 0);
        // A package not written to this stick loses its old number.
        QCOMPARE(Mcids(store_), (std::vector<int>{26500, 0, 26501}));
        QCOMPARE(StoredMcids(store_), (std::vector<int>{26500, 0, 26501}));

        // Only what the robot reads: the image's README.TXT and Pawpalio's base stay behind.
        const QString stick = stick_->path() + "/";
        QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"OPEN-R"});
        // Also proves that the file exists: the fixture's Read returns "<missing>" and not an
        // empty array when it cannot open one.
        QCOMPARE(Read(stick + "OPEN-R/APP/PC/AMS/NOAUTH.CFG"), QByteArray());
        CMwcFile mwc;
        QCOMPARE(mwc.LoadMwcFile((stick + "OPEN-R/MW/CONF/ers-7.mwc").toStdString()), 0);
        // Two base items, 100 and 102, then the greeting 26000 and the emoticons 26500 and 26501,
        // which puts wag at index 4.
        QCOMPARE(mwc.chunks().size(), std::size_t(5));
        QCOMPARE(mwc.chunks()[4].mcid, 26501u);
        OdaListing audio;
        std::string error;
        const QByteArray bytes = Read(stick + "OPEN-R/MW/DATA/P/audio.oda");
        QCOMPARE(ReadOdaListing(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          static_cast<std::size_t>(bytes.size())),
                                audio, error),
                 0);
        // One record each for hello, bark and wag, with the default action's sound first.
        QCOMPARE(audio.records.size(), std::size_t(3));
        QCOMPARE(audio.records[2].name, std::string("wag"));
        // No package here has LED or motion data, yet both archives are written, as listings of 64
        // bytes without a record.
        QCOMPARE(Read(stick + "OPEN-R/MW/DATA/P/led.oda").size(), 64);
        QCOMPARE(Read(stick + "OPEN-R/MW/DATA/P/motion.oda").size(), 64);
        QCOMPARE(Read(stick + "OPEN-R/APP/PC/AMS/r-code.r").toStdString(), store_.stick.program);
        QVERIFY(store_.stick.program.find("PLAY:MWCID:26501\r\n") != std::string::npos);
        // The progress window counts the image's one file for the robot and the five written.
        QCOMPARE(prompts.progressSteps.back(), (std::pair<std::size_t, std::size_t>(5, 6)));

        // The user's own copy of the image was made for it, and the message says what was
        // written where, and what the stick still lacks.
        const QString image = data_->userImage("ers-7") + "/";
        QVERIFY(QFileInfo(image + "OPEN-R/APP/PC/AMS/NOAUTH.CFG").isFile());
        // The copy has a README.TXT exactly when the source image has one. The fixture writes
        // none, so both sides are false here.
        QVERIFY(QFileInfo(image + "README.TXT").exists() ==
                QFileInfo("images/ers-7/README.TXT").exists());
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        const std::string& told = prompts.shown[0].text;
        // Each part is searched for on its own, so neither their order nor the text between them
        // is fixed. The 3 data files are the sounds hello, bark and wag.
        for (const std::string& part :
             {"The Memory Stick in " + stick.toStdString() + " is written: the ERS-7/7B image " +
                  image.toStdString() +
                  " (1 file) and Pawpalio's files OPEN-R/MW/CONF/ers-7.mwc "
                  "(5 items, 2 of them Pawpalio's base), OPEN-R/MW/DATA/P/audio.oda, "
                  "OPEN-R/MW/DATA/P/led.oda, OPEN-R/MW/DATA/P/motion.oda (3 data files in the "
                  "three archives) and OPEN-R/APP/PC/AMS/r-code.r.",
              std::string(NETWORK_WARNING),
              "The image holds no R-CODE runtime, so the robot cannot run this stick yet: add "
              "the ERS-7/7B's own runtime from the robot maker's PC-control software to " +
                  image.toStdString()}) {
            QVERIFY2(told.find(part) != std::string::npos, told.c_str());
        }
    }

    // A stick built on an image that carries the robot maker's runtime keeps all of it: its
    // gzip-compressed MWC file takes Pawpalio's items after its own, under its own name,
    // letter case and compression, and only the owner file stays behind.
    void theRuntimeOfTheImageIsKeptWhole_data() {
        // The model travels as an int and is turned back into the enum in the test, which saves
        // declaring another metatype.
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("noAuth");
        QTest::newRow("ERS-7, as the maker ships it") << int(RuntimeImage::Model::Ers7) << false;
        QTest::newRow("ERS-7 over the skeleton") << int(RuntimeImage::Model::Ers7) << true;
        QTest::newRow("ERS-210") << int(RuntimeImage::Model::Ers210) << false;
    }

    void theRuntimeOfTheImageIsKeptWhole() {
        QFETCH(int, model);
        QFETCH(bool, noAuth);
        RuntimeImage runtime;
        runtime.model = RuntimeImage::Model(model);
        const bool ers7 = runtime.model == RuntimeImage::Model::Ers7;
        const std::uint32_t bit = ers7 ? MODEL_ERS7 : MODEL_ERS210;
        const char* folder = ers7 ? "ers-7" : "ers-210";
        // bark and wag are selected even for the ERS-210, for which they hold no files; old.zip is
        // left out in each row.
        for (EmoticonPackage& p : store_.packages) {
            p.selectedModels = p.fileName == "old.zip" ? 0 : bit;
        }
        // The one package with files for the model under test. It is added last, so it is the
        // third one selected and gets the third number, 26502.
        AddPackage(store_, "two.zip", bit,
                   {{"trigger.txt", "two"},
                    {std::string(folder) + "/mwc.cfg", Cfg(1, {"CMAGENTSOUNDPERFORMER two"})},
                    {std::string(folder) + "/oda/audio/two.wav", "two sound"}});
        // The user completes the copy of the image the program made.
        QString image = data_->userImage(folder);
        // One row has the empty NOAUTH.CFG in place before the runtime's files are added, the
        // state a user has who completes the copy the program made.
        if (noAuth) {
            QVERIFY(QDir().mkpath(image));
            Write(image + "/OPEN-R/APP/PC/AMS/NOAUTH.CFG", "");
        } else {
            QVERIFY(QDir().mkpath(image));
        }
        // Written before the installation, which therefore finds a user's copy and must use it as
        // it stands. The list holds paths relative to the image, so it serves for the stick as
        // well.
        const QStringList files = runtime.Write(image);
        image += "/";

        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, bit), InstallResult::Installed);
        const QString stick = stick_->path() + "/";
        for (const QString& file : files) {
            // The owner file must be missing and the MWC file has grown, so it is checked
            // separately below; all other files must be equal byte for byte.
            if (file == runtime.OwnerPath()) {
                QVERIFY2(!QFileInfo::exists(stick + file), qPrintable(file));
            } else if (file != runtime.MwcPath()) {
                QCOMPARE(Read(stick + file), Read(image + file));
            }
        }
        // Name filters of QDir ignore letter case by default, so this finds ".MWC" too. A second
        // file such as ers-7.mwc beside ERS-7.MWC would make the list longer and fail.
        QCOMPARE(QDir(stick + "OPEN-R/MW/CONF").entryList({"*.mwc"}, QDir::Files),
                 QStringList{QFileInfo(runtime.MwcPath()).fileName()});
        const QByteArray written = Read(stick + runtime.MwcPath());
        // Compression follows the image: gzip for the ERS-7, plain for the ERS-210.
        QCOMPARE(IsGzip(std::span(reinterpret_cast<const std::uint8_t*>(written.data()),
                                  static_cast<std::size_t>(written.size()))),
                 ers7);
        if (ers7) {
            QCOMPARE(GzipName(written), QByteArray("ERS-7.MWC"));
        }
        // Every item of the runtime, as it was, then the greeting and the emoticons.
        const QByteArray plain = ers7 ? Gunzipped(written) : written;
        const QByteArray own = runtime.MwcBytes();
        // The 16 bytes of the header are left out; from there the runtime's items must stand
        // unchanged at the front, with the added ones behind them.
        QCOMPARE(plain.mid(16, own.size() - 16), own.mid(16));
        CMwcFile mwc;
        // Loads the file as it lies on the stick, so LoadMwcFile has to cope with the compressed
        // ERS-7 file as well as the plain one.
        QCOMPARE(mwc.LoadMwcFile((stick + runtime.MwcPath()).toStdString()), 0);
        std::vector<std::uint32_t> mcids;
        for (const MwcChunk& chunk : mwc.chunks()) {
            mcids.push_back(chunk.mcid);
        }
        std::vector<std::uint32_t> expected;
        for (const RuntimeImage::Item& item : runtime.Items()) {
            expected.push_back(item.mcid);
        }
        // The fixture's default actions and first packages are for the ERS-7 only.
        if (ers7) {
            expected.insert(expected.end(), {26000, 26500, 26501});
        }
        // Numbers go by position among the selected packages: bark and wag use up 26500 and 26501
        // on the ERS-210 too, although they add no item there, so two.zip has 26502 on both
        // models.
        expected.push_back(26502);
        QCOMPARE(mcids, expected);
        QCOMPARE(Read(stick + "OPEN-R/APP/PC/AMS/NOAUTH.CFG"), QByteArray());
        // An empty list means the check of the finished stick has nothing to complain about.
        QCOMPARE(CheckStick(stick.toStdString()), std::vector<std::string>());

        // The message says what was written where and why the owner file stayed behind.
        const std::string& told = prompts.shown.back().text;
        for (const std::string& part :
             {"OPEN-R/MW/CONF/" + QFileInfo(runtime.MwcPath()).fileName().toStdString() + " (" +
                  std::to_string(expected.size()) + " items, " +
                  std::to_string(runtime.Items().size()) + " of them the robot's own)",
              "the image's " + runtime.OwnerPath().toStdString() +
                  ", which would ask for them, was left off the stick",
              std::string(NETWORK_WARNING)}) {
            QVERIFY2(told.find(part) != std::string::npos, told.c_str());
        }
        // With a runtime in the image the note about a missing one must not appear.
        QVERIFY2(told.find("no R-CODE runtime") == std::string::npos, told.c_str());
    }

    // An emoticon whose number is an item of the runtime's own MWC file cannot be told apart
    // from it on the robot: the package is refused with its own message.
    void anEmoticonNumberTakenByTheRuntimeIsRefused() {
        // Put into the shipped image, not the user's. The first installation copies it, which is
        // why the message expected below names the path in the user's copy.
        const QString image = "images/ers-7/OPEN-R/MW/CONF/ERS-7.MWC";
        // 26501 is the number wag.zip is about to get; 2001 collides with nothing.
        Write(image, BaseMwc({{2001, "h_sit#sit_null"}, {26501, "h_sit#sit_null"}}));
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Installed);
        const std::string path =
            QDir(data_->userImage("ers-7")).filePath("OPEN-R/MW/CONF/ERS-7.MWC").toStdString();
        // The refusal is the first message. The installation goes on with the packages that remain
        // and still ends as Installed.
        QCOMPARE(prompts.texts()[0],
                 "Emoticon wag.zip cannot be used.  Its item MCID 26501 is an item of the "
                 "robot's own MWC file already (" +
                     path + ").");
        // The refused package ends with 0, while bark.zip keeps 26500.
        QCOMPARE(Mcids(store_), (std::vector<int>{26500, 0, 0}));
    }

    // An empty message stands for no message at all. For "selected" only 0 has an effect; 1 leaves
    // both ERS-7 packages as init selected them.
    void nothingIsTouchedUntilAStickIsWritten_data() {
        QTest::addColumn<int>("selected");  // of the ERS-7 packages
        QTest::addColumn<bool>("chooseFolder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<InstallResult>("result");
        QTest::newRow("nothing selected")
            << 0 << true << "No emoticon selected!  Please select at least one emoticon to install."
            << InstallResult::NotComposed;
        QTest::newRow("no folder chosen") << 1 << false << QString() << InstallResult::Cancelled;
    }

    void nothingIsTouchedUntilAStickIsWritten() {
        QFETCH(int, selected);
        QFETCH(bool, chooseFolder);
        QFETCH(QString, message);
        QFETCH(InstallResult, result);
        // old.zip stays selected, but for the ERS-210, so it does not count as an emoticon for the
        // ERS-7.
        if (selected == 0) {
            store_.packages[0].selectedModels = 0;
            store_.packages[2].selectedModels = 0;
        }
        ScriptedPrompts prompts;
        // With no folder queued the chooser ends without a choice, which the installation reports
        // as Cancelled.
        if (chooseFolder) {
            prompts.folders.push_back(stick_->path().toStdString());
        }
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), result);
        QCOMPARE(prompts.texts(), message.isEmpty()
                                      ? std::vector<std::string>()
                                      : std::vector<std::string>{message.toStdString()});
        QCOMPARE(prompts.waitCursorDepth, 0);
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
        QCOMPARE(StoredMcids(store_), (std::vector<int>{-1, -1, -1}));
        QVERIFY(QDir(stick_->path()).isEmpty());
    }

    // "template" and "empty template" name the same file; the test tells the rows apart by their
    // tag.
    void composeFailuresAreTold_data() {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<std::string>("message");
        QTest::newRow("base image")
            << "images/ers-7"
            << std::string(
                   "(cannot load pristine image)\r\nimages/ers-7/base-7.mwc cannot be read as "
                   "an MWC file.");
        QTest::newRow("template") << "images/onboard.r"
                                  << std::string(
                                         "Unhandled error in ManageEmoticon - error code 457.  "
                                         "Please report this to customer support.");
        QTest::newRow("empty template")
            << "images/onboard.r"
            << std::string(
                   "The template of the robot's program, images/onboard.r, is empty.  Please "
                   "reinstall Pawpalio.");
    }

    void composeFailuresAreTold() {
        QFETCH(QString, remove);
        QFETCH(std::string, message);
        // A row may name a folder or a file, and the two need different calls to remove them.
        QVERIFY(QFileInfo(remove).isDir() ? QDir(remove).removeRecursively()
                                          : QFile::remove(remove));
        // The file was removed just above and is now written again with no content, so a missing
        // and an empty template are told apart by their messages.
        if (QString(QTest::currentDataTag()) == "empty template") {
            Write(remove, "");
        }
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::NotComposed);
        QCOMPARE(prompts.texts(), std::vector<std::string>{message});
        QCOMPARE(prompts.shown[0].caption, std::string());
        // Composing comes before the chooser: when it fails, the user is not asked for a folder.
        QVERIFY(prompts.folderChoices.empty());
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
    }

    void existingSoftware_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        // The names cover the cases the check must recognise: letter case does not matter, and a
        // plain file called OPEN-R counts as software too.
        QTest::newRow("a folder") << "OPEN-R" << true;
        QTest::newRow("a folder in another letter case") << "open-r" << true;
        QTest::newRow("a file") << "OPEN-R" << false;
    }

    // Asked about first; Cancel leaves the stick as it was, OK replaces only "OPEN-R", and a
    // link inside it is removed without touching what it points to.
    void existingSoftware() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        const QString stick = stick_->path() + "/";
        // Lies apart from the stick and is the target of the link. If the deletion followed links,
        // precious.txt would be lost.
        QTemporaryDir outside;
        Write(outside.filePath("precious.txt"), "keep");
        Write(stick + "keep.txt", "mine");
        if (folder) {
            Write(stick + name + "/MW/CONF/old.mwc", "old");
            QVERIFY(QFile::link(outside.path(), stick + name + "/link"));
        } else {
            Write(stick + name, "a file");
        }
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick.toStdString());
        prompts.answer(Prompts::Answer::Cancel);
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Cancelled);
        QCOMPARE(prompts.texts(), std::vector<std::string>{WARNING});
        const Prompts::Message& asked = prompts.shown[0];
        QCOMPARE(asked.buttons, Prompts::Buttons::OkCancel);
        QCOMPARE(asked.icon, Prompts::Icon::Stop);
        // Cancel is the default, so confirming without reading does not delete the contents.
        QCOMPARE(asked.defaultButton, std::optional(Prompts::Answer::Cancel));
        QCOMPARE(prompts.waitCursorDepth, 0);
        // keep.txt and the old OPEN-R entry, whatever its letter case; nothing was added or
        // removed.
        QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));

        // The second run goes on with the same prompts object, so it needs a folder and an answer
        // of its own.
        prompts.folders.push_back(stick.toStdString());
        prompts.answer(Prompts::Answer::Ok);
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Installed);
        // Exactly two names, sorted without regard to case so that keep.txt comes first. In the
        // row with "open-r" this also shows that the old spelling is gone and was not left beside
        // the new folder.
        QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                       QDir::Name | QDir::IgnoreCase),
                 (QStringList{"keep.txt", "OPEN-R"}));
        QVERIFY(!QFileInfo::exists(stick + "OPEN-R/MW/CONF/old.mwc"));
        QVERIFY(QFileInfo::exists(stick + "OPEN-R/MW/CONF/ers-7.mwc"));
        QCOMPARE(Read(outside.filePath("precious.txt")), QByteArray("keep"));
        QCOMPARE(Read(stick + "keep.txt"), QByteArray("mine"));
    }

    // Installing into an image, the data folder or the user's own would delete and overwrite
    // what the stick is made from: every destination at, inside or above them is refused.
    void pawpaliosOwnDataIsNoDestination_data() {
        // DATA and USER are placeholders, because the real paths are temporary and known only once
        // init has run.
        QTest::addColumn<QString>("folder");           // below DATA or USER
        QTest::addColumn<QString>("protectedFolder");  // DATA or USER
        QTest::newRow("the model's image") << "DATA/images/ers-7"
                                           << "DATA";
        QTest::newRow("inside the image") << "DATA/images/ers-7/OPEN-R/MW/"
                                          << "DATA";
        QTest::newRow("another model's image") << "DATA/images/ers-210"
                                               << "DATA";
        QTest::newRow("the images folder") << "DATA/images"
                                           << "DATA";
        QTest::newRow("the data folder") << "DATA"
                                         << "DATA";
        QTest::newRow("above the data folder") << "DATA/.."
                                               << "DATA";
        QTest::newRow("the user's image") << "USER/images/ers-7"
                                          << "USER";
        QTest::newRow("the user's data folder") << "USER"
                                                << "USER";
    }

    void pawpaliosOwnDataIsNoDestination() {
        QFETCH(QString, folder);
        QFETCH(QString, protectedFolder);
        const QString data = QDir::currentPath();
        // Takes two levels off the image's path: absolutePath() drops "ers-7" and section() drops
        // "images", which leaves the user's data folder.
        const QString user =
            QFileInfo(data_->userImage("ers-7")).absolutePath().section('/', 0, -2);
        for (QString* path : {&folder, &protectedFolder}) {
            path->replace("DATA", data).replace("USER", user);
        }
        // The user's copy of the image is there before the destination is chosen.
        Write(folder + "/OPEN-R/MW/CONF/old.mwc", "old");
        // Read before the attempt, so that the comparison at the end shows whether the refused
        // installation changed the base file.
        const QByteArray base = Read("images/ers-7/base-7.mwc");
        ScriptedPrompts prompts;
        prompts.folders.push_back(folder.toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Cancelled);
        // One message only: although the destination holds an OPEN-R folder, the question about
        // deleting it is not asked. The refusal comes first.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        // The destination is named as it was given, with one final "/": it is added where missing
        // and not doubled for the row that ends in one. The row with ".." keeps it in the text.
        QCOMPARE(prompts.shown[0].text,
                 (folder.endsWith('/') ? folder : folder + "/").toStdString() +
                     " is, holds or lies in Pawpalio's own data folder " +
                     protectedFolder.toStdString() +
                     "/, with its stick images and emoticons.  Please choose the folder of your "
                     "Memory Stick.");
        QCOMPARE(Read(folder + "/OPEN-R/MW/CONF/old.mwc"), QByteArray("old"));
        QCOMPARE(Read("images/ers-7/base-7.mwc"), base);
        QVERIFY(QFileInfo("images/ers-7/OPEN-R/APP/PC/AMS/NOAUTH.CFG").isFile());
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
    }

    // A destination that cannot take the stick is told with the file and the system's error;
    // the numbers stay and nothing is saved.
    void aFailedWriteIsToldAndSavesNothing() {
        // A plain file as the destination makes the creation of folders below it fail, whatever
        // rights the user running the test has.
        Write(stick_->filePath("file"), "not a folder");
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->filePath("file").toStdString());
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::NotWritten);
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        const std::string& text = prompts.shown[0].text;
        // Found at position 0, so the message must begin with this; the text after it is left
        // open.
        QVERIFY2(text.find("Cannot write the Memory Stick.\r\n" +
                           stick_->filePath("file").toStdString() + ": Not a directory\r\n") == 0,
                 text.c_str());
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Stop);
        QCOMPARE(prompts.waitCursorDepth, 0);
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
        QCOMPARE(StoredMcids(store_), (std::vector<int>{-1, -1, -1}));
    }

    void cancellingTheCopyKeepsTheNumbers() {
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString());
        // Steps count from 0, so cancelling at 2 leaves three recorded steps: 0, 1 and 2. The
        // audio archive must not have been written by then.
        prompts.cancelProgressAt = 2;
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::NotWritten);
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Installation cancelled.  The Memory Stick is "
                                          "incomplete: install again before you put it into "
                                          "your AIBO."});
        QCOMPARE(prompts.progressSteps.size(), std::size_t(3));
        QVERIFY(!QFileInfo::exists(stick_->filePath("OPEN-R/MW/DATA/P/audio.oda")));
        QCOMPARE(Mcids(store_), (std::vector<int>{0, 26500, 26501}));
        QCOMPARE(StoredMcids(store_), (std::vector<int>{-1, -1, -1}));
    }

    // The writer makes the folders an image lacks; a destination given with its final "/"
    // gets no second one.
    void foldersTheImageLacksAreMade() {
        // base-7.mwc lies beside OPEN-R and survives, so composing still works and only the
        // folders are lacking.
        QVERIFY(QDir("images/ers-7/OPEN-R").removeRecursively());
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick_->path().toStdString() + "/");
        QCOMPARE(InstallOnMemoryStick(store_, MODEL_ERS7), InstallResult::Installed);
        for (const char* file : {"OPEN-R/MW/CONF/ers-7.mwc", "OPEN-R/MW/DATA/P/audio.oda",
                                 "OPEN-R/MW/DATA/P/led.oda", "OPEN-R/MW/DATA/P/motion.oda",
                                 "OPEN-R/APP/PC/AMS/r-code.r", "OPEN-R/APP/PC/AMS/NOAUTH.CFG"}) {
            QVERIFY2(QFileInfo(stick_->filePath(file)).isFile(), file);
        }
        // With no file to copy from the image, the five written files are left, and the last step
        // is 4 of 5. NOAUTH.CFG is on the stick all the same, but is not counted.
        QCOMPARE(prompts.progressSteps.back(), (std::pair<std::size_t, std::size_t>(4, 5)));
    }

  private:
    // Held by pointer so that init can build a new folder for each test and cleanup can destroy it
    // at a chosen moment.
    std::unique_ptr<DataFolder> data_;
    std::unique_ptr<QTemporaryDir> stick_;
    // Installations change the numbers in this object directly, which is why the tests read them
    // from here afterwards.
    EmoticonStore store_;
};

// Runs without a window system, as the scripted prompts stand in for the dialogs.
QTEST_GUILESS_MAIN(StickInstallationTest)
#include "StickInstallationTest.moc"
