/*
 * Checks the file helpers against real files: temporary extraction, deletion, tree copies,
 * whole-file reads and writes, and trimming. Each test that touches the disk works in a
 * QTemporaryDir, filled by Write and inspected by Read. EnvVar and InFolder change state of the
 * whole process and put it back when they go out of scope, so the tests do not affect each other.
 * The numeric results differ between helpers: RecursiveDelete returns 1 for success, while the
 * others that return a number use 0.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/FileUtils.h"
#include "tests/support/ZipBuilder.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// Creates missing parent folders and replaces any old content. The file is closed on return, so
// the code under test sees all the bytes.
void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The marker text keeps a file that cannot be opened apart from an empty one.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets an environment variable for the object's lifetime.
class EnvVar {
  public:
    // A null value unsets the variable, while an empty one sets it to nothing; the tests need
    // both. The old value is saved before the change. Only the name's pointer is kept, so pass a
    // literal.
    EnvVar(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // Uses `had_`, since a variable that was unset must not come back as an empty one.
    ~EnvVar() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Runs in a fresh current folder, so that short relative paths can be tried safely.
class InFolder {
  public:
    // Declare it after the QTemporaryDir it enters: it is then destroyed first, and the process
    // has left the folder before that is removed.
    explicit InFolder(const QString& path) : old_(QDir::currentPath()) { QDir::setCurrent(path); }
    ~InFolder() { QDir::setCurrent(old_); }

  private:
    QString old_;
};

}  // namespace

class FileUtilsTest : public QObject {
    Q_OBJECT

  private slots:
    void extractsIntoANewTempFolder_data() {
        QTest::addColumn<QByteArray>("temp");
        QTest::addColumn<QByteArray>("tmpdir");
        QTest::addColumn<QString>("expectedBase");
        // A null QByteArray leaves the variable unset and "" sets it empty; both make the choice
        // fall to TMPDIR. The last row also gives TMPDIR a final slash, which must do no harm.
        QTest::newRow("TEMP first") << QByteArray("T") << QByteArray("D") << "T";
        QTest::newRow("then TMPDIR") << QByteArray() << QByteArray("D") << "D";
        QTest::newRow("empty TEMP skipped") << QByteArray("") << QByteArray("D/") << "D";
    }

    void extractsIntoANewTempFolder() {
        QFETCH(QByteArray, temp);
        QFETCH(QByteArray, tmpdir);
        QFETCH(QString, expectedBase);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("T");
        QDir(dir.path()).mkpath("D");
        // Empty values pass through as they are, which keeps null and "" apart for EnvVar.
        auto inDir = [&](const QByteArray& v) {
            return v.isEmpty() ? v : dir.filePath(v).toUtf8();
        };
        EnvVar t("TEMP", inDir(temp)), d("TMPDIR", inDir(tmpdir));
        const std::string zip = dir.filePath("p.zip").toStdString();
        QVERIFY(ZipBuilder().file("trigger.txt", "wag").write(zip));

        std::string first, second;
        // Extracting the same archive twice must give two folders, so that one extraction cannot
        // mix with another.
        QCOMPARE(ExtractToTempFolder(zip, first), 0);
        QCOMPARE(ExtractToTempFolder(zip, second), 0);
        QVERIFY(first != second);
        const QString folder = QString::fromStdString(first);
        QVERIFY(folder.endsWith('/'));
        // Cleaning drops the final slash; with it, `dir()` would give the folder itself instead of
        // its parent.
        QCOMPARE(QFileInfo(QDir::cleanPath(folder)).dir().path(),
                 QDir::cleanPath(dir.filePath(expectedBase)));
        QVERIFY(QDir(folder).dirName().startsWith("kennelco_pawpalio_temp_"));
        QCOMPARE(Read(folder + "trigger.txt"), QByteArray("wag"));
    }

    // Result 2 means the folder was made but could not be filled: its name is still handed back,
    // and the caller has to remove it. Result 1 means no folder was made, and the caller's string
    // stays as it was.
    void failedExtractionLeavesTheFolderNamed() {
        QTemporaryDir dir;
        EnvVar t("TEMP", dir.path().toUtf8());
        Write(dir.filePath("bad.zip"), "not a zip");
        std::string folder = "unchanged";
        QCOMPARE(ExtractToTempFolder(dir.filePath("bad.zip").toStdString(), folder), 2);
        QVERIFY(QFileInfo(QString::fromStdString(folder)).isDir());
        QCOMPARE(RemoveTempFolder(folder), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

        // Stacks on `t`. The two are destroyed in reverse order, so this one restores the test's
        // folder and `t` then restores the original value.
        EnvVar missing("TEMP", dir.filePath("missing").toUtf8());
        folder = "unchanged";
        QCOMPARE(ExtractToTempFolder(dir.filePath("bad.zip").toStdString(), folder), 1);
        QCOMPARE(folder, std::string("unchanged"));
    }

    void removesTempFolderWithOrWithoutFinalSlash_data() {
        QTest::addColumn<bool>("slash");
        QTest::newRow("with") << true;
        QTest::newRow("without") << false;
    }

    void removesTempFolderWithOrWithoutFinalSlash() {
        QFETCH(bool, slash);
        QTemporaryDir dir;
        Write(dir.filePath("t/a/b.txt"), "x");
        QCOMPARE(RemoveTempFolder(dir.filePath(slash ? "t/" : "t").toStdString()), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("t")));
        // The folder is gone by now, and removing it again reports 1.
        QCOMPARE(RemoveTempFolder(dir.filePath("t").toStdString()), 1);
    }

    // Paths of up to six characters are refused: "abcdef" stays, "abcdefg" goes. The length counts
    // as written, so "./folder" passes with eight characters although the name alone has six.
    // "./missing" is long enough but does not exist, which also gives 0.
    void recursiveDeleteRefusesShortPaths() {
        QTemporaryDir dir;
        InFolder here(dir.path());
        Write("abcdef", "six");
        Write("abcdefg", "seven");
        QVERIFY(QDir().mkpath("folder"));
        QCOMPARE(RecursiveDelete(""), 0);
        QCOMPARE(RecursiveDelete("abcdef"), 0);
        QVERIFY(QFileInfo::exists("abcdef"));
        QCOMPARE(RecursiveDelete("abcdefg"), 1);
        QVERIFY(!QFileInfo::exists("abcdefg"));
        QCOMPARE(RecursiveDelete("./folder"), 1);
        QVERIFY(!QFileInfo::exists("folder"));
        QCOMPARE(RecursiveDelete("./missing"), 0);
    }

    // Links are removed as links, whether to a folder, to a file or given as the path itself; what
    // they point to must survive.
    void recursiveDeleteNeverFollowsLinks() {
        QTemporaryDir dir;
        Write(dir.filePath("outside/keep.txt"), "keep");
        Write(dir.filePath("tree/sub/a.txt"), "a");
        QVERIFY(QFile::link(dir.filePath("outside"), dir.filePath("tree/sub/link")));
        QVERIFY(QFile::link(dir.filePath("outside/keep.txt"), dir.filePath("tree/file-link")));
        QVERIFY(QFile::link(dir.filePath("outside"), dir.filePath("OPEN-R")));

        // With a final slash the system would resolve the link to the folder behind it, so the
        // slash must not lead the deletion into "outside".
        QCOMPARE(RecursiveDelete(dir.filePath("OPEN-R/").toStdString()), 1);
        QCOMPARE(RecursiveDelete(dir.filePath("tree").toStdString()), 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("tree")));
        QVERIFY(!QFileInfo(dir.filePath("OPEN-R")).isSymLink());
        QCOMPARE(Read(dir.filePath("outside/keep.txt")), QByteArray("keep"));
    }

    void recursiveDeleteStopsAtTheFirstFailure() {
        QTemporaryDir dir;
        // The x's fill the full path up to 260 characters wherever the temporary folder is. For a
        // tree path of 30 characters the name is "m" and 228 x's, and 30 + 1 + 229 = 260.
        const QString tree = dir.filePath("tree");
        // An entry whose path would pass the length limit cannot be deleted.
        const QString longName = "m" + QString(258 - tree.size(), 'x');
        // The names a, m and z show the order: the entry before the failing one is deleted and the
        // one after it is left alone.
        Write(tree + "/a.txt", "a");
        Write(tree + "/" + longName, "m");
        Write(tree + "/z.txt", "z");
        FileError error;
        QCOMPARE(RecursiveDelete(tree.toStdString(), &error), 0);
        // The error names the entry that failed, not the tree that was asked for.
        QCOMPARE(error.path, (tree + "/" + longName).toStdString());
        QCOMPARE(error.code, ENAMETOOLONG);
        QVERIFY(!QFileInfo::exists(tree + "/a.txt"));
        QVERIFY(QFileInfo::exists(tree + "/" + longName));
        QVERIFY(QFileInfo::exists(tree + "/z.txt"));
        // A path beyond the limit is refused, not cut to a shorter one.
        QCOMPARE(RecursiveDelete((tree + "/" + longName).toStdString()), 0);
    }

    // The source's "OPEN-R/MW/CONF" must land in the stick's "open-r/mw/conf", replacing the file
    // there, while files found only on the stick stay.
    void copiesTreesOverwritingAndMerging() {
        QTemporaryDir dir;
        Write(dir.filePath("image/OPEN-R/MW/CONF/WLANDFLT.TXT"), "new conf");
        Write(dir.filePath("image/OPEN-R/SYSTEM/OBJS/a.bin"), "a");
        Write(dir.filePath("image/top.txt"), "top");
        Write(dir.filePath("stick/open-r/mw/conf/wlandflt.txt"), "old conf");
        Write(dir.filePath("stick/keep.txt"), "keep");
        std::vector<std::pair<std::size_t, std::size_t>> steps;
        const int result =
            CopyTree(dir.filePath("image/").toStdString(), dir.filePath("stick").toStdString(),
                     [&](auto done, auto total) {
                         // Returning true lets the copy go on; copyTreeFailures has a callback
                         // that stops it.
                         steps.emplace_back(done, total);
                         return true;
                     });
        QCOMPARE(result, 0);
        QCOMPARE(Read(dir.filePath("stick/open-r/mw/conf/wlandflt.txt")), QByteArray("new conf"));
        QCOMPARE(Read(dir.filePath("stick/open-r/SYSTEM/OBJS/a.bin")), QByteArray("a"));
        QCOMPARE(Read(dir.filePath("stick/top.txt")), QByteArray("top"));
        QCOMPARE(Read(dir.filePath("stick/keep.txt")), QByteArray("keep"));
        // Finding this name would mean a second folder was made beside "open-r".
        QVERIFY(!QFileInfo::exists(dir.filePath("stick/OPEN-R")));
        // Progress is reported before each file with the number already copied, so three files
        // give 0, 1 and 2, and there is no closing call with 3.
        QCOMPARE(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}}));

        // The destination's missing parent folders are created too.
        QCOMPARE(
            CopyTree(dir.filePath("image/").toStdString(), dir.filePath("new/x").toStdString()), 0);
        QCOMPARE(Read(dir.filePath("new/x/OPEN-R/SYSTEM/OBJS/a.bin")), QByteArray("a"));
    }

    // Result 1 stands for arguments refused at once: a source without its final slash, or an empty
    // source or destination. Result 2 stands for a copy that could not start or finish, including
    // one stopped by the callback.
    void copyTreeFailures() {
        QTemporaryDir dir;
        Write(dir.filePath("image/a.txt"), "a");
        Write(dir.filePath("image/b.txt"), "b");
        const std::string stick = dir.filePath("stick").toStdString();
        QCOMPARE(CopyTree(dir.filePath("image").toStdString(), stick), 1);
        QCOMPARE(CopyTree("", stick), 1);
        QCOMPARE(CopyTree(dir.filePath("image/").toStdString(), ""), 1);
        QCOMPARE(CopyTree(dir.filePath("missing/").toStdString(), stick), 2);
        // The callback allows the call with 0 done and refuses the one with 1 done, so "a.txt" is
        // copied and "b.txt" is not. Files already copied stay.
        QCOMPARE(CopyTree(dir.filePath("image/").toStdString(), stick,
                          [](std::size_t done, std::size_t) { return done < 1; }),
                 2);
        QCOMPARE(Read(dir.filePath("stick/a.txt")), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(dir.filePath("stick/b.txt")));
        Write(dir.filePath("file"), "not a folder");
        FileError error;
        QCOMPARE(CopyTree(dir.filePath("image/").toStdString(), dir.filePath("file").toStdString(),
                          {}, &error),
                 2);
        QCOMPARE(error.path, dir.filePath("file").toStdString());
        QCOMPARE(error.code, ENOTDIR);
    }

    // The limit is 12 * 1024 * 1024 = 12582912 bytes, and a file must be smaller than that. The
    // last size, 2^32, has only zeros in its low 32 bits, so a length cut to 32 bits would pass
    // for an empty file.
    void readsWholeFilesBelowTheLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("result");
        QTest::newRow("empty") << qint64(0) << 0;
        QTest::newRow("one below the limit") << qint64(12582911) << 0;
        QTest::newRow("at the limit") << qint64(12582912) << 2;
        QTest::newRow("far beyond") << (qint64(1) << 32) << 2;
    }

    void readsWholeFilesBelowTheLimit() {
        QFETCH(qint64, size);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));  // sparse: quick at any size
        }
        // Values no successful read would leave, so the checks can tell that a refused file
        // changes neither output.
        std::string buffer = "untouched";
        std::size_t length = 99;
        QCOMPARE(ReadWholeFile(path.toStdString(), buffer, &length), result);
        if (result == 0) {
            QCOMPARE(length, static_cast<std::size_t>(size));
            QCOMPARE(buffer.size(), static_cast<std::size_t>(size));
            QCOMPARE(buffer.c_str()[size], '\0');
        } else {
            QCOMPARE(buffer, std::string("untouched"));
            QCOMPARE(length, std::size_t(99));
        }
    }

    void readWholeFileKeepsBytesAndFailsOnNonFiles() {
        QTemporaryDir dir;
        // The length is given because the data holds a zero byte, where a plain string would end.
        // The bytes also include a line break pair and a high byte, which must come back
        // unchanged.
        const QByteArray bytes("a\0b\r\n\xff", 6);
        Write(dir.filePath("bin"), bytes);
        std::string buffer;
        QCOMPARE(ReadWholeFile(dir.filePath("bin").toStdString(), buffer), 0);
        QCOMPARE(QByteArray::fromStdString(buffer), bytes);
        QCOMPARE(ReadWholeFile(dir.filePath("missing").toStdString(), buffer), 1);
        // A folder exists but is not a file, so it gives the same result as a missing path.
        QCOMPARE(ReadWholeFile(dir.path().toStdString(), buffer), 1);
    }

    void writesFiles() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("out.txt").toStdString();
        // Longer than what follows, so any old bytes left behind the new text would show.
        Write(dir.filePath("out.txt"), "an older and longer content");
        QCOMPARE(WriteTextFile(path, "new"), 0);
        QCOMPARE(Read(dir.filePath("out.txt")), QByteArray("new"));
        // One block of no bytes counts as not written, though the file is made empty.
        QCOMPARE(WriteTextFile(path, ""), 2);
        QCOMPARE(Read(dir.filePath("out.txt")), QByteArray(""));
        // Begins with a zero byte, so the write has to go by the given size and not by the end of
        // a string.
        const char data[] = {'\0', '\x01', '\xfe'};
        QCOMPARE(WriteDataFile(path, data, sizeof data), 0);
        QCOMPARE(Read(dir.filePath("out.txt")), QByteArray(data, sizeof data));
        FileError error;
        QCOMPARE(WriteTextFile(dir.filePath("missing/x.txt").toStdString(), "x", &error), 1);
        QCOMPARE(error.Text(),
                 dir.filePath("missing/x.txt").toStdString() + ": No such file or directory");
        // On Linux this device can be opened but each write fails for lack of space. That gives 2,
        // a failed write, where a file that cannot be opened gives 1.
        QCOMPARE(WriteDataFile("/dev/full", data, sizeof data, &error), 2);
        QCOMPARE(error.Text(), std::string("/dev/full: No space left on device"));
        QCOMPARE(WriteTextFile(dir.path().toStdString(), "x"), 1);
    }

    // Opening a pipe for reading normally blocks until something opens it for writing. Nothing
    // does here, so a helper that waited would hang the test.
    void pipesAreNotFilesAndNeverWaitedFor() {
        QTemporaryDir dir;
        EnvVar t("TEMP", dir.path().toUtf8());
        const std::string pipe = dir.filePath("pipe.zip").toStdString();
        QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);
        std::string buffer;
        QCOMPARE(ReadWholeFile(pipe, buffer), 1);
        QVERIFY(!FileExists(pipe));
        std::string folder;
        // The temporary folder is made before the archive is refused, so it still has to be
        // removed.
        QCOMPARE(ExtractToTempFolder(pipe, folder), 2);
        QCOMPARE(RemoveTempFolder(folder), 0);
    }

    void fileExistsForReadableFilesOnly() {
        QTemporaryDir dir;
        Write(dir.filePath("f"), "");
        QVERIFY(FileExists(dir.filePath("f").toStdString()));
        QVERIFY(!FileExists(dir.path().toStdString()));
        QVERIFY(!FileExists(dir.filePath("missing").toStdString()));
    }

    // Only the ends are trimmed; line breaks inside stay. The byte 0xA0 is a no-break space in
    // Latin-1 but can be part of a character in UTF-8, so it must not be cut off.
    void trimsWhiteSpace_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("empty") << std::string() << std::string();
        QTest::newRow("only white space") << std::string(" \t\r\n\v\f ") << std::string();
        QTest::newRow("both ends") << std::string("\r\n  wag wag\t\n") << std::string("wag wag");
        QTest::newRow("inner lines kept")
            << std::string("\nline one\r\nline two\n\n") << std::string("line one\r\nline two");
        QTest::newRow("high bytes are not space")
            << std::string("\xa0wag\xa0 ") << std::string("\xa0wag\xa0");
    }

    void trimsWhiteSpace() {
        QFETCH(std::string, text);
        QFETCH(std::string, expected);
        TrimWhiteSpace(text);
        QCOMPARE(text, expected);
    }
};

QTEST_GUILESS_MAIN(FileUtilsTest)
#include "FileUtilsTest.moc"
