/*
 * Checks EmoticonStore by building ZIP packages in memory, writing them below a temporary current
 * folder and running the store on the files. Reading is checked twice: against fixed expectations,
 * and by comparing ByReading(), which looks into the ZIP, with ByExtraction(), which unpacks it
 * and inspects the files, both put into the same text form by Summary(). The remaining tests fill
 * the public package list, by hand or by a scan, and then save, load, add, delete or reset.
 * Answers and chosen files must be queued in ScriptedPrompts before the store call that asks for
 * them. init() and cleanup() give each test row new folders and settings, so no state passes from
 * one to the next.
 */
#include <sys/resource.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "emoticons/EmoticonStore.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"
#include "platform/Registry.h"
#include "tests/support/ExtractedZip.h"
#include "tests/support/HostileZips.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/ZipBuilder.h"

// Test data columns hold their values by metatype, so std::string has to be declared as one for
// addColumn and QFETCH to carry it.
Q_DECLARE_METATYPE(std::string)

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A file that cannot be opened gives a marker instead of an empty string, so that a missing file
// is not taken for an empty one in a comparison.
std::string Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// Entries are written in the order given and repeated names are kept, which the rows about
// clashing and duplicate names depend on.
std::string Package(const Entries& entries) {
    ZipBuilder zip;
    for (const auto& [name, data] : entries) {
        zip.file(name, data);
    }
    return zip.bytes();
}

// Relative paths resolve against the folder init() made current. QVERIFY returns from the function
// it stands in, so a failed open marks the test as failed but the caller still runs on.
void Write(const QString& path, const std::string& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The length is passed explicitly because ZIP data contains zero bytes.
    f.write(data.data(), static_cast<qint64>(data.size()));
}

// The package's own trigger is always "from package", unlike the triggers the tests pass in, so a
// result shows which of the two was used. The folder and the other model masks keep their initial
// values.
EmoticonPackage Listed(const std::string& fileName, std::uint32_t selected,
                       const std::string& trigger, std::int32_t mcid) {
    EmoticonPackage p;
    p.fileName = fileName;
    p.selectedModels = selected;
    p.packageTrigger = "from package";
    p.trigger = trigger;
    p.mcid = mcid;
    return p;
}

// The catalogue's three values of a package, as "selected|trigger|mcid".
std::string Values(const EmoticonPackage& p) {
    return std::to_string(p.selectedModels) + "|" + p.trigger + "|" + std::to_string(p.mcid);
}

// Lowers the largest file the process may write for its lifetime; a write beyond it fails
// as on a full disk instead of ending the process.
class FileSizeLimit {
  public:
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error instead, which is what the code under test has to handle.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may
        // raise the soft one again in the destructor.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler does, so there is no moment when the lowered
        // limit meets the default action of the signal.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // The destructor of a copy would lift the limit while the first object still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

// A read package as "result|available|defaults|trigger" (only the result when it failed).
std::string Summary(int result, const EmoticonPackage& p) {
    // A failed read shows its code alone, because the two ways of reading may have filled in
    // different parts of the package before they gave up. A good one with models 9, defaults 8 and
    // trigger "wag" gives "0|9|8|wag".
    return result != 0 ? std::to_string(result)
                       : "0|" + std::to_string(p.availableModels) + "|" +
                             std::to_string(p.defaultModels) + "|" + p.packageTrigger;
}

// What reading the package gives when it is extracted whole and its files looked at.
std::string ByExtraction(const std::string& zip) {
    // Unpacking that fails for whatever reason counts as result 1, the same text Summary() gives
    // for a result of 1.
    const ExtractedZip extracted(zip);
    if (!extracted.ok()) {
        return "1";
    }
    const std::string& temp = extracted.folder();
    EmoticonPackage p;
    // Names are joined without a separator, so the folder from ModelFolder() has to end in one.
    // The joined path is then matched ignoring letter case, as a package may spell its names in
    // any case.
    const auto has = [&](std::uint32_t model, const char* name) {
        return FileExists(ResolveCaseInsensitive(ModelFolder(temp, model) + name));
    };
    for (const EmoticonModel& model : EMOTICON_MODELS) {
        // The two masks are filled independently: a default.txt counts even where the model has no
        // mwc.cfg. With mwc.cfg for ers-210 (1) and ers-7 (8), availableModels becomes 9.
        p.availableModels |= has(model.bit, "mwc.cfg") ? model.bit : 0;
        p.defaultModels |= has(model.bit, "default.txt") ? model.bit : 0;
    }
    std::string text;
    const int read = ReadWholeFile(ResolveCaseInsensitive(temp + "trigger.txt"), text);
    // Without a zero byte find() gives npos and min() keeps the whole text. "wag", a zero byte and
    // "tail" are 8 bytes; find() gives 3 and "wag" is left. The cut comes before the trimming, so
    // that white space just ahead of the zero byte is trimmed too.
    text.resize(std::min(text.size(), text.find('\0')));
    TrimWhiteSpace(text);
    p.packageTrigger = text;
    // Whatever code ReadWholeFile() fails with, the result is 2: the ZIP unpacked, but its trigger
    // could not be read.
    return Summary(read == 0 ? 0 : 2, p);
}

// The list as "fileName:trigger,...".
std::string Lines(const EmoticonStore& store) {
    std::string out;
    for (const EmoticonPackage& p : store.packages) {
        out += p.fileName + ":" + p.trigger + ",";
    }
    return out;
}

// The user's own emoticon folder of the test, ending in "/".
QString UserFolder() {
    return QString::fromStdString(UserEmoticonFolder());
}

std::string ByReading(const std::string& zip) {
    EmoticonPackage p;
    // The reader is given the length of the temporary folder's path although it reads from the
    // ZIP, so that path lengths can be judged as they would be after extraction.
    const int result = ReadPackageFile(zip, p, TempFolderLength());
    return Summary(result, p);
}

}  // namespace

