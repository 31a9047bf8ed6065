// The emoticon folder read by a worker: the store keeps what it held until the list comes,
// then holds the folder's packages with the saved catalogue over them.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "emoticons/PackageScan.h"
#include "platform/Registry.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/ZipBuilder.h"

namespace {

bool WritePackage(const QString& path, const std::string& trigger) {
    return ZipBuilder()
        .file("trigger.txt", trigger)
        .file("ers-7/mwc.cfg", "")
        .write(path.toStdString());
}

// Per package "file trigger selected mcid".
QStringList Listed(const EmoticonStore& store) {
    QStringList lines;
    for (const EmoticonPackage& p : store.packages) {
        lines << QString::fromStdString(p.fileName + " " + p.trigger + " " +
                                        std::to_string(p.selectedModels) + " " +
                                        std::to_string(p.mcid));
    }
    return lines;
}

EmoticonPackage Old() {
    EmoticonPackage p;
    p.fileName = "old.zip";
    p.trigger = "old";
    return p;
}

}  // namespace

class PackageScanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;
    std::unique_ptr<QTemporaryDir> folder;

    std::string Folder() const { return folder->path().toStdString() + "/"; }
    QString Path(const char* name) const { return folder->filePath(QString::fromUtf8(name)); }

  private slots:
    void init() {
        home = std::make_unique<TempConfigHome>();
        folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        folder.reset();
        home.reset();
    }

    // Until the worker is done the store holds what it held, and a second start changes
    // nothing; then the packages of both folders that read (the user's winning a name clash),
    // in name order, with their saved values. A broken ZIP and one without a trigger are left
    // out without a word, as ever.
    void theListComesWithItsCatalogue() {
        QVERIFY(WritePackage(Path("b.zip"), "*b*"));
        QVERIFY(WritePackage(Path("a.zip"), "*a*"));
        const QString own = QString::fromStdString(UserEmoticonFolder());
        QVERIFY(QDir().mkpath(own));
        QVERIFY(WritePackage(own + "a.zip", "*own a*"));
        QFile broken(Path("c.zip"));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("PK\x03\x04 not a zip") > 0);
        broken.close();
        QVERIFY(ZipBuilder().file("ers-7/mwc.cfg", "").write(Path("d.zip").toStdString()));
        {
            Registry catalogue;
            catalogue.WriteInt(CATALOGUE_SECTION, "b.zip", 8);
            catalogue.WriteText(CATALOGUE_SECTION, "b.zip.trigger", "*bee*");
            catalogue.WriteInt(CATALOGUE_SECTION, "b.zip.mcid", 26501);
        }
        EmoticonStore store;
        store.packages = {Old()};
        PackageScan scan(store);
        QSignalSpy started(&scan, &PackageScan::Started);
        QSignalSpy finished(&scan, &PackageScan::Finished);
        ScriptedPrompts prompts;

        scan.Start(Folder());
        QCOMPARE(started.count(), 1);
        QVERIFY(scan.Reading());
        QCOMPARE(Listed(store), QStringList{"old.zip old 0 0"});
        scan.Start("/nowhere/");
        QCOMPARE(started.count(), 1);

        QVERIFY(finished.wait());
        QVERIFY(!scan.Reading());
        QCOMPARE(Listed(store), (QStringList{"a.zip *own a* 0 0", "b.zip *bee* 8 26501"}));
        QCOMPARE(store.packages[0].folder, own.toStdString());
        QCOMPARE(finished.count(), 1);
        QVERIFY(prompts.shown.empty());
    }

    // "Re&fresh" asks first; on Yes the folder and the saved catalogue are read anew and what
    // was edited since is dropped.
    void refreshAsksFirst() {
        QVERIFY(WritePackage(Path("a.zip"), "a"));
        EmoticonStore store;
        PackageScan scan(store);
        QSignalSpy finished(&scan, &PackageScan::Finished);
        scan.Start(Folder());
        QVERIFY(finished.wait());
        store.packages[0].trigger = "saved";
        store.packages[0].mcid = 26500;
        store.SaveCatalogue();
        store.packages[0].trigger = "edited";
        QVERIFY(WritePackage(Path("b.zip"), "b"));
        ScriptedPrompts prompts;
        prompts.answer(Prompts::Answer::No);
        prompts.answer(Prompts::Answer::Yes);

        QVERIFY(!scan.Refresh());
        QVERIFY(!scan.Reading());
        QCOMPARE(Listed(store), QStringList{"a.zip edited 0 26500"});
        QVERIFY(scan.Refresh());
        QVERIFY(finished.wait());
        QCOMPARE(Listed(store), (QStringList{"a.zip saved 0 26500", "b.zip b 0 0"}));
        QCOMPARE(prompts.texts(),
                 (std::vector<std::string>{"Refresh emoticon list and lose recent changes?",
                                           "Refresh emoticon list and lose recent changes?"}));
        QCOMPARE(prompts.shown[0].buttons, Prompts::Buttons::YesNo);
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Warning);
    }

    // A scan let go while its worker reads (the program ending) stops it and leaves the store
    // as it was.
    void aScanLetGoWhileReadingLeavesTheStore() {
        for (int i = 0; i < 300; ++i) {
            QVERIFY(WritePackage(folder->filePath(QString("p%1.zip").arg(i, 3, 10, QChar('0'))),
                                 "*p*"));
        }
        EmoticonStore store;
        store.packages = {Old()};
        {
            PackageScan scan(store);
            scan.Start(Folder());
        }
        QCoreApplication::processEvents();
        QCOMPARE(Listed(store), QStringList{"old.zip old 0 0"});
    }
};

QTEST_GUILESS_MAIN(PackageScanTest)
#include "PackageScanTest.moc"
