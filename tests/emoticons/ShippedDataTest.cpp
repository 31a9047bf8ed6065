/*
 * Checks the data folder that PAWPALIO_DATA_DIR names by running inside it, so the folder
 * constants resolve as relative paths. initTestCase enters that folder and points TEMP at a
 * directory of the test's own; cleanupTestCase goes back and fails if anything was left there. The
 * slots in between read the images, the program template and the packages, partly directly and
 * partly through EmoticonStore. The last two tests run the data tool as a separate process and
 * judge its exit code, its error text and the archive it writes.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <set>

#include "emoticons/DataFileCheck.h"
#include "emoticons/EmoticonStore.h"
#include "emoticons/ProgramGeneration.h"
#include "emoticons/StickImage.h"
#include "emoticons/StickInstallation.h"
#include "formats/LedNotes.h"
#include "formats/MtnMotion.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedPrompts.h"

namespace {

// A file that cannot be opened gives an empty array, so a missing file shows up in the content
// checks of the caller and not here.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A view, not a copy: the span is valid only while the byte array lives and is not changed.
std::span<const std::uint8_t> AsBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()),
            static_cast<std::size_t>(bytes.size())};
}

// The statements the template may use: the robot's R-CODE as documented.
const std::set<QByteArray> STATEMENTS = {
    "GLOBAL", "LOCAL",  "SET",  "LET",    "IF",    "ELSE", "ENDIF", "GO",  "CALL",
    "RETURN", "WHILE",  "WEND", "REPEAT", "UNTIL", "FOR",  "NEXT",  "DO",  "LOOP",
    "BREAK",  "SWITCH", "CASE", "PLAY",   "WAIT",  "STOP", "QUIT",  "EXIT"};

}  // namespace

// The data the build writes below the data folder, checked where the program relies on it.
class ShippedDataTest : public QObject {
    Q_OBJECT

  private slots:
    // TEMP has to be set before a slot extracts an archive, and the old working directory read
    // before it is changed, since cleanupTestCase needs both.
    void initTestCase() {
        QVERIFY(temp_.isValid());
        qputenv("TEMP", temp_.path().toUtf8());
        previous_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(PAWPALIO_DATA_DIR));
    }

    // Without NoDotAndDotDot the entries "." and ".." would count and the folder would never be
    // empty.
    void cleanupTestCase() {
        QDir::setCurrent(previous_);
        QVERIFY(QDir(temp_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }

    void everyImageHoldsWhatTheStickNeeds() {
        for (const EmoticonModel& model : EMOTICON_MODELS) {
            // The parts are joined without a separator, here and below, so both IMAGES_FOLDER and
            // the model's folder have to end in "/".
            const QString image = QString(IMAGES_FOLDER) + model.folder;
            for (const char* folder : {"OPEN-R/MW/CONF", "OPEN-R/MW/DATA/P", "OPEN-R/APP/PC/AMS"}) {
                QVERIFY2(QFileInfo(image + folder).isDir(), qPrintable(image + folder));
            }
            // QFileInfo reports size 0 for a missing file too, so isFile() is what proves that the
            // empty file is there.
            QFileInfo noauth(image + "OPEN-R/APP/PC/AMS/NOAUTH.CFG");
            QVERIFY(noauth.isFile());
            QCOMPARE(noauth.size(), 0);
            const QByteArray readme = Read(image + "README.TXT");
            QVERIFY(readme.contains("R-CODE runtime"));
            QVERIFY(readme.contains("NOAUTH.CFG"));
            // simplified() turns line breaks and runs of spaces into single spaces, so the warning
            // is found even where the README wraps it.
            QVERIFY(readme.simplified().contains(NETWORK_WARNING));

            // Pawpalio's base lies beside the image's OPEN-R, where the robot maker's runtime
            // brings its own.
            bool fromImage = true;
            CMwcFile base;
            QCOMPARE(base.LoadMwcFile(BaseMwcPath(IMAGES_FOLDER, model.bit, &fromImage)), 0);
            // The flag started as true, so false can only come from BaseMwcPath: the file just
            // loaded is the base beside OPEN-R, not one of a runtime.
            QVERIFY(!fromImage);
            QVERIFY(!QFileInfo::exists(image + "OPEN-R/MW/CONF/" + model.mwcFile));
            // Numbers from 26000 up belong to what is added to the base: the greeting is 26000. A
            // base item in that range could clash with it.
            for (const MwcChunk& chunk : base.chunks()) {
                QVERIFY(chunk.mcid < 26000);
            }
        }
    }

    // Real R-CODE: lines of at most 127 bytes ending in CR LF, documented statements only,
    // every label it jumps to defined, the marker once, and the items it plays present.
    void theTemplateIsTheRobotsProgram() {
        const QByteArray text = Read(QString(IMAGES_FOLDER) + PROGRAM_TEMPLATE);
        // With a final line end the split leaves one empty part at the end, which is dropped
        // below; without one, removeLast() would drop a real line unchecked.
        QVERIFY(text.endsWith("\r\n"));
        QList<QByteArray> lines = text.split('\n');
        lines.removeLast();  // after the last line end
        std::set<QByteArray> labels, targets;
        int markers = 0;
        for (QByteArray line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            // The line still holds its CR but lost its LF in the split, hence the 1. A text of 125
            // bytes gives 126 + 1 = 127 and passes; 126 bytes fail.
            QVERIFY2(line.size() + 1 <= 127, line.constData());
            line.chop(1);
            // Compared before trimming and before comments are skipped, so the marker must match
            // as a whole line, indentation included, and may itself be a comment.
            markers += line == PROGRAM_MARKER ? 1 : 0;
            const QByteArray statement = line.trimmed();
            if (statement.isEmpty() || statement.startsWith("//")) {
                continue;
            }
            // ":loop" splits into an empty word and "loop", "GO:loop" into "GO" and "loop", so the
            // name is words[1] in both cases.
            const QList<QByteArray> words = statement.split(':');
            if (statement.startsWith(':')) {
                labels.insert(words[1]);
                continue;
            }
            QVERIFY2(STATEMENTS.count(words[0]) == 1, statement.constData());
            // An IF that calls has its label one word further than CALL: "IF:=:a:1:CALL:x" has
            // CALL at index 4 and x at 5. The size check keeps index 5 within the list. An IF of
            // another shape adds no target.
            if (words[0] == "GO" || words[0] == "CALL") {
                targets.insert(words[1]);
            } else if (words[0] == "IF" && words.size() > 5 && words[4] == "CALL") {
                targets.insert(words[5]);
            }
            if (words[0] == "PLAY") {
                QVERIFY2(words[1] == "MWCID" || words[1] == "ACTION", statement.constData());
            }
        }
        QCOMPARE(markers, 1);
        // Checked after the whole text is read, because a jump may stand before the label it goes
        // to.
        for (const QByteArray& target : targets) {
            QVERIFY2(labels.count(target) == 1, target.constData());
        }
        // Just the start of the declaration is compared, so the initial value after the name is
        // free.
        for (const char* name : {"__cmrcode_emoticonToPlay", "__cmrcode_emoticonCode",
                                 "__cmrcode_knownAction", "__cmrcode_connectionWatchdog"}) {
            QVERIFY2(text.contains(QByteArray("GLOBAL:") + name), name);
        }
        // It rests with an action every runtime has, not an item of the MWC file, which
        // differs between models; the greeting is Pawpalio's own item.
        QVERIFY(text.contains("PLAY:ACTION:SIT\r\n"));
        // The pattern has no line end, so items whose number merely begins with 100, such as 1001,
        // are ruled out as well.
        QVERIFY(!text.contains("PLAY:MWCID:100"));
        QVERIFY(text.contains("PLAY:MWCID:26000\r\n"));
    }

    // Every sample composes for the ERS-7 and the ERS-210 with its data complete, and the
    // default actions for every model.
    void samplesAndDefaultActionsCompose() {
        EmoticonStore store;
        QCOMPARE(store.ScanFolder(EMOTICON_FOLDER), 0);
        QVERIFY(store.packages.size() >= 5);
        std::set<std::string> triggers;
        for (EmoticonPackage& p : store.packages) {
            // Both bits must be set; further models a package supports are masked out and do not
            // matter.
            QCOMPARE(p.availableModels & (MODEL_ERS7 | MODEL_ERS210), MODEL_ERS7 | MODEL_ERS210);
            triggers.insert(p.trigger);
            p.selectedModels = p.defaultModels;
        }
        // The set drops duplicates, so two packages with the same trigger would make it smaller
        // than the list.
        QCOMPARE(triggers.size(), store.packages.size());
        for (const std::string trigger : {":-)", ":-(", "wag", "woof", "dance"}) {
            QVERIFY(triggers.count(trigger) == 1);
        }
        ScriptedPrompts prompts;
        for (const EmoticonModel& model : EMOTICON_MODELS) {
            const bool samples = model.bit == MODEL_ERS7 || model.bit == MODEL_ERS210;
            // For the other models 1 is expected, without a message. The composed MWC file still
            // has to hold the greeting, which the check of item 3 covers for every model.
            QCOMPARE(store.Compose(model.bit, IMAGES_FOLDER), samples ? 0 : 1);
            QCOMPARE(prompts.texts(), std::vector<std::string>());
            QCOMPARE(store.stick.mwc.chunks()[3].mcid, 26000u);  // after the three base items
        }
    }

    void dataFilesAreWhatTheRobotPlays() {
        QStringList zips = QDir(EMOTICON_FOLDER).entryList({"*.zip"});
        // Each name gets EMOTICON_FOLDER put before it below, so the "../" leads back out of that
        // folder to the default actions.
        zips.append("../" + QString(DEFAULT_ACTIONS));
        for (const QString& zip : zips) {
            std::string folder;
            QCOMPARE(ExtractToTempFolder(EMOTICON_FOLDER + zip.toStdString(), folder), 0);
            QDirIterator it(QString::fromStdString(folder), QDir::Files,
                            QDirIterator::Subdirectories);
            int files = 0;
            while (it.hasNext()) {
                const QString path = it.next();
                const QByteArray bytes = Read(path);
                // The folder inside the archive decides the format: files outside "/ers-7/" are
                // held to the ERS-210's values.
                const bool ers7 = path.contains("/ers-7/");
                if (path.endsWith(".wav")) {
                    // Fixed offsets of a plain WAV header: PCM at 20, one channel at 22, sample
                    // rate at 24, bits per sample at 34, data length at 40. The length must equal
                    // the size less 44, so no further chunk may precede or follow the samples.
                    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
                    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 20), quint16(1));
                    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 22), quint16(1));
                    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24),
                             quint32(ers7 ? 16000 : 8000));
                    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 34),
                             quint16(ers7 ? 16 : 8));
                    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40),
                             quint32(bytes.size() - 44));
                    // For the ERS-7, at 16000 samples of 2 bytes a second, this allows just over 2
                    // seconds of sound; for the ERS-210, at 8000 bytes a second, about 8.
                    QVERIFY(bytes.size() < 64 * 1024);
                    ++files;
                } else if (path.endsWith(".led")) {
                    // A MIDI file of format 0 with one track and 500 ticks to the quarter note.
                    // The length 14 is given because the literal contains zero bytes, at which the
                    // array would otherwise end.
                    QCOMPARE(bytes.left(14), QByteArray("MThd\0\0\0\x06\0\0\0\x01\x01\xf4", 14));
                    QCOMPARE(bytes.mid(14, 4), QByteArray("MTrk"));
                    QVERIFY(bytes.endsWith(QByteArray("\xff\x2f\x00", 3)));
                    // Every note lights a real LED of the ERS-7.
                    std::vector<LedNote> notes;
                    std::string error;
                    QCOMPARE(ReadLedNotes(AsBytes(bytes), notes, error), 0);
                    QVERIFY(!notes.empty());
                    for (const LedNote& note : notes) {
                        QVERIFY2(!ers7 || Ers7Led(note.note) != nullptr,
                                 qPrintable(path + " " + QString::number(note.note)));
                    }
                    ++files;
                } else if (path.endsWith(".mtn")) {
                    // A short movement in the motion format, within the model's ranges.
                    MtnMotion motion;
                    std::string error;
                    QCOMPARE(ReadMtn(AsBytes(bytes), motion, error), 0);
                    QCOMPARE(QString::fromStdString(motion.name) + ".mtn",
                             QFileInfo(path).fileName());
                    const std::uint32_t model = ers7 ? MODEL_ERS7 : MODEL_ERS210;
                    // The check returns its complaints as texts, so comparing with an empty list
                    // prints them when a joint leaves its range.
                    QCOMPARE(CheckJointRanges(motion, ModelJoints(model)),
                             std::vector<std::string>());
                    int frames = 0;
                    for (const MtnKeyframe& frame : motion.keyframes) {
                        frames += frame.frames;
                    }
                    // The keyframes' counts are added up first: 187 frames give 2992 and pass, 188
                    // give 3008 and fail.
                    QVERIFY2(frames * 16 <= 3000, qPrintable(path));
                    ++files;
                }
            }
            // Sounds, LED files and motions count here; other files in the archive are passed
            // over.
            QVERIFY2(files >= 3, qPrintable(zip));
            // Removed inside the loop, since each archive gets a folder of its own. A check that
            // fails earlier leaves the slot and the folder stays behind.
            QCOMPARE(RemoveTempFolder(folder), 0);
        }
    }

    void theGeneratorRefusesWrongRecipes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("recipe");
        QTest::addColumn<QString>("error");
        QTest::newRow("note before format") << "a.wav.recipe" << QByteArray("note 0 1 440 bell\n")
                                            << "line 1: format must come first";
        QTest::newRow("unknown timbre")
            << "a.wav.recipe" << QByteArray("format 8000 8\nnote 0 1 440 flute\n")
            << "line 2: note START";
        QTest::newRow("bits") << "a.wav.recipe" << QByteArray("# comment\nformat 8000 12\n")
                              << "line 2: format needs";
        QTest::newRow("velocity") << "a.led.recipe" << QByteArray("note 0 100 60 0\n")
                                  << "line 1: note START LENGTH KEY VELOCITY";
        QTest::newRow("motion outside a model's folder")
            << "a.mtn.recipe" << QByteArray("joints Head_Tilt\nframe 0 0\nframe 100 -5\n")
            << "a motion belongs in a model's folder";
        QTest::newRow("motion beyond a joint's range")
            << "ers-7/a.mtn.recipe" << QByteArray("joints Head_Tilt\nframe 0 0\nframe 100 5\n")
            << "line 3: Head_Tilt moves from -75 to 0 degrees";
        QTest::newRow("a joint the model lacks")
            << "ers-7/a.mtn.recipe" << QByteArray("joints Head_Roll\nframe 0 0\n")
            << "line 1: Head_Roll is no joint of ers-7/";
        QTest::newRow("a first frame that takes time")
            << "ers-7/a.mtn.recipe" << QByteArray("joints Mouth\nframe 100 -3\n")
            << "line 2: the first frame is at 0 ms";
        QTest::newRow("unknown kind")
            << "a.txt.recipe" << QByteArray("x\n") << "no recipe makes .txt files";
    }

    void theGeneratorRefusesWrongRecipes() {
        QFETCH(QString, name);
        QFETCH(QByteArray, recipe);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile file(dir.filePath("src/" + name));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly));
        file.write(recipe);
        // Closed before the tool starts, so that the other process finds the whole recipe on disk
        // and not in this one's buffer.
        file.close();
        const ProgramRun run =
            RunProgram(PAWPALIO_DATA_TOOL, {"package", dir.filePath("src"), dir.filePath("p.zip")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText().contains(error), qPrintable(run.errText()));
        // A refused recipe must not leave a partial package either.
        QVERIFY(!QFileInfo::exists(dir.filePath("p.zip")));
    }

    // The same sources give the same bytes, so a rebuild changes no package.
    void packagesAreTheSameOnEveryBuild() {
        QTemporaryDir dir;
        const QString source = QString(PAWPALIO_DATA_SOURCES) + "/emoticon/happy";
        // The exit code is checked first because Read gives an empty array for a missing file, and
        // two missing files would compare as equal.
        QCOMPARE(
            RunProgram(PAWPALIO_DATA_TOOL, {"package", source, dir.filePath("a.zip")}).exitCode, 0);
        QCOMPARE(Read(dir.filePath("a.zip")), Read(QString(EMOTICON_FOLDER) + "happy.zip"));
    }

  private:
    // Lives as long as the test object, so TEMP stays valid for all slots.
    QTemporaryDir temp_;
    QString previous_;
};

// No window system is needed. The moc include below is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(ShippedDataTest)
#include "ShippedDataTest.moc"