// Every test runs in a data folder of its own with its own settings and temporary folder;
// no test may leave a temporary folder behind.
class EmoticonStoreTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test row. The folders are made first, then the current folder is remembered
    // and changed, so the relative paths in the tests land in data_.
    void init() {
        data_ = std::make_unique<QTemporaryDir>();
        temp_ = std::make_unique<QTemporaryDir>();
        home_ = std::make_unique<TempConfigHome>();
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(data_->path());
        // Temporary folders are meant to land in a folder that belongs to this row alone, so
        // whatever cleanup() finds there was left by the row.
        qputenv("TEMP", temp_->path().toUtf8());
    }

    // Leaves the data folder before it is deleted and looks into temp_ while it still exists. The
    // three objects then go in the reverse of the order in which init() made them.
    void cleanup() {
        QDir::setCurrent(previousFolder_);
        qunsetenv("TEMP");
        QCOMPARE(QDir(temp_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        home_.reset();
        temp_.reset();
        data_.reset();
    }

    // The masks in the rows are sums of model bits: 1 for ers-210, 2 for ers-220, 4 for ers-31x
    // and 8 for ers-7.
    void readsModelsAndTrigger_data() {
        QTest::addColumn<std::string>("zip");
        QTest::addColumn<unsigned>("available");
        QTest::addColumn<unsigned>("defaults");
        QTest::addColumn<std::string>("trigger");
        QTest::newRow("only a trigger")
            << Package({{"trigger.txt", "wag"}}) << 0u << 0u << std::string("wag");
        // 9 is 8 + 1, for the two mwc.cfg files, and 8 is the one default.txt. The sound file adds
        // to neither mask.
        QTest::newRow("two models, one default") << Package({{"trigger.txt", "wag"},
                                                             {"ers-7/mwc.cfg", ""},
                                                             {"ers-210/mwc.cfg", ""},
                                                             {"ers-7/default.txt", ""},
                                                             {"ers-7/oda/audio/a.wav", ""}})
                                                 << 9u << 8u << std::string("wag");
        // All four mwc.cfg files give 1 + 2 + 4 + 8 = 15; the defaults for ers-220 and ers-31x
        // give 2 + 4 = 6.
        QTest::newRow("every model") << Package({{"trigger.txt", "wag"},
                                                 {"ers-210/mwc.cfg", ""},
                                                 {"ers-220/mwc.cfg", ""},
                                                 {"ers-31x/mwc.cfg", ""},
                                                 {"ers-7/mwc.cfg", ""},
                                                 {"ers-220/default.txt", ""},
                                                 {"ers-31x/default.txt", ""}})
                                     << 15u << 6u << std::string("wag");
        // A default model does not have to be an available one: the mask of defaults is 4 while
        // that of available models stays 0.
        QTest::newRow("default without mwc.cfg")
            << Package({{"trigger.txt", "wag"}, {"ers-31x/default.txt", ""}}) << 0u << 4u
            << std::string("wag");
        // A backslash separates folders just as "/" does, so ERS-7\MWC.CFG makes ers-7 available
        // (8) and Ers-220/Default.txt makes ers-220 a default (2).
        QTest::newRow("other letter case and backslashes")
            << Package(
                   {{"Trigger.TXT", "wag"}, {"ERS-7\\MWC.CFG", ""}, {"Ers-220/Default.txt", ""}})
            << 8u << 2u << std::string("wag");
        // An empty trigger is still a trigger. The package reads with result 0, unlike one without
        // trigger.txt, which gives 2.
        QTest::newRow("trigger of only white space")
            << Package({{"trigger.txt", " \r\n\t "}}) << 0u << 0u << std::string();
        // White space is trimmed at both ends only; the line break between the two lines stays as
        // it was.
        QTest::newRow("trigger on several lines")
            << Package({{"trigger.txt", "\r\n  wag\r\nwag again \n"}}) << 0u << 0u
            << std::string("wag\r\nwag again");
        // The length 8 is 3 letters, the zero byte and 4 letters. Without it the string would be
        // built from "wag" alone and the row would test nothing.
        QTest::newRow("trigger ends at a zero byte")
            << Package({{"trigger.txt", std::string("wag\0tail", 8)}}) << 0u << 0u
            << std::string("wag");
    }

    void readsModelsAndTrigger() {
        QFETCH(std::string, zip);
        QFETCH(unsigned, available);
        QFETCH(unsigned, defaults);
        QFETCH(std::string, trigger);
        Write("emoticon/pkg.zip", zip);
        // Compares the two ways of reading first, so that a difference between them shows up apart
        // from a wrong expectation in the row.
        QCOMPARE(ByReading("emoticon/pkg.zip"), ByExtraction("emoticon/pkg.zip"));
        EmoticonStore store;
        QCOMPARE(store.ReadPackage(EMOTICON_FOLDER, "pkg.zip"), 0);
        QCOMPARE(store.packages.size(), std::size_t(1));
        const EmoticonPackage& p = store.packages[0];
        QCOMPARE(p.availableModels, available);
        QCOMPARE(p.defaultModels, defaults);
        // Reading ticks nothing, even where the package names default models; those are applied by
        // a reset. The number starts at 0 and the user's trigger starts as a copy of the
        // package's.
        QCOMPARE(p.selectedModels, 0u);
        QCOMPARE(p.fileName, std::string("pkg.zip"));
        QCOMPARE(p.packageTrigger, trigger);
        QCOMPARE(p.trigger, trigger);
        QCOMPARE(p.mcid, 0);
    }

    // Result 1 means that the ZIP as a whole was refused, result 2 that it could be unpacked but
    // gave no usable trigger.txt.
    void badPackagesAreLeftOut_data() {
        QTest::addColumn<std::string>("zip");
        QTest::addColumn<int>("result");
        QTest::newRow("not a zip") << std::string("plain text") << 1;
        QTest::newRow("no trigger.txt") << Package({{"ers-7/mwc.cfg", ""}}) << 2;
        QTest::newRow("trigger.txt is a folder")
            << ZipBuilder().folder("trigger.txt/").bytes() << 2;
        // One bad entry condemns the whole package, although its trigger.txt could be read.
        QTest::newRow("climbs out") << Package({{"trigger.txt", "x"}, {"../evil", "x"}}) << 1;
        QTest::newRow("symbolic link")
            << ZipBuilder().file("trigger.txt", "x").symlink("ers-7", "/").bytes() << 1;
        QTest::newRow("encrypted")
            << ZipBuilder().encrypt("pw").file("trigger.txt", "x").bytes() << 1;
        // 12,582,912 is 12 * 1,024 * 1,024. The ZIP itself is accepted and only the trigger is too
        // large, hence 2 and not 1.
        QTest::newRow("trigger.txt of 12,582,912 bytes")
            << Package({{"trigger.txt", std::string(12582912, 'w')}}) << 2;
    }

    void badPackagesAreLeftOut() {
        QFETCH(std::string, zip);
        QFETCH(int, result);
        Write("emoticon/bad.zip", zip);
        QCOMPARE(ByReading("emoticon/bad.zip"), ByExtraction("emoticon/bad.zip"));
        EmoticonStore store;
        QCOMPARE(store.ReadPackage(EMOTICON_FOLDER, "bad.zip"), result);
        QVERIFY(store.packages.empty());
        // The data folder and the emoticon folder hold just what the test wrote, so a refused
        // package leaves no unpacked file in either.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"emoticon"});
        QCOMPARE(QDir("emoticon").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"bad.zip"});
    }

    // Reading a package from its ZIP gives what extracting it gives, refusals included, also
    // where names clash in letter case or several entries share a name.
    void readsAsExtractionDoes_data() {
        QTest::addColumn<std::string>("zip");
        // These archives carry no expected result here. What counts is that both ways of reading
        // treat them alike.
        for (const HostileZip& hostile : HostileZips()) {
            QTest::newRow(hostile.name) << hostile.make(QDir::currentPath().toStdString() + "/");
        }
        // None of the three names is the exact spelling, so this row compares which of them is
        // picked when only the letter case differs.
        QTest::newRow("trigger in two letter cases") << Package(
            {{"TRIGGER.TXT", "upper"}, {"Trigger.txt", "mixed"}, {"trigger.TXT", "lower"}});
        QTest::newRow("exact trigger beside another case")
            << Package({{"TRIGGER.TXT", "upper"}, {"trigger.txt", "exact"}});
        QTest::newRow("trigger twice: the last wins")
            << Package({{"trigger.txt", "first"}, {"trigger.txt", "second"}});
        // A folder and a file whose names differ in letter case only: picking the folder would
        // make the trigger unreadable.
        QTest::newRow("trigger folder in another case")
            << ZipBuilder().folder("Trigger.txt/").file("TRIGGER.TXT", "wag").bytes();
        QTest::newRow("a file and a folder of one name in two cases") << Package(
            {{"trigger.txt", "wag"}, {"ers-220/DEFAULT.TXT", ""}, {"ers-220/default.txt/x", ""}});
        // The entry below it turns mwc.cfg into a folder, so the row checks that both ways agree
        // on whether such a name makes the model available.
        QTest::newRow("mwc.cfg as a folder")
            << Package({{"trigger.txt", "wag"}, {"ers-7/mwc.cfg/x", ""}});
        // "ers-7/" is 6 characters, so the entry's path has MAX_PATH_LENGTH - TempFolderLength() -
        // 1 and, with the temporary folder in front, MAX_PATH_LENGTH - 1.
        QTest::newRow("long path beside the limit") << Package(
            {{"trigger.txt", "wag"},
             {"ers-7/" + std::string(MAX_PATH_LENGTH - TempFolderLength() - 7, 'x'), ""}});
        // One character more than the row before, so the full path reaches MAX_PATH_LENGTH itself.
        QTest::newRow("long path over the limit") << Package(
            {{"trigger.txt", "wag"},
             {"ers-7/" + std::string(MAX_PATH_LENGTH - TempFolderLength() - 6, 'x'), ""}});
    }

    void readsAsExtractionDoes() {
        QFETCH(std::string, zip);
        Write("emoticon/p.zip", zip);
        QCOMPARE(ByReading("emoticon/p.zip"), ByExtraction("emoticon/p.zip"));
    }

    // The stick ignores letter case: one model folder spelt in two cases is one folder.
    void aModelFolderInTwoLetterCasesIsOneFolder() {
        // The files for ers-7 are spread over three spellings and those for ers-210 over two.
        // Looking into only one spelling of ers-7 would miss its mwc.cfg or its default.txt.
        Write("emoticon/p.zip", Package({{"trigger.txt", "wag"},
                                         {"ERS-7/readme", ""},
                                         {"Ers-7/mwc.cfg", ""},
                                         {"ers-7/default.txt", ""},
                                         {"ers-210/MWC.CFG", ""},
                                         {"ERS-210/oda/audio/a.wav", ""}}));
        EmoticonStore store;
        QCOMPARE(store.ReadPackage(EMOTICON_FOLDER, "p.zip"), 0);
        QCOMPARE(store.packages[0].availableModels, MODEL_ERS7 | MODEL_ERS210);
        QCOMPARE(store.packages[0].defaultModels, MODEL_ERS7);
    }

    void scanListsReadableZipsInNameOrder() {
        const std::string good = Package({{"trigger.txt", "wag"}});
        Write("emoticon/b.zip", good);
        Write("emoticon/A.ZIP", good);
        Write("emoticon/c.zip", "not a zip");
        // A readable package under another extension is passed over: the name decides, in any
        // letter case, as A.ZIP shows.
        Write("emoticon/d.txt", good);
        // A folder named like a ZIP must neither be listed nor make the scan fail.
        QVERIFY(QDir().mkpath("emoticon/e.zip"));
        EmoticonStore store;
        QCOMPARE(store.ScanFolder(EMOTICON_FOLDER), 0);
        QCOMPARE(store.packages.size(), std::size_t(2));
        QCOMPARE(store.packages[0].fileName, std::string("A.ZIP"));
        QCOMPARE(store.packages[1].fileName, std::string("b.zip"));

        // A folder name has to end in "/". Without it, or when it is empty, the scan gives 1 and
        // leaves the list as it was.
        QCOMPARE(store.ScanFolder("emoticon"), 1);
        QCOMPARE(store.ScanFolder(""), 1);
        QCOMPARE(store.packages.size(), std::size_t(2));
        // A well-formed name of a folder that does not exist is no error: it counts as a folder
        // without packages, and the old list is emptied.
        QCOMPARE(store.ScanFolder("missing/"), 0);
        QVERIFY(store.packages.empty());
    }

    void catalogueHoldsThreeValuesPerPackage() {
        {
            Registry registry;
            // Stored before the save for a package that is not in the list. It is absent from the
            // names read back below, because saving replaces the whole section.
            registry.WriteInt(CATALOGUE_SECTION, "gone.zip", 8);
        }
        EmoticonStore store;
        // The names contain characters with a meaning of their own in a settings file, such as the
        // backslash, "=", ";" and "%", and a letter beyond ASCII. They must come back unchanged.
        store.packages = {Listed("wag.zip", 9, "wag", 26500),
                          Listed("a\\b=c;d.zip", 2, "line 1\r\nline 2", 26501),
                          Listed("100% ü.zip", 0, "", 0)};
        store.SaveCatalogue();

        const Registry registry;
        auto names = registry.ValueNames(CATALOGUE_SECTION);
        // Sorted so that the comparison does not depend on the order in which the settings return
        // their names.
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (std::vector<std::string>{"100% ü.zip", "100% ü.zip.mcid",
                                                  "100% ü.zip.trigger", "a\\b=c;d.zip",
                                                  "a\\b=c;d.zip.mcid", "a\\b=c;d.zip.trigger",
                                                  "wag.zip", "wag.zip.mcid", "wag.zip.trigger"}));
        QCOMPARE(registry.ReadInt(CATALOGUE_SECTION, "wag.zip"), std::optional<std::int32_t>(9));
        QCOMPARE(registry.ReadText(CATALOGUE_SECTION, "wag.zip.trigger"),
                 std::optional<std::string>("wag"));
        QCOMPARE(registry.ReadInt(CATALOGUE_SECTION, "wag.zip.mcid"),
                 std::optional<std::int32_t>(26500));

        EmoticonStore loaded;
        // The entries start with values unlike the stored ones and stand in another order, so a
        // value that was not loaded, or was matched by position instead of by name, shows up.
        loaded.packages = {Listed("100% ü.zip", 5, "own", 7), Listed("a\\b=c;d.zip", 0, "own", 0),
                           Listed("new.zip", 5, "own", 7)};
        loaded.LoadCatalogue();
        // A stored empty trigger keeps the package's; absent values read as 0.
        QCOMPARE(Values(loaded.packages[0]), std::string("0|own|0"));
        QCOMPARE(Values(loaded.packages[1]), std::string("2|line 1\r\nline 2|26501"));
        // new.zip has nothing stored: its ticks and number drop from 5 and 7 to 0, while its
        // trigger stays.
        QCOMPARE(Values(loaded.packages[2]), std::string("0|own|0"));
    }

    void packagesOfTheSameNameShareTheirValues() {
        Write("emoticon/wag.zip", Package({{"trigger.txt", "wag"}, {"ers-7/mwc.cfg", ""}}));
        EmoticonStore store;
        QCOMPARE(store.ReadPackage(EMOTICON_FOLDER, "wag.zip"), 0);
        // Reading the same file again appends a second entry; ReadPackage() does not look for one
        // that is already listed.
        QCOMPARE(store.ReadPackage(EMOTICON_FOLDER, "wag.zip"), 0);
        QCOMPARE(store.packages.size(), std::size_t(2));
        store.packages[0].trigger = "first";
        store.packages[1].trigger = "second";
        store.packages[1].selectedModels = 8;
        // Values are stored under the file name, so the second entry overwrites what the first one
        // wrote. Loading then gives both entries 8 and "second".
        store.SaveCatalogue();
        store.LoadCatalogue();
        QCOMPARE(Values(store.packages[0]), std::string("8|second|0"));
        QCOMPARE(Values(store.packages[1]), std::string("8|second|0"));
    }

    void handEditedSectionGivesDefaults() {
        // Each value is judged on its own. "eight" and 26500.5 are no whole numbers and read as 0.
        // In the QSettings format @ByteArray is not a string, and an unquoted comma makes a list,
        // so neither trigger is taken, while the 4 and the 26501 beside them are.
        Write(home_->settingsFile(),
              "[Emoticon]\n"
              "wag.zip=eight\n"
              "wag.zip.trigger=@ByteArray(bytes)\n"
              "wag.zip.mcid=26500.5\n"
              "bark.zip=4\n"
              "bark.zip.trigger=woof, woof\n"
              "bark.zip.mcid=26501\n");
        EmoticonStore store;
        store.packages = {Listed("wag.zip", 1, "wag", 1), Listed("bark.zip", 1, "bark", 1)};
        store.LoadCatalogue();
        // The trigger the entry already had is kept; it does not fall back to packageTrigger,
        // which Listed() sets to "from package".
        QCOMPARE(Values(store.packages[0]), std::string("0|wag|0"));
        QCOMPARE(Values(store.packages[1]), std::string("4|bark|26501"));
    }

    void removeMovesTheFollowingForward() {
        EmoticonStore store;
        store.packages = {Listed("a.zip", 0, "a", 0), Listed("b.zip", 0, "b", 0),
                          Listed("c.zip", 0, "c", 0)};
        auto names = [&] {
            std::string out;
            for (const auto& p : store.packages) {
                out += p.fileName[0];
            }
            return out;
        };
        // With three entries the last valid index is 2. Index 3 gives 1 and changes nothing.
        QCOMPARE(store.RemovePackageAt(3), 1);
        QCOMPARE(names(), std::string("abc"));
        QCOMPARE(store.RemovePackageAt(2), 0);
        QCOMPARE(names(), std::string("ab"));
        QCOMPARE(store.RemovePackageAt(0), 0);
        QCOMPARE(names(), std::string("b"));
    }

    void resetGivesDefaultsAndPackageTriggers() {
        EmoticonStore store;
        store.packages = {Listed("a.zip", 9, "edited", 26500)};
        store.packages[0].defaultModels = 2;
        store.ResetSelections();
        // The ticks go from 9 to the default mask 2 and the edited trigger gives way to the
        // package's own, but the number 26500 survives the reset.
        QCOMPARE(Values(store.packages[0]), std::string("2|from package|26500"));
    }

    // "listed" and "copied" are separate columns because a ZIP that unpacks but has no trigger is
    // copied and yet not listed.
    void newCopiesTheChosenZipAndAppendsIt_data() {
        QTest::addColumn<std::string>("zip");
        QTest::addColumn<std::string>("message");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("copied");
        const std::string cannotUncompress =
            "Cannot uncompress ZIP file.  It may not be a ZIP file, the file may be corrupt, or "
            "could use an unrecognized compression format.  Please re-create the ZIP file with "
            "different compression options.";
        QTest::newRow("a package")
            << Package({{"trigger.txt", "wag"}}) << std::string() << true << true;
        QTest::newRow("no trigger")
            << Package({{"ers-7/mwc.cfg", ""}})
            << std::string(
                   "Trigger file not found in emoticon ZIP file.  Please verify if this is "
                   "a valid Pawpalio emoticon.")
            << false << true;
        // What could not be read whole is not taken at all.
        QTest::newRow("not a zip") << std::string("plain") << cannotUncompress << false << false;
        // The entry holds 100,000 bytes while its header is made to claim 10. The ZIP opens, but
        // the entry cannot be read as declared, so the file counts as not uncompressible.
        QTest::newRow("an entry larger than its header says")
            << UnderstateSize(Package({{"trigger.txt", "wag"},
                                       {"ers-7/oda/audio/a.wav", std::string(100000, 'a')}}),
                              "ers-7/oda/audio/a.wav", 10)
            << cannotUncompress << false << false;
    }

    void newCopiesTheChosenZipAndAppendsIt() {
        QFETCH(std::string, zip);
        QFETCH(std::string, message);
        QFETCH(bool, listed);
        QFETCH(bool, copied);
        // No emoticon folder of the user's yet: the copy makes it. The shipped folder is
        // never written.
        Write("elsewhere/new.zip", zip);
        // The shipped folder starts empty, so the last check of the test can show that nothing was
        // written into it.
        QVERIFY(QDir().mkpath("emoticon"));
        ScriptedPrompts prompts;
        prompts.files.push_back(QDir::current().filePath("elsewhere/new.zip").toStdString());
        EmoticonStore store;
        // The return value tells whether the file was copied, not whether it was listed: a ZIP
        // without a trigger gives true together with a message.
        QCOMPARE(store.AddPackageFile(), copied);
        QCOMPARE(prompts.fileChoices.size(), std::size_t(1));
        QCOMPARE(prompts.fileChoices[0].title, std::string("Select Emoticon Zip File to Add"));
        QCOMPARE(prompts.fileChoices[0].filterName, std::string("Emoticon Zip Files"));
        QCOMPARE(prompts.fileChoices[0].pattern, std::string("*.zip"));
        QCOMPARE(prompts.texts(),
                 message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
        QCOMPARE(store.packages.size(), std::size_t(listed ? 1 : 0));
        if (listed) {
            QCOMPARE(store.packages[0].folder, UserFolder().toStdString());
        }
        // A copy stays in the folder whether it reads as a package or not, and nothing else
        // is left there.
        QCOMPARE(
            QDir(UserFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            copied ? QStringList{"new.zip"} : QStringList());
        if (copied) {
            QCOMPARE(Read(UserFolder() + "new.zip"), zip);
        }
        QVERIFY(QDir("emoticon").isEmpty());
    }

    void newPutsAFileOfAListedNameInItsLine() {
        const std::string good = Package({{"trigger.txt", "wag"}});
        const std::string better = Package({{"trigger.txt", "wag!"}, {"ers-7/mwc.cfg", ""}});
        Write(UserFolder() + "bark.zip", Package({{"trigger.txt", "bark"}}));
        Write(UserFolder() + "wag.zip", good);
        // A package that came with the program takes a file of the user's just the same.
        Write("emoticon/zoom.zip", Package({{"trigger.txt", "zoom"}}));
        Write("elsewhere/wag.zip", "not a zip");
        Write("better/wag.zip", better);
        Write("better/zoom.zip", Package({{"trigger.txt", "vroom"}}));
        EmoticonStore store;
        // The scan lists by name, so bark.zip, wag.zip and zoom.zip get the indexes 0, 1 and 2
        // that are used from here on.
        store.ScanPackages();
        store.packages[1].selectedModels = MODEL_ERS7;
        store.packages[1].mcid = 26501;
        store.packages[2].trigger = "my own";
        ScriptedPrompts prompts;
        // The files are handed out in this order, one for each AddPackageFile() below. The third
        // is the very file already in the user's folder, so source and target of the copy are the
        // same.
        for (const QString& path :
             {QDir::current().filePath("elsewhere/wag.zip"),
              QDir::current().filePath("better/wag.zip"), UserFolder() + "wag.zip",
              QDir::current().filePath("better/zoom.zip")}) {
            prompts.files.push_back(path.toStdString());
        }

        // A file that is no package never replaces one.
        QVERIFY(!store.AddPackageFile());
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(Read(UserFolder() + "wag.zip"), good);
        // A good one replaces the file in its line: the new contents under the user's ticks and
        // number; the package's own trigger follows the file, one the user typed stays.
        QVERIFY(store.AddPackageFile());
        QCOMPARE(Read(UserFolder() + "wag.zip"), better);
        QVERIFY(store.AddPackageFile());
        QVERIFY(store.AddPackageFile());
        // Still the one message from the first call: replacing a listed file neither asks nor
        // reports anything.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(store.packages.size(), std::size_t(3));
        QCOMPARE(store.packages[1].fileName, std::string("wag.zip"));
        // The ticks (8) and the number (26501) were set before the replacement and stay. The
        // trigger was still the package's own "wag", so it follows the new file to "wag!".
        QCOMPARE(Values(store.packages[1]), std::string("8|wag!|26501"));
        QCOMPARE(store.packages[1].availableModels, MODEL_ERS7);
        QCOMPARE(store.packages[2].packageTrigger, std::string("vroom"));
        // The trigger differed from the package's own "zoom" when the file was replaced, so it
        // stays although packageTrigger is now "vroom".
        QCOMPARE(Values(store.packages[2]), std::string("0|my own|0"));
        QCOMPARE(store.packages[2].folder, UserFolder().toStdString());
        // The entry now points to the user's folder, while the shipped file keeps its old
        // contents.
        QCOMPARE(Read("emoticon/zoom.zip"), Package({{"trigger.txt", "zoom"}}));
    }

    void newTellsWhyAFileCannotBeTaken() {
        QVERIFY(QDir().mkpath("emoticon"));
        // Exactly the limit is already too large; one byte less, as in almost.zip, passes the size
        // check.
        Write("big.zip", std::string(12582912, 'x'));
        Write("almost.zip", std::string(12582911, 'x'));
        ScriptedPrompts prompts;
        // An empty choice stands for a cancelled file dialog: the call gives false and shows no
        // message.
        prompts.files.push_back(std::nullopt);
        const std::string missing = QDir::current().filePath("missing.zip").toStdString();
        for (const std::string& path : {QDir::current().filePath("big.zip").toStdString(), missing,
                                        QDir::current().filePath("almost.zip").toStdString()}) {
            prompts.files.push_back(path);
        }
        EmoticonStore store;
        QVERIFY(!store.AddPackageFile());
        QVERIFY(prompts.shown.empty());
        QVERIFY(!store.AddPackageFile());
        QVERIFY(!store.AddPackageFile());
        // One byte less is read, and then found to be no ZIP.
        QVERIFY(!store.AddPackageFile());
        QCOMPARE(QDir(UserFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        const std::vector<std::string> texts = prompts.texts();
        // Four calls but three messages, in the order of the chosen files, as the cancelled one
        // has none.
        QCOMPARE(texts.size(), std::size_t(3));
        QCOMPARE(texts[0],
                 std::string("big.zip is too large for an emoticon package.  A package must be "
                             "smaller than 12 MB (12,582,912 bytes)."));
        QCOMPARE(texts[1], "Cannot read " + missing + ".");
        QVERIFY(texts[2].starts_with("Cannot uncompress ZIP file."));
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Warning);
    }

    // A copy that cannot be completed leaves the folder as it was, and says why.
    void newLeavesTheFolderAsItWasWhenTheCopyFails_data() {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full") << "file size limit"
                                   << "File too large";
        QTest::newRow("no folder") << "emoticon is a file"
                                   << "Not a directory";
    }
    void newLeavesTheFolderAsItWasWhenTheCopyFails() {
        QFETCH(QString, problem);
        QFETCH(QString, reason);
        const std::string old = Package({{"trigger.txt", "wag"}});
        ZipBuilder bigger;
        // Entries are stored uncompressed, so their sizes add up: eight of 1,000 bytes make the
        // ZIP larger than the limit of 4,096. Compressed, the repeated letters would shrink far
        // below it and the copy would succeed.
        bigger.stored().file("trigger.txt", "wag!");
        // Larger than the limit as a whole, though every file in it stays below it.
        for (int i = 0; i < 8; ++i) {
            bigger.file("ers-7/oda/audio/s" + std::to_string(i) + ".wav", std::string(1000, 'a'));
        }
        Write("elsewhere/wag.zip", bigger.bytes());
        // Without its closing "/" the same path can name a plain file, which then stands where the
        // folder should be.
        const QString folder = UserFolder().chopped(1);
        if (problem == "emoticon is a file") {
            Write(folder, "a file");
        } else {
            Write(folder + "/wag.zip", old);
        }
        EmoticonStore store;
        store.ScanPackages();
        const std::size_t listed = store.packages.size();
        ScriptedPrompts prompts;
        prompts.files.push_back(QDir::current().filePath("elsewhere/wag.zip").toStdString());
        {
            // The limit holds for the one call alone, after the test's own files are written.
            // RLIM_INFINITY stands for no limit in the row where the folder is the problem.
            const FileSizeLimit limit(problem == "file size limit" ? 4096 : RLIM_INFINITY);
            QVERIFY(!store.AddPackageFile());
        }
        QCOMPARE(store.packages.size(), listed);
        // The message names the file that could not be written and ends in the system's own text
        // for the error, which the reason column holds.
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{
                     "Cannot copy wag.zip into your emoticon folder " + UserFolder().toStdString() +
                     ".\r\n" + UserFolder().toStdString() + "wag.zip: " + reason.toStdString()});
        if (problem == "emoticon is a file") {
            QCOMPARE(Read(folder), std::string("a file"));
        } else {
            // The old package is whole and stands alone, hidden files included, so the failed copy
            // neither touched it nor left a part of itself behind.
            QCOMPARE(Read(folder + "/wag.zip"), old);
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"wag.zip"});
        }
    }

    void deleteAsksThenRemovesFileAndEntry() {
        Write(UserFolder() + "a.zip", Package({{"trigger.txt", "a"}}));
        Write(UserFolder() + "b.zip", Package({{"trigger.txt", "b"}}));
        EmoticonStore store;
        store.ScanPackages();
        // Stores the values of both packages, so that the last check can tell whether deleting a
        // package removes them.
        store.SaveCatalogue();
        ScriptedPrompts prompts;
        prompts.answer(Prompts::Answer::No);
        prompts.answer(Prompts::Answer::Yes);
        // With two packages, 2 and -1 lie just outside the list. Both are refused before anything
        // is asked, so they use up none of the queued answers.
        QVERIFY(!store.DeletePackage(2));
        QVERIFY(!store.DeletePackage(-1));
        QVERIFY(prompts.shown.empty());
        // The first answer is No: the file stays, and so does the entry, which is why index 0
        // still means a.zip in the next call.
        QVERIFY(!store.DeletePackage(0));
        QVERIFY(QFileInfo::exists(UserFolder() + "a.zip"));
        QVERIFY(store.DeletePackage(0));
        QCOMPARE(prompts.shown.size(), std::size_t(2));
        QCOMPARE(prompts.shown[1].text,
                 std::string("Do you really want to delete this emoticon from disk?"));
        QCOMPARE(prompts.shown[1].buttons, Prompts::Buttons::YesNo);
        QCOMPARE(prompts.shown[1].icon, Prompts::Icon::Warning);
        QVERIFY(!QFileInfo::exists(UserFolder() + "a.zip"));
        QCOMPARE(store.packages.size(), std::size_t(1));
        QCOMPARE(store.packages[0].fileName, std::string("b.zip"));
        // Its values stay until the next save.
        QVERIFY(Registry().ReadText(CATALOGUE_SECTION, "a.zip.trigger"));
    }

    // Whether its file is still there decides whether a line goes.
    void deleteKeepsTheLineOfAFileThatStays_data() {
        QTest::addColumn<bool>("gone");
        QTest::newRow("deleted behind the list's back") << true;
        QTest::newRow("cannot be deleted") << false;
    }
    void deleteKeepsTheLineOfAFileThatStays() {
        QFETCH(bool, gone);
        // A name so long that its path is beyond what the delete helper takes.
        const std::string name = std::string(251, 'w') + ".zip";
        const QString path = UserFolder() + QString::fromStdString(name);
        Write(path, Package({{"trigger.txt", "w"}}));
        EmoticonStore store;
        store.ScanPackages();
        QCOMPARE(store.packages.size(), std::size_t(1));
        if (gone) {
            // The file goes after the scan, so the list still has a line for it when
            // DeletePackage() runs.
            QVERIFY(QFile::remove(path));
        }
        ScriptedPrompts prompts;
        prompts.answer(Prompts::Answer::Yes);
        // A file that is already gone counts as deleted: the call gives true and the line goes,
        // with the question as the only prompt.
        QCOMPARE(store.DeletePackage(0), gone);
        QCOMPARE(store.packages.size(), std::size_t(gone ? 0 : 1));
        if (gone) {
            QCOMPARE(prompts.shown.size(), std::size_t(1));
        } else {
            // The question comes first, so the message about the failure is the last one shown.
            QCOMPARE(prompts.texts().back(), "Cannot delete the emoticon.\r\n" +
                                                 path.toStdString() + ": File name too long");
            QCOMPARE(prompts.shown.back().icon, Prompts::Icon::Warning);
        }
    }

    // The packages that came with the program and the user's own are listed together, the
    // user's winning a name clash; Delete acts on the user's folder only.
    void shippedAndOwnPackagesAreListedTogether() {
        // c.zip exists in both folders, so one of the two has to win. B.zip has a capital letter
        // to show that the order ignores letter case: by byte values it would come before a.zip.
        Write("emoticon/a.zip", Package({{"trigger.txt", "shipped a"}}));
        Write("emoticon/c.zip", Package({{"trigger.txt", "shipped c"}}));
        Write(UserFolder() + "B.zip", Package({{"trigger.txt", "own b"}}));
        Write(UserFolder() + "c.zip", Package({{"trigger.txt", "own c"}}));
        EmoticonStore store;
        store.ScanPackages();
        QCOMPARE(Lines(store), std::string("a.zip:shipped a,B.zip:own b,c.zip:own c,"));
        QCOMPARE(store.packages[0].folder, std::string(EMOTICON_FOLDER));
        QCOMPARE(store.packages[2].folder, UserFolder().toStdString());

        ScriptedPrompts prompts;
        // The answers are used in order: Ok for the notice about the shipped package, Yes for the
        // question about the user's own c.zip.
        prompts.answer(Prompts::Answer::Ok);
        prompts.answer(Prompts::Answer::Yes);
        // A shipped package stays, and the user is told why.
        QVERIFY(!store.DeletePackage(0));
        QVERIFY(QFileInfo::exists("emoticon/a.zip"));
        QVERIFY(prompts.texts()[0].starts_with("a.zip came with Pawpalio and stays in its folder"));
        // Deleting the user's c.zip brings the shipped one back into its line.
        store.packages[2].selectedModels = MODEL_ERS7;
        QVERIFY(store.DeletePackage(2));
        QVERIFY(!QFileInfo::exists(UserFolder() + "c.zip"));
        QVERIFY(QFileInfo::exists("emoticon/c.zip"));
        QCOMPARE(Lines(store), std::string("a.zip:shipped a,B.zip:own b,c.zip:shipped c,"));
        // The line keeps the user's ticks although a different file now stands behind it; its
        // trigger changed to the shipped one above.
        QCOMPARE(store.packages[2].selectedModels, MODEL_ERS7);
        QCOMPARE(store.packages[2].mcid, 0);
    }

    // An installation into the user's own data folder: both folders are one, listed once.
    void oneFolderForBothIsListedOnce() {
        Write(UserFolder() + "a.zip", Package({{"trigger.txt", "a"}}));
        EmoticonStore store;
        // The argument takes the place of the shipped folder and is here the user's folder itself,
        // so the same a.zip could be found by both searches.
        store.ScanPackages(UserFolder().toStdString());
        QCOMPARE(Lines(store), std::string("a.zip:a,"));
        ScriptedPrompts prompts;
        prompts.answer(Prompts::Answer::Yes);
        // The package counts as the user's own and can be deleted. No shipped package of that name
        // takes its place, since the one file is gone.
        QVERIFY(store.DeletePackage(0));
        QVERIFY(store.packages.empty());
    }

    void resetAsksFirst() {
        Write("emoticon/a.zip", Package({{"trigger.txt", "a"}, {"ers-7/default.txt", ""}}));
        EmoticonStore store;
        // The scan leaves selectedModels at 0, so the ticks checked at the end can only come from
        // the reset.
        QCOMPARE(store.ScanFolder(EMOTICON_FOLDER), 0);
        store.packages[0].trigger = "edited";
        ScriptedPrompts prompts;
        prompts.answer(Prompts::Answer::No);
        prompts.answer(Prompts::Answer::Yes);
        // After a No the edited trigger stays. The second call gets the Yes and brings back both
        // the package's trigger and its default models.
        QVERIFY(!store.Reset());
        QCOMPARE(store.packages[0].trigger, std::string("edited"));
        QVERIFY(store.Reset());
        QCOMPARE(store.packages[0].trigger, std::string("a"));
        QCOMPARE(store.packages[0].selectedModels, MODEL_ERS7);
        QCOMPARE(prompts.texts(),
                 (std::vector<std::string>{
                     "Do you really want to reset selections to default settings?",
                     "Do you really want to reset selections to default settings?"}));
    }

  private:
    // Made by init() and deleted by cleanup() for each test row; the tests can rely on them only
    // between the two.
    std::unique_ptr<QTemporaryDir> data_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<TempConfigHome> home_;
    QString previousFolder_;
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(EmoticonStoreTest)
#include "EmoticonStoreTest.moc"
