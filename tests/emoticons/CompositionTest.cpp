#include <QTest>

#include "emoticons/DataCheck.h"
#include "emoticons/ProgramGeneration.h"
#include "emoticons/StickImage.h"
#include "formats/MwcConfig.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "tests/emoticons/StickFixture.h"
#include "tests/support/ExtractedZip.h"
#include "tests/support/HostileZips.h"
#include "tests/support/ScriptedPrompts.h"

using namespace stick_fixture;

Q_DECLARE_METATYPE(std::string)

namespace {

std::vector<std::uint32_t> Mcids(const CMwcFile& mwc) {
    std::vector<std::uint32_t> out;
    for (const MwcChunk& chunk : mwc.chunks()) {
        out.push_back(chunk.mcid);
    }
    return out;
}

std::vector<std::string> Names(const COdaArchive& archive) {
    std::vector<std::string> out;
    for (const OdaEntry& entry : archive.entries()) {
        out.push_back(entry.name);
    }
    return out;
}

const std::string WAG = Cfg(1, {"CMAGENTTAILPERFORMER wag", "CMAGENTSOUNDPERFORMER yip"});

Entries Wag(const std::string& sound = "yip sound") {
    return {{"trigger.txt", "wag"},
            {"ers-7/mwc.cfg", WAG},
            {"ers-7/oda/motion/wag.mtn", "OMTN wag"},
            {"ers-7/oda/audio/yip.wav", sound}};
}

// A data archive's entries as "name:data,...".
std::string Contents(const COdaArchive& archive) {
    std::string out;
    for (const OdaEntry& entry : archive.entries()) {
        out += entry.name + ":" + std::string(entry.data.begin(), entry.data.end()) + ",";
    }
    return out;
}

// What composing the package for the ERS-7 gives when it is extracted whole and its files
// read from the folder: "result|detail", then the numbers of its emoticons and the contents
// of the three data archives when it is added.
std::string ByExtraction(const std::string& zip) {
    const ExtractedZip extracted(zip);
    if (!extracted.ok()) {
        return "1|";
    }
    const std::string modelFolder = ModelFolder(extracted.folder(), MODEL_ERS7);
    CMwcConfig config;
    std::string detail;
    const int parsed = config.ParseMwcFile(ResolveCaseInsensitive(modelFolder + "mwc.cfg"), detail);
    std::string added;
    int result = parsed == 1 ? 2 : 0;
    if (parsed == 0 || parsed == 2) {
        for (const MwcEntry& entry : config.entries()) {
            added += std::to_string(entry.mcid) + ",";
        }
        for (const char* folder : {"oda/audio/", "oda/motion/", "oda/led/"}) {
            COdaArchive archive;
            const std::string path = ResolveCaseInsensitive(modelFolder + folder);
            for (const std::string& name : ListFolder(path, "*.???")) {
                const int one = archive.AddOdaFile(path + name);
                result = one != 0 && one != 2 ? 3 : result;
            }
            added += "|" + Contents(archive);
        }
    }
    return std::to_string(result) + "|" + detail + (result == 0 ? "|" + added : "");
}

std::string ByReading(const std::string& zip) {
    EmoticonStore store;
    if (store.LoadBaseImage(MODEL_ERS7, IMAGES_FOLDER) != 0) {
        return "no base image";
    }
    std::string detail;
    const int result = store.ComposePackage(MODEL_ERS7, "", zip, detail, 0);
    std::string added;
    if (result == 0 && detail != MWC_NO_EMOTICON) {
        for (std::size_t i = 2; i < store.stick.mwc.chunks().size(); ++i) {
            added += std::to_string(store.stick.mwc.chunks()[i].mcid) + ",";
        }
        // The default image brings no data files of its own.
        for (const COdaArchive* archive :
             {&store.stick.audio, &store.stick.motion, &store.stick.led}) {
            added += "|" + Contents(*archive);
        }
    }
    return std::to_string(result) + "|" + detail + (result == 0 ? "|" + added : "");
}

}  // namespace

