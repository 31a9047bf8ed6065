#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "platform/Zip.h"
#include "tests/support/ZipBuilder.h"

Q_DECLARE_METATYPE(std::string)

namespace {

std::string Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// Every file and folder below the folder, relative to it.
QStringList Tree(const QString& folder) {
    QStringList out;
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
        changed.write("changed by hand, longer than before");
        changed.close();
        QCOMPARE(UnzipAll(zip, dest.toStdString()), UNZIP_OK);
        QCOMPARE(Read(dest + "trigger.txt"), std::string("wag"));
    }

    void refusesBadArchives_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<std::string>("zip");
        QTest::addColumn<bool>("nothingWritten");

        // Each row gets a parent folder of its own; absolute names and links aim at it.
        int row = 0;
        auto add = [&](const char* name, const std::function<std::string(const std::string&)>& make,
                       bool nothingWritten = true) {
            const QString parent = root_.filePath(QString::number(++row));
            QVERIFY(QDir().mkpath(parent));
            QTest::newRow(name) << parent << make(parent.toStdString() + "/") << nothingWritten;
        };
        add("not a zip", [](auto&) { return std::string("plain text, not an archive"); });
        add("empty file", [](auto&) { return std::string(); });
        add("truncated", [](auto&) {
            return ZipBuilder()
                .stored()
                .file("trigger.txt", "wag")
                .file("ers-7/mwc.cfg", std::string(5000, 'x'))
                .bytes()
                .substr(0, 3000);
        });
        add("dot-dot", [](auto&) { return ZipBuilder().file("../evil.txt", "x").bytes(); });
        add("dot-dot inside",
            [](auto&) { return ZipBuilder().file("a/../../evil.txt", "x").bytes(); });
        add("dot-dot with backslashes",
            [](auto&) { return ZipBuilder().file("a\\..\\..\\evil.txt", "x").bytes(); });
        add("absolute", [](auto& p) { return ZipBuilder().file(p + "evil.txt", "x").bytes(); });
        add("symbolic link", [](auto& p) {
            return ZipBuilder().symlink("link", p).file("link/evil.txt", "x").bytes();
        });
        add("encrypted",
            [](auto&) { return ZipBuilder().encrypt("pw").file("trigger.txt", "x").bytes(); });
        add("a good entry, then dot-dot", [](auto&) {
            return ZipBuilder().file("trigger.txt", "x").file("../evil.txt", "y").bytes();
        });
        add("nested very deep", [](auto&) {
            std::string deep;
            for (int i = 0; i < 150; ++i) {
                deep += "d/";
            }
            return ZipBuilder().file(deep + "x.txt", "x").bytes();
        });
        add("100,000 tiny entries", [](auto&) {
            ZipBuilder many;
            for (int i = 0; i < 100000; ++i) {
                many.file("e" + std::to_string(i), "");
            }
            return many.bytes();
        });
        add("expands beyond the limit", [](auto&) {
            return ZipBuilder().file("big.bin", std::string(UNZIP_MAX_EXPANDED, '\0')).bytes();
        });
    }

    void refusesBadArchives() {
        QFETCH(QString, parent);
        QFETCH(std::string, zip);
        QFETCH(bool, nothingWritten);
        const QString zipPath = root_.filePath("zips/" + QString(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(root_.filePath("zips")));
        QFile f(zipPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(zip.data(), static_cast<qint64>(zip.size()));
        f.close();

        const QString dest = parent + "/dest/";
        QCOMPARE(UnzipAll(zipPath.toStdString(), dest.toStdString()), UNZIP_FAILED);
        QStringList outside = Tree(parent);
        outside.removeAll("dest");
        QCOMPARE(outside.filter(QRegularExpression("^(?!dest/)")), QStringList());
        if (nothingWritten) {
            QCOMPARE(Tree(dest), QStringList());
        }
    }

  private:
    QTemporaryDir root_;
};

QTEST_GUILESS_MAIN(ZipTest)
#include "ZipTest.moc"
