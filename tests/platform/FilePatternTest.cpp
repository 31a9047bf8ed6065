/*
 * Checks file name patterns, folder listing and the lookup of paths in any case. The pattern
 * matcher runs on a table of plain strings, while the other two work on files that Touch makes in
 * a temporary folder. Qt Test runs a test method once for each row of the `_data` method named
 * after it. Several files differ only in case, so the temporary folder must be on a case-sensitive
 * file system.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Creates the parent folders first, as opening a file does not. A failed QVERIFY returns from this
// helper only, so the calling test goes on, though marked as failed.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

}  // namespace

class FilePatternTest : public QObject {
    Q_OBJECT

  private slots:
    void matches_data() {
        QTest::addColumn<std::string>("pattern");
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("expected");
        const struct {
            const char* pattern;
            const char* name;
            bool expected;
        } rows[] = {
            {"*.zip", "wag.zip", true},
            {"*.zip", "WAG.ZIP", true},
            {"*.zip", "wag.Zip", true},
            {"*.zip", ".zip", true},
            {"*.zip", "wag.zip.bak", false},
            {"*.zip", "wagzip", false},
            {"*.???", "bark.wav", true},
            {"*.???", "a.b", true},
            {"*.???", "a.bc", true},
            {"*.???", "a.tar.gz", true},
            {"*.???", "bark.wave", false},
            {"*.???", "bark.", false},
            {"*.???", "bark", false},
            {"*.???", "a.b.", false},
            {"*.*", "anything", true},
            {"*.*", "", true},
            {"*", "x.y", true},
            {"a?c", "abc", true},
            {"a?c", "a.c", false},
        };
        for (const auto& r : rows) {
            QTest::addRow("%s %s", r.pattern, r.name)
                << std::string(r.pattern) << std::string(r.name) << r.expected;
        }
    }

    void matches() {
        QFETCH(std::string, pattern);
        QFETCH(std::string, name);
        QFETCH(bool, expected);
        QCOMPARE(MatchesPattern(name, pattern), expected);
    }

    // Names sort without regard to case, and those equal but for case put capitals first: "A.ZIP",
    // "a.zip", "B.Zip", "b.zip". Folders that match are listed too.
    void listsMatchingNamesInNameOrder() {
        QTemporaryDir dir;
        for (const char* name : {"b.zip", "A.ZIP", "c.txt", "a.zip", "B.Zip"}) {
            Touch(dir.filePath(name));
        }
        QVERIFY(QDir().mkpath(dir.filePath("folder.zip")));
        QCOMPARE(ListFolder(dir.path().toStdString() + "/", "*.zip"),
                 (std::vector<std::string>{"A.ZIP", "a.zip", "B.Zip", "b.zip", "folder.zip"}));
        // Starts as true so that the check proves ListFolder cleared it; the empty list alone
        // would look like a folder without matches.
        bool complete = true;
        QCOMPARE(ListFolder(dir.filePath("missing").toStdString(), "*", &complete),
                 std::vector<std::string>());
        QVERIFY(!complete);
    }

    void resolvesEachComponentInAnyCase_data() {
        QTest::addColumn<std::string>("asked");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("exact") << std::string("OPEN-R/MW/CONF/x.cfg")
                               << std::string("OPEN-R/MW/CONF/x.cfg");
        QTest::newRow("other case")
            << std::string("open-r/mw/conf/X.CFG") << std::string("OPEN-R/MW/CONF/x.cfg");
        // "open-r" is found as "OPEN-R", but nothing matches "new", so from there on the path
        // stays as asked.
        QTest::newRow("missing rest kept")
            << std::string("open-r/MW/new/Deeper/file") << std::string("OPEN-R/MW/new/Deeper/file");
        QTest::newRow("final slash kept") << std::string("open-r/mw/") << std::string("OPEN-R/MW/");
        QTest::newRow("exact wins over another case")
            << std::string("Ers-7/Mwc.cfg") << std::string("Ers-7/Mwc.cfg");
        // "ers-7" fits both "ERS-7" and "Ers-7"; capitals sort first, so "ERS-7" is taken, and in
        // it "MWC.cfg" before "mwc.cfg".
        QTest::newRow("first in name order")
            << std::string("ers-7/MWC.CFG") << std::string("ERS-7/MWC.cfg");
    }

    void resolvesEachComponentInAnyCase() {
        QFETCH(std::string, asked);
        QFETCH(std::string, expected);
        QTemporaryDir dir;
        Touch(dir.filePath("OPEN-R/MW/CONF/x.cfg"));
        Touch(dir.filePath("Ers-7/Mwc.cfg"));
        Touch(dir.filePath("ERS-7/MWC.cfg"));
        Touch(dir.filePath("ERS-7/mwc.cfg"));
        const std::string root = dir.path().toStdString() + "/";
        QCOMPARE(ResolveCaseInsensitive(root + asked), root + expected);
    }
};

QTEST_GUILESS_MAIN(FilePatternTest)
#include "FilePatternTest.moc"
