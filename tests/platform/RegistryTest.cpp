/*
 * Checks what Registry keeps on disk: values of each type, awkward names, removed sections, file
 * permissions and a damaged file. Each test first sets up a TempConfigHome, under which the file
 * then lies, and writes through a Registry in an inner block. That object is gone before a second
 * one reads, so the checks cover what was saved rather than what the writer still held.
 */
#include <QFile>
#include <QTest>

#include "platform/Registry.h"
#include "tests/support/TempConfigHome.h"

class RegistryTest : public QObject {
    Q_OBJECT

  private slots:
    void valuesRoundTripByType() {
        TempConfigHome home;
        // Zeros at both ends, a line break and bytes above 0x7f: handled as a C string the record
        // would have length 0, and as text it could be altered.
        const Bytes record = {0, 1, 2, 0xff, 0x80, '\n', 0};
        {
            Registry reg;
            reg.WriteInt("Settings", "StartMinimized", 1);
            reg.WriteInt("Settings", "Negative", -5);
            reg.WriteText("Settings", "Username", "alice");
            reg.WriteBinary("Settings", "Password", record);
        }
        Registry reg;
        QCOMPARE(reg.ReadInt("Settings", "StartMinimized"), std::optional<std::int32_t>(1));
        // With a default the result is a plain value; without one it is an optional, empty when
        // nothing fits.
        QCOMPARE(reg.ReadInt("Settings", "Negative", 0), -5);
        QCOMPARE(reg.ReadText("Settings", "Username"), std::optional<std::string>("alice"));
        QVERIFY(reg.ReadBinary("Settings", "Password") == record);
        QVERIFY(!reg.ReadInt("Settings", "Absent"));
        QCOMPARE(reg.ReadText("Settings", "Absent", "x"), std::string("x"));
        // A binary value is not a number or a text, and a text is not binary.
        QVERIFY(!reg.ReadInt("Settings", "Password"));
        // A value of the wrong type reads as absent instead of being converted.
        QVERIFY(!reg.ReadBinary("Settings", "Username"));
    }

    void namesWithSeparatorsRoundTrip() {
        TempConfigHome home;
        // The names hold characters that separate or escape in a settings file. "a/b.zip" and
        // "a\b.zip" must stay two names, and "%2F.zip" must come back literally, not as "/.zip".
        const std::vector<std::string> names = {"a/b.zip", "a\\b.zip",          "100%.zip",
                                                "%2F.zip", "plain.zip.trigger", "sp ace.zip"};
        {
            Registry reg;
            int i = 0;
            for (const auto& n : names) {
                // The numbers 1 to 6 differ, so two names falling onto one key would show: if the
                // first two shared a key, the first would read 2.
                reg.WriteInt("Emoticon", n, ++i);
            }
        }
        Registry reg;
        int i = 0;
        for (const auto& n : names) {
            QCOMPARE(reg.ReadInt("Emoticon", n, 0), ++i);
        }
        // The listing has to return the names as they were given, not in their stored form;
        // sorting both sides leaves the order open.
        auto listed = reg.ValueNames("Emoticon");
        std::sort(listed.begin(), listed.end());
        auto expected = names;
        std::sort(expected.begin(), expected.end());
        QVERIFY(listed == expected);
    }

    void deleteSectionRemovesOnlyIt() {
        TempConfigHome home;
        {
            Registry reg;
            reg.WriteText("Jabber servers", "server1", "a");
            reg.WriteText("Jabber servers", "server2", "b");
            reg.WriteText("Settings", "Username", "u");
        }
        {
            Registry reg;
            // Deleting and writing again happen in one Registry: the later value must survive the
            // deletion, while server2 must not come back from the file.
            reg.DeleteSection("Jabber servers");
            reg.WriteText("Jabber servers", "server1", "c");
        }
        Registry reg;
        QCOMPARE(reg.ValueNames("Jabber servers"), std::vector<std::string>{"server1"});
        QCOMPARE(reg.ReadText("Jabber servers", "server1", ""), std::string("c"));
        QCOMPARE(reg.ReadText("Settings", "Username", ""), std::string("u"));
    }

    void fileIsOwnerOnly() {
        TempConfigHome home;
        {
            Registry reg;
            reg.WriteText("Settings", "Username", "u");
        }
        const QString path = QString::fromStdString(Registry::FilePath());
        QVERIFY(path.startsWith(home.path()));
        QVERIFY(path.endsWith("Kennelco/Kennelco Pawpalio.ini"));
        // The mask of rights for group and others; a file only its owner can use has none of these
        // bits.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
        {
            // Checked again after a second save, because a save that replaces the file would give
            // it the mode of a new one.
            Registry reg;
            reg.WriteText("Settings", "Username", "v");
        }
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    }

    void damagedFileKeepsWhatCanBeRead() {
        TempConfigHome home;
        {
            Registry reg;
            reg.WriteText("Settings", "Username", "keep");
        }
        QFile file(QString::fromStdString(Registry::FilePath()));
        QVERIFY(file.open(QIODevice::Append));
        // Adds a second [Settings] block with a text where a number belongs, a good number, a line
        // without "=", raw bytes, and a section whose name has an escaped space. The writer is
        // already gone, so it cannot save over this.
        file.write(
            "\n[Settings]\nStartMinimized=yes please\nHideWhenMinimized=1\n"
            "garbage line without equals\n\x01\x02\xff\n[Window%20Position]\n"
            "Main=@ByteArray(\\0\\x1)\n");
        file.close();
        Registry reg;
        // One bad line costs only itself: the name from the first block stays, "yes please" is no
        // number and reads as absent, and the 1 on the line after it still counts.
        QCOMPARE(reg.ReadText("Settings", "Username", ""), std::string("keep"));
        QVERIFY(!reg.ReadInt("Settings", "StartMinimized"));
        QCOMPARE(reg.ReadInt("Settings", "HideWhenMinimized", 0), 1);
        // "%20" in the section name is read as a space; only the presence of the value is checked,
        // not its bytes.
        QVERIFY(reg.ReadBinary("Window Position", "Main").has_value());
    }
};

QTEST_GUILESS_MAIN(RegistryTest)
#include "RegistryTest.moc"