// Composition and program generation on a data folder built by each test.
class CompositionTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { data_ = std::make_unique<DataFolder>(); }

    void cleanup() {
        QVERIFY(data_->tempIsEmpty());
        data_.reset();
    }

    // The second of three fails: it still uses up number 1, leaves nothing in the stick's
    // files, and every selected package has its case.
    void aFailedPackageUsesUpItsNumber() {
        EmoticonStore store;
        AddPackage(store, "a.zip", MODEL_ERS7, Wag());
        AddPackage(store, "b.zip", MODEL_ERS7 | MODEL_ERS210,
                   {{"trigger.txt", "b"}, {"ers-7/mwc.cfg", "#MWC 1.0\n1 1\n7 1\nCMAGENT"}});
        AddPackage(store, "skipped.zip", MODEL_ERS210, Wag());
        AddPackage(
            store, "c.zip", MODEL_ERS7,
            {{"trigger.txt", "c"}, {"ers-7/mwc.cfg", Cfg(5, {"CMAGENTMOTIONPERFORMER wag"})}});
        store.packages[2].mcid = 26777;
        ScriptedPrompts prompts;
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 0);
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{
                     "Emoticon b.zip cannot be used.  Please verify the contents of MWC.CFG "
                     "file.\r\nParse error around line 4: Expected identifier, received ''."});
        QCOMPARE(store.stick.mcids, (std::vector<std::int32_t>{26500, 0, 0, 26502}));
        // Nothing changes in the packages before a stick is written.
        QCOMPARE(store.packages[0].mcid, 0);
        QCOMPARE(store.packages[2].mcid, 26777);
        QCOMPARE(Mcids(store.stick.mwc),
                 (std::vector<std::uint32_t>{100, 102, 26000, 26500, 26502}));
        QCOMPARE(Names(store.stick.audio), (std::vector<std::string>{"hello", "yip"}));
        QCOMPARE(Names(store.stick.motion), std::vector<std::string>{"wag"});
        for (int k : {0, 1, 2}) {
            const std::string n = std::to_string(k);
            QVERIFY(store.stick.program.find("\r\n:__cmrcode___actioncase" + n +
                                             "\r\nPLAY:MWCID:2650" + n + "\r\n") !=
                    std::string::npos);
        }
        QCOMPARE(store.stick.program.find("actioncase3"), std::string::npos);
    }

    void actionsBecomeRecords() {
        EmoticonStore store;
        const std::string longName(300, 'n');
        AddPackage(store, "a.zip", MODEL_ERS7,
                   {{"trigger.txt", "a"},
                    {"ers-7/mwc.cfg",
                     "#MWC 1.0\n2 3\n"
                     "9 2\n"
                     "cmAgentSoundPerformer " +
                         longName +
                         " 4294967 70000 0x1f 0xffffffff 65537\n"
                         "CMAGENTNOSUCHAGENT base 1 2 0x0 0x0 3\n"
                         "8 1\n"
                         "CMAGENTFACELIGHT a_sit 1 2 0x0 0x0 3\n"}});
        QCOMPARE(store.LoadBaseImage(MODEL_ERS7, IMAGES_FOLDER), 0);
        std::string detail;
        QCOMPARE(store.ComposePackage(MODEL_ERS7, EMOTICON_FOLDER, "a.zip", detail, 0), 0);
        QCOMPARE(Mcids(store.stick.mwc), (std::vector<std::uint32_t>{100, 102, 9, 8}));
        const MwcRecord& first = store.stick.mwc.chunks()[2].records[0];
        QCOMPARE(first.tag, MakeTag("CMAC"));
        QCOMPARE(first.agentCode, 0x2010u);
        QCOMPARE(first.int1, 4294967);
        QCOMPARE(first.int2, std::uint16_t(70000 & 0xffff));
        QCOMPARE(first.hex1, 0x1fu);
        QCOMPARE(first.hex2, 0xffffffffu);
        QCOMPARE(first.int3, std::uint16_t(1));
        QCOMPARE(first.name, std::string(255, 'n'));
        QCOMPARE(store.stick.mwc.chunks()[2].records[1].agentCode, 0u);
        QCOMPARE(store.stick.mwc.chunks()[3].records[0].agentCode, 0x3030u);

        // With a non-zero number every chunk of the package takes it.
        QCOMPARE(store.ComposePackage(MODEL_ERS7, EMOTICON_FOLDER, "a.zip", detail, 26501), 0);
        QCOMPARE(Mcids(store.stick.mwc),
                 (std::vector<std::uint32_t>{100, 102, 9, 8, 26501, 26501}));
    }

    void packageResults_data() {
        QTest::addColumn<std::string>("zip");
        QTest::addColumn<int>("result");
        QTest::addColumn<std::string>("detail");
        QTest::addColumn<int>("chunks");  // chunks and audio files added
        QTest::addColumn<int>("audio");
        QTest::newRow("not a zip") << std::string("not a zip") << 1 << std::string() << 0 << 0;
        QTest::newRow("climbs out")
            << ZipBuilder().file("../x", "x").bytes() << 1 << std::string() << 0 << 0;
        QTest::newRow("syntax error")
            << ZipBuilder().file("ers-7/mwc.cfg", "#MWC 1.00").bytes() << 2
            << std::string("Parse error around line 1: Expected '1.0', received '1.00'.") << 0 << 0;
        QTest::newRow("nothing for the model")
            << ZipBuilder().file("ers-210/mwc.cfg", WAG).bytes() << 0
            << std::string("No emoticon in this directory.") << 0 << 0;
        QTest::newRow("totals differ, still added")
            << ZipBuilder().file("ers-7/mwc.cfg", "#MWC 1.0\n5 5\n1 1\nA b 1 2 0x0 0x0 3\n").bytes()
            << 0 << std::string("Warning: Totals do not match number of actions.") << 1 << 0;
        QTest::newRow("an action count beyond the file")
            << ZipBuilder().file("ers-7/mwc.cfg", "#MWC 1.0\n1 1\n1 9\nA b 1 2 0x0 0x0 3\n").bytes()
            << 0 << std::string() << 1 << 0;
        QTest::newRow("unreadable data file") << ZipBuilder()
                                                     .file("ers-7/mwc.cfg", WAG)
                                                     .file("ers-7/oda/audio/a.wav", "a")
                                                     .folder("ers-7/oda/audio/b.wav/")
                                                     .bytes()
                                              << 3 << std::string() << 0 << 0;
        QTest::newRow("other letter case and backslashes")
            << ZipBuilder()
                   .file("ERS-7\\MWC.CFG", WAG)
                   .file("ERS-7\\ODA\\Audio\\yip.WAV", "y")
                   .bytes()
            << 0 << std::string() << 1 << 1;
    }

    // A package that fails leaves the stick's files as they were.
    void packageResults() {
        QFETCH(std::string, zip);
        QFETCH(int, result);
        QFETCH(std::string, detail);
        QFETCH(int, chunks);
        QFETCH(int, audio);
        Write("emoticon/p.zip", QByteArray::fromStdString(zip));
        EmoticonStore store;
        QCOMPARE(store.LoadBaseImage(MODEL_ERS7, IMAGES_FOLDER), 0);
        std::string told = "stale";
        QCOMPARE(store.ComposePackage(MODEL_ERS7, EMOTICON_FOLDER, "p.zip", told, 26500), result);
        QCOMPARE(told, detail);
        QCOMPARE(store.stick.mwc.chunks().size(), std::size_t(2 + chunks));
        QCOMPARE(store.stick.audio.entries().size(), std::size_t(audio));
        QVERIFY(std::all_of(store.stick.audio.entries().begin(), store.stick.audio.entries().end(),
                            [](const OdaEntry& e) { return e.name == "yip"; }));
    }

    // Composition reads each package straight from its ZIP, with the results extracting it
    // would give: the same refusals, files and letter-case choices.
    void composesAsExtractionDoes_data() {
        QTest::addColumn<std::string>("zip");
        for (const HostileZip& hostile : HostileZips()) {
            QTest::newRow(hostile.name) << hostile.make(QDir::currentPath().toStdString() + "/");
        }
        const std::string one = Cfg(1, {"CMAGENTSOUNDPERFORMER a"});
        const std::string two = Cfg(2, {"CMAGENTSOUNDPERFORMER a"});
        QTest::newRow("model folder in two other cases")
            << ZipBuilder().file("Ers-7/mwc.cfg", one).file("ERS-7/mwc.cfg", two).bytes();
        QTest::newRow("exact name beside another case")
            << ZipBuilder().file("ers-7/MWC.CFG", one).file("ers-7/mwc.cfg", two).bytes();
        QTest::newRow("mwc.cfg twice: the last wins")
            << ZipBuilder().file("ers-7/mwc.cfg", one).file("ers-7/mwc.cfg", two).bytes();
        QTest::newRow("mwc.cfg as a folder") << ZipBuilder().file("ers-7/mwc.cfg/x", one).bytes();
        QTest::newRow("data in other cases, some names not data")
            << ZipBuilder()
                   .file("ers-7\\mwc.cfg", one)
                   .file("ers-7/oda/AUDIO/a.wav", "other a")
                   .file("ers-7/oda/Audio/a.wav", "a")
                   .file("ers-7/oda/Audio/noext", "n")
                   .file("ers-7/oda/Audio/long.name", "l")
                   .file("ers-7/oda/motion/wag.mtn", "m")
                   .file("ers-7/oda/led/.x", "dot")
                   .bytes();
        QTest::newRow("a folder among the data") << ZipBuilder()
                                                        .file("ers-7/mwc.cfg", one)
                                                        .file("ers-7/oda/audio/a.wav", "a")
                                                        .folder("ers-7/oda/audio/b.wav/")
                                                        .bytes();
        QTest::newRow("syntax error") << ZipBuilder()
                                             .file("ers-7/mwc.cfg", "#MWC 1.00")
                                             .file("ers-7/oda/led/x.led", "")
                                             .bytes();
        QTest::newRow("totals differ")
            << ZipBuilder()
                   .file("ers-7/mwc.cfg", "#MWC 1.0\n5 5\n1 1\nA b 1 2 0x0 0x0 3\n")
                   .bytes();
        std::string damaged = ZipBuilder()
                                  .stored()
                                  .file("ers-7/mwc.cfg", one)
                                  .file("readme.txt", "intact text")
                                  .bytes();
        damaged.replace(damaged.find("intact"), 6, "broken");
        QTest::newRow("damaged data outside the model folder") << damaged;
    }

    void composesAsExtractionDoes() {
        QFETCH(std::string, zip);
        Write("p.zip", QByteArray::fromStdString(zip));
        QCOMPARE(ByReading("p.zip"), ByExtraction("p.zip"));
    }

    // The stick ignores letter case: a model folder and its data folders spelt in several
    // cases inside the ZIP are one folder each, and the data of all of them is found.
    void aModelFolderInTwoLetterCasesIsOneFolder() {
        WritePackage("emoticon/p.zip",
                     {{"trigger.txt", "p"},
                      {"ers-7/mwc.cfg", Cfg(1, {"CMAGENTSOUNDPERFORMER a", "CMAGENTFACELIGHT b",
                                                "CMAGENTHEADPERFORMER c"})},
                      {"ERS-7/oda/audio/a.wav", "a"},
                      {"Ers-7/ODA/LED/b.led", "b"},
                      {"ers-7/Oda/motion/c.mtn", "c"},
                      {"ERS-7/ODA/Audio/d.wav", "d"}});
        EmoticonStore store;
        QCOMPARE(store.LoadBaseImage(MODEL_ERS7, IMAGES_FOLDER), 0);
        std::string detail;
        QCOMPARE(store.ComposePackage(MODEL_ERS7, EMOTICON_FOLDER, "p.zip", detail, 26500), 0);
        QCOMPARE(Contents(store.stick.audio), std::string("a:a,d:d,"));
        QCOMPARE(Contents(store.stick.led), std::string("b:b,"));
        QCOMPARE(Contents(store.stick.motion), std::string("c:c,"));
        std::string missing;
        QCOMPARE(CheckDataPresence(store.stick.mwc, store.stick.audio, store.stick.led,
                                   store.stick.motion, missing),
                 0u);
    }

    // Names as long as the temporary folder of this test leaves room for, and one longer.
    void pathLengthsAsExtractionDoes() {
        for (const std::size_t over : {0, 1}) {
            const std::size_t length = MAX_PATH_LENGTH - TempFolderLength() - 3 + over;
            Write("p.zip", QByteArray::fromStdString(
                               ZipBuilder()
                                   .file("ers-7/mwc.cfg", Cfg(1, {"CMAGENTSOUNDPERFORMER a"}))
                                   .file("x/" + std::string(length, 'x'), "")
                                   .bytes()));
            const std::string extracted = ByExtraction("p.zip");
            QCOMPARE(extracted.front(), over == 0 ? '0' : '1');
            QCOMPARE(ByReading("p.zip"), extracted);
        }
    }

    void aPackageWithoutTheModelStillGetsItsNumber() {
        EmoticonStore store;
        AddPackage(store, "other.zip", MODEL_ERS7,
                   {{"trigger.txt", "o"}, {"ers-210/mwc.cfg", WAG}});
        AddPackage(store, "wag.zip", MODEL_ERS7, Wag());
        ScriptedPrompts prompts;
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 0);
        QVERIFY(prompts.shown.empty());
        QCOMPARE(store.stick.mcids, (std::vector<std::int32_t>{26500, 26501}));
        QCOMPARE(Mcids(store.stick.mwc), (std::vector<std::uint32_t>{100, 102, 26000, 26501}));
    }

    void theFirstPackageOfADataNameWins() {
        EmoticonStore store;
        AddPackage(store, "first.zip", MODEL_ERS7, Wag("first sound"));
        AddPackage(store, "second.zip", MODEL_ERS7, Wag("second sound"));
        ScriptedPrompts prompts;
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 0);
        const OdaEntry& yip = store.stick.audio.entries()[1];
        QCOMPARE(yip.name, std::string("yip"));
        QCOMPARE(std::string(yip.data.begin(), yip.data.end()), std::string("first sound"));
        // The second package's records name that same data.
        QCOMPARE(store.stick.mwc.chunks().back().records[1].name, std::string("yip"));
    }

    void dataCheck_data() {
        QTest::addColumn<std::string>("action");
        QTest::addColumn<std::string>("message");
        QTest::newRow("present in its archive")
            << std::string("CMAGENTSOUNDPERFORMER yip") << std::string();
        QTest::newRow("in another archive only")
            << std::string("CMAGENTLEGPERFORMER yip")
            << std::string("p.zip: yip is missing in type MOTION");
        QTest::newRow("a base name")
            << std::string("CMAGENTSOUNDGENERATOR a_bark") << std::string();
        QTest::newRow("no archive for the type")
            << std::string("CMAGENTSOUNDGENERATOR yip")
            << std::string("p.zip: yip is missing in type (invalid type)");
        QTest::newRow("names compare exactly")
            << std::string("CMAGENTFACELIGHT A_SIT")
            << std::string("p.zip: A_SIT is missing in type LED");
    }

    void dataCheck() {
        QFETCH(std::string, action);
        QFETCH(std::string, message);
        EmoticonStore store;
        AddPackage(store, "p.zip", MODEL_ERS7,
                   {{"ers-7/mwc.cfg", Cfg(1, {action})}, {"ers-7/oda/audio/yip.wav", "y"}});
        ScriptedPrompts prompts;
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), message.empty() ? 0 : 3);
        QCOMPARE(prompts.texts(),
                 message.empty() ? std::vector<std::string>() : std::vector<std::string>{message});
    }

    // The last missing item is the one reported; one of the default actions is named by number.
    void missingDefaultActionIsNamedByItsMcid() {
        WritePackage("onboardactions.zip",
                     {{"ers-7/mwc.cfg", Cfg(26000, {"CMAGENTSOUNDPERFORMER hello"})}});
        EmoticonStore store;
        AddPackage(store, "p.zip", MODEL_ERS7,
                   {{"ers-7/mwc.cfg", Cfg(1, {"CMAGENTSOUNDPERFORMER nope"})}});
        store.packages.insert(store.packages.begin(), store.packages[0]);
        store.packages[0].selectedModels = MODEL_ERS210;
        ScriptedPrompts prompts;
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 3);
        QCOMPARE(prompts.texts(), std::vector<std::string>{"p.zip: nope is missing in type AUDIO"});

        store.packages.pop_back();
        store.packages[0].selectedModels = 0;
        prompts.shown.clear();
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 1);
        QVERIFY(prompts.shown.empty());
        store.packages[0].selectedModels = MODEL_ERS7;
        WritePackage("emoticon/p.zip", Wag());
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 3);
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"MCID:26000: hello is missing in type AUDIO"});
    }

    void composeResults() {
        EmoticonStore store;
        AddPackage(store, "wag.zip", MODEL_ERS7 | MODEL_ERS220, Wag());
        ScriptedPrompts prompts;
        QCOMPARE(store.Compose(0, IMAGES_FOLDER), 4);
        QCOMPARE(store.Compose(MODEL_ERS220, IMAGES_FOLDER), 4);
        QVERIFY(prompts.shown.empty());
        QVERIFY(store.stick.mcids.empty());

        // Broken default actions are reported and composition goes on without them.
        Write("onboardactions.zip", "broken");
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 0);
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Default action onboardactions.zip cannot be used.  "
                                          "Please reinstall Pawpalio.\r\n"});
        QCOMPARE(Mcids(store.stick.mwc), (std::vector<std::uint32_t>{100, 102, 26500}));

        QVERIFY(QFile::remove("images/onboard.r"));
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 5);
        Write("images/ers-7/base-7.mwc", "MWCM");
        QCOMPARE(store.Compose(MODEL_ERS7, IMAGES_FOLDER), 4);
    }

    void twoPackagesMakeTwelveLines() {
        EmoticonStore store;
        AddPackage(store, "a.zip", MODEL_ERS7, {});
        AddPackage(store, "x.zip", MODEL_ERS210, {});
        AddPackage(store, "b.zip", MODEL_ERS7 | MODEL_ERS210, {});
        QCOMPARE(store.BuildActionSwitch(MODEL_ERS7),
                 std::string("IF:__cmrcode_emoticonCode:==:0:__cmrcode___actioncase0\r\n"
                             "IF:__cmrcode_emoticonCode:==:1:__cmrcode___actioncase1\r\n"
                             "GO:__cmrcode___actionswitch0break\r\n"
                             ":__cmrcode___actioncase0\r\n"
                             "PLAY:MWCID:26500\r\n"
                             "SET:__cmrcode_knownAction:1\r\n"
                             "GO:__cmrcode___actionswitch0break\r\n"
                             ":__cmrcode___actioncase1\r\n"
                             "PLAY:MWCID:26501\r\n"
                             "SET:__cmrcode_knownAction:1\r\n"
                             "GO:__cmrcode___actionswitch0break\r\n"
                             ":__cmrcode___actionswitch0break\r\n"));
    }

    void programFromTheTemplate_data() {
        QTest::addColumn<QByteArray>("templ");
        QTest::addColumn<std::string>("program");  // SWITCH stands for the generated lines
        const std::string marker = PROGRAM_MARKER;
        QTest::newRow("switch before the marker")
            << QByteArray::fromStdString("top\n" + marker + "\nend\n")
            << "top\nSWITCH" + marker + "\nend\n";
        QTest::newRow("only the first marker")
            << QByteArray::fromStdString(marker + "\n" + marker + "\n")
            << "SWITCH" + marker + "\n" + marker + "\n";
        QTest::newRow("ends at a zero byte")
            << QByteArray::fromStdString(marker + "\nkept" + std::string(1, '\0') + "gone\n")
            << "SWITCH" + marker + "\nkept";
        QTest::newRow("no marker, no switch")
            << QByteArray("top\n//  *** DO NOT EDIT *** Actions\n")
            << std::string("top\n//  *** DO NOT EDIT *** Actions\n");
    }

    void programFromTheTemplate() {
        QFETCH(QByteArray, templ);
        QFETCH(std::string, program);
        Write("images/onboard.r", templ);
        EmoticonStore store;
        AddPackage(store, "a.zip", MODEL_ERS7, {});
        ReplaceFirst(program, "SWITCH", store.BuildActionSwitch(MODEL_ERS7));
        QCOMPARE(store.GenerateProgram(MODEL_ERS7, IMAGES_FOLDER), 0);
        QCOMPARE(store.stick.program, program);
        QCOMPARE(store.GenerateProgram(MODEL_ERS7, "missing/"), 5);
        QCOMPARE(store.stick.program, program);
    }

    void replaceFirst() {
        std::string text = "a-b-b";
        QCOMPARE(ReplaceFirst(text, "b", "cc"), 0);
        QCOMPARE(text, std::string("a-cc-b"));
        QCOMPARE(ReplaceFirst(text, "x", "y"), 1);
        QCOMPARE(text, std::string("a-cc-b"));
    }

    void agentCodes_data() {
        QTest::addColumn<std::string>("identifier");
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<int>("type");
        QTest::newRow("motion") << std::string("CMAGENTMOTIONPERFORMER") << 0x1010u
                                << int(DataType::Motion);
        QTest::newRow("any letter case")
            << std::string("CmAgentLegPerformer") << 0x1040u << int(DataType::Motion);
        QTest::newRow("recovery has no archive")
            << std::string("CMAGENTRECOVERYPERFORMER") << 0x1100u << int(DataType::Invalid);
        QTest::newRow("sound") << std::string("CMAGENTSOUNDPERFORMER") << 0x2010u
                               << int(DataType::Audio);
        QTest::newRow("spot light")
            << std::string("CMAGENTSPOTLIGHT") << 0x3002u << int(DataType::Led);
        QTest::newRow("bite engine light")
            << std::string("CMAGENTBITEENGINELIGHT") << 0x3120u << int(DataType::Invalid);
        QTest::newRow("power posture")
            << std::string("CMAGENTPOWERPOSTUREMANAGER") << 0x9000u << int(DataType::Invalid);
        QTest::newRow("unknown") << std::string("CMAGENTMOTIONPERFORMERX") << 0u
                                 << int(DataType::Invalid);
    }

    void agentCodes() {
        QFETCH(std::string, identifier);
        QFETCH(unsigned, code);
        QFETCH(int, type);
        QCOMPARE(AgentCode(identifier), code);
        QCOMPARE(int(RecordDataType(code)), type);
    }

  private:
    std::unique_ptr<DataFolder> data_;
};

QTEST_GUILESS_MAIN(CompositionTest)
#include "CompositionTest.moc"
