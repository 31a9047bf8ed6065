/*
 * Runs the zip functions on archives built in memory and written to temporary folders. Good
 * archives must unpack completely and replace older files, while bad ones must be refused without
 * leaving anything behind. Tree lists what is really on disk, so a stray file is noticed wherever
 * it lands below the folder examined.
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Zip.h"
#include "tests/support/HostileZips.h"
#include "tests/support/ZipBuilder.h"

// Lets a std::string be a column of test data; it has to stand outside any namespace and before
// the first use as a column.
Q_DECLARE_METATYPE(std::string)

namespace {

std::string Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// Every file and folder below the folder, relative to it.
QStringList Tree(const QString& folder) {
    QStringList out;
    // Hidden and system entries are included, so dot files and broken links are listed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

}  // namespace

class ZipTest : public QObject {
    Q_OBJECT

  private slots:
    void extractsEveryEntryAndOverwrites() {
        QTemporaryDir dir;
        const std::string zip = dir.filePath("pkg.zip").toStdString();
        // Between them the names use backslashes, a "./" prefix, a doubled slash, a folder entry
        // of its own, and parents that have no entry. All must end as plain paths below the
        // destination.
        QVERIFY(ZipBuilder()
                    .file("trigger.txt", "wag")
                    .file("ers-7/mwc.cfg", "cfg")
                    .file("ers-7\\oda\\audio\\bark.wav", "RIFF")
                    .folder("ers-210/")
                    .file("./ers-220//default.txt", "")
                    .write(zip));
        const QString dest = dir.filePath("out/");
        QCOMPARE(UnzipAll(zip, dest.toStdString()), UNZIP_OK);
        QCOMPARE(Tree(dest), QStringList({"ers-210", "ers-220", "ers-220/default.txt", "ers-7",
                                          "ers-7/mwc.cfg", "ers-7/oda", "ers-7/oda/audio",
                                          "ers-7/oda/audio/bark.wav", "trigger.txt"}));
        QCOMPARE(Read(dest + "ers-7/oda/audio/bark.wav"), std::string("RIFF"));

        QFile changed(dest + "trigger.txt");
        QVERIFY(changed.open(QIODevice::WriteOnly));
        // Longer than the packed text on purpose: writing "wag" over it without cutting the file
        // would leave "wagnged by hand...".
        changed.write("changed by hand, longer than before");
        changed.close();
        QCOMPARE(UnzipAll(zip, dest.toStdString()), UNZIP_OK);
        QCOMPARE(Read(dest + "trigger.txt"), std::string("wag"));
    }

    void takesAsManyEntriesAsAllowed() {
        QTemporaryDir dir;
        const std::string zip = dir.filePath("many.zip").toStdString();
        ZipBuilder many;
        // Exactly the limit, which must still be accepted. All names lie directly in the folder,
        // so the count on disk equals the number of entries.
        for (std::size_t i = 0; i < UNZIP_MAX_ENTRIES; ++i) {
            many.file("e" + std::to_string(i), "");
        }
        QVERIFY(many.write(zip));
        QCOMPARE(UnzipAll(zip, dir.filePath("out/").toStdString()), UNZIP_OK);
        QCOMPARE(Tree(dir.filePath("out")).size(), qsizetype(UNZIP_MAX_ENTRIES));
    }

    void refusesBadArchives_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<std::string>("zip");

        // Each row gets a parent folder of its own; absolute names and links aim at it.
        int row = 0;
        for (const HostileZip& zip : HostileZips()) {
            // Made under root_, which lives as long as the test object, so the folder is still
            // there when the row runs.
            const QString parent = root_.filePath(QString::number(++row));
            QVERIFY(QDir().mkpath(parent));
            QTest::newRow(zip.name) << parent << zip.make(parent.toStdString() + "/");
        }
    }

    void refusesBadArchives() {
        QFETCH(QString, parent);
        QFETCH(std::string, zip);
        // The archive is kept apart from the row's parent folder, so it does not appear in the
        // listing checked below.
        const QString zipPath = root_.filePath("zips/" + QString(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(root_.filePath("zips")));
        QFile f(zipPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(zip.data(), static_cast<qint64>(zip.size()));
        f.close();

        const QString dest = parent + "/dest/";
        QCOMPARE(UnzipAll(zipPath.toStdString(), dest.toStdString()), UNZIP_FAILED);
        QStringList outside = Tree(parent);
        // Takes out the destination folder itself; the filter then drops what is inside it.
        // Whatever remains was written outside.
        outside.removeAll("dest");
        QCOMPARE(outside.filter(QRegularExpression("^(?!dest/)")), QStringList());
        // Nothing may remain inside either. A destination that was never created also gives an
        // empty list.
        QCOMPARE(Tree(dest), QStringList());
    }

    // A header that understates an entry's size passes the checks made before anything is
    // written; every reader refuses the entry once its bytes pass what it declared (reading
    // stops there, rather than at the whole archive's limit).
    void refusesAnEntryLargerThanItsHeaderSays() {
        QTemporaryDir dir;
        const QString zipPath = dir.filePath("bomb.zip");
        // The large entry holds 4 MiB of zeros, but its header is changed to declare 100 bytes.
        const std::string bytes =
            UnderstateSize(ZipBuilder()
                               .file("trigger.txt", "wag")
                               .file("ers-7/oda/audio/big.wav", std::string(4 << 20, '\0'))
                               .bytes(),
                           "ers-7/oda/audio/big.wav", 100);
        QFile f(zipPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        f.close();
        const std::string zip = zipPath.toStdString();

        QCOMPARE(UnzipAll(zip, dir.filePath("out/").toStdString()), UNZIP_FAILED);

        ZipListing listing;
        ZipFiles files;
        // The filter accepts every name, so the false entry is among those read.
        QCOMPARE(ReadZipFiles(
                     zip, 10, [](const std::string&) { return true; }, listing, files),
                 UNZIP_FAILED);
        ZipEntryBytes entry;
        QCOMPARE(ReadZip(zip, 10, "ers-7/oda/audio/big.wav", 1 << 20, listing, entry),
                 UNZIP_FAILED);
        // The entries the header describes truly are still read.
        QCOMPARE(ReadZip(zip, 10, "trigger.txt", 1 << 20, listing, entry), UNZIP_OK);
        QCOMPARE(entry.bytes, std::string("wag"));
    }

  private:
    // Shared by the data function and the rows of refusesBadArchives, and removed together with
    // the test object.
    QTemporaryDir root_;
};

QTEST_GUILESS_MAIN(ZipTest)
#include "ZipTest.moc"
