/*
 * Checks the parser of the text configuration an emoticon carries, by writing a small file and
 * comparing the result code, the message and the lists that were kept. A file has the line "#MWC
 * 1.0", a line with the totals of entries and actions, and then entries, each followed by its
 * actions. The codes are 0 for success, 1 for a syntax error, 2 for totals that do not match and 3
 * for a file that cannot be opened. Most cases are rows of results_data, which pin down token
 * rules and line counting through the exact message.
 */
#include <QDir>
#include <QTest>

#include "formats/MwcConfig.h"
#include "tests/formats/FormatFixtures.h"

namespace {

const QByteArray HEADER = "#MWC 1.0\n";
// A valid file that sits on the limits: the largest 31-bit integer, the largest 32-bit hex number,
// a hex number with sixteen digits but a small value, and a name that ends in '#'.
const QByteArray GOOD =
    "#MWC 1.0\n"
    "2 3\n"
    "26500 2\n"
    "CMAGENTMOTIONPERFORMER a_Sit_01 1 0 0x0 0x1F 0\n"
    "cmAgentSoundPerformer s_bark 2147483647 65535 0xffffffff 0x0000000000000001 7\n"
    "26501 1\n"
    "CMAGENTEARLIGHT l_ear# 0 1 0x10 0x20 2\n";

}  // namespace

class MwcConfigTest : public QObject {
    Q_OBJECT

  private slots:
    // Names must come back in the letter case they were written in, and both totals and lists must
    // match the file.
    void parsesEveryValue() {
        FixtureDir dir;
        CMwcConfig config;
        // Filled beforehand to show that a successful parse clears the message.
        std::string message = "stale";
        QCOMPARE(config.ParseMwcFile(dir.write("mwc.cfg", GOOD), message), 0);
        QCOMPARE(message, std::string());
        QCOMPARE(config.declaredEntries(), 2);
        QCOMPARE(config.declaredActions(), 3);
        const std::vector<MwcEntry> entries = {{26500, 2}, {26501, 1}};
        QVERIFY(config.entries() == entries);
        const std::vector<MwcAction> actions = {
            {"CMAGENTMOTIONPERFORMER", "a_Sit_01", 1, 0, 0x0, 0x1f, 0},
            {"cmAgentSoundPerformer", "s_bark", 2147483647, 65535, 0xffffffff, 1, 7},
            {"CMAGENTEARLIGHT", "l_ear#", 0, 1, 0x10, 0x20, 2},
        };
        QVERIFY(config.actions() == actions);
    }

    void results_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");

        const QByteArray entry = "1 1\n26500 1\n";
        const QByteArray action = "A b 1 0 0x0 0x0 0\n";
        QTest::newRow("CR LF line ends")
            << QByteArray(GOOD).replace("\n", "\r\n") << 0 << QString();
        // Once an action is complete, a token that can start neither an entry nor an action ends
        // the list without an error.
        QTest::newRow("what follows the last action is not read")
            << HEADER + entry + action + "-- end of file\n#" << 0 << QString();
        // Two entries with two actions each give 4 actions, while the totals line says 5.
        QTest::newRow("totals disagree, lists complete")
            << HEADER + "2 5\n1 2\n" + action + action + "2 2\n" + action + action << 2
            << "Warning: Totals do not match number of actions.";

        QTest::newRow("no leading hash")
            << QByteArray("MWC 1.0\n1 1\n") << 1
            << "Parse error around line 1: Expected '#', received 'MWC'.";
        QTest::newRow("empty file")
            << QByteArray() << 1 << "Parse error around line 1: Expected '#', received ''.";
        // The length 7 is given because the zero byte would otherwise end the string after one
        // byte.
        QTest::newRow("binary garbage") << QByteArray("\xff\x00\x01#MWC", 7) << 1
                                        << "Parse error around line 1: Expected '#', received ''.";
        // The version is compared as text, so a number of equal value is refused.
        QTest::newRow("version 1.00")
            << QByteArray("#MWC 1.00\n") << 1
            << "Parse error around line 1: Expected '1.0', received '1.00'.";
        QTest::newRow("version as integer")
            << QByteArray("#MWC 1\n") << 1
            << "Parse error around line 1: Expected '1.0', received '1'.";
        QTest::newRow("lower-case MWC")
            << QByteArray("#mwc 1.0\n") << 1
            << "Parse error around line 1: Expected 'MWC', received 'mwc'.";
        QTest::newRow("hash after a letter belongs to the identifier")
            << QByteArray("#MWC# 1.0\n") << 1
            << "Parse error around line 1: Expected 'MWC', received 'MWC#'.";
        // The sign is a token of its own without text, hence the empty quotes; negative numbers
        // cannot be written.
        QTest::newRow("minus sign is an empty Other token")
            << HEADER + entry + "A b -1 0 0x0 0x0 0\n"
            << 1 << "Parse error around line 4: Expected integer, received ''.";
        QTest::newRow("float where an integer is due")
            << HEADER + "1.5 1\n"
            << 1 << "Parse error around line 2: Expected integer, received '1.5'.";
        // The 12 is taken as a complete integer, and x is then what stands in the place of the
        // next one. Only an x after a single digit continues the number as hex.
        QTest::newRow("x after two digits ends the number")
            << HEADER + entry + "A b 12x 0 0x0 0x0 0\n"
            << 1 << "Parse error around line 4: Expected integer, received 'x'.";
        // An entry needs at least one action, so the 2 of the next entry comes too early.
        QTest::newRow("entry without an action")
            << HEADER + "1 1\n26500 1\n2 2\n"
            << 1 << "Parse error around line 4: Expected identifier, received '2'.";
        QTest::newRow("no entry at all")
            << HEADER + "0 0\n"
            << 1 << "Parse error around line 3: Expected integer, received ''.";
        QTest::newRow("action cut by the end of the file")
            << HEADER + entry + "A b 1 0 0x0" << 1
            << "Parse error around line 4: Expected hex number, received ''.";
        QTest::newRow("end after a final line feed is on the line below")
            << HEADER + entry << 1
            << "Parse error around line 4: Expected identifier, received ''.";
        // Compare the row above: without the last line feed the count stays at 3.
        QTest::newRow("end without a final line feed is on the last line")
            << HEADER + "1 1\n26500 1" << 1
            << "Parse error around line 3: Expected identifier, received ''.";
        QTest::newRow("line feed pushed back after a token counts once")
            << HEADER + "1\nfoo\n\n"
            << 1 << "Parse error around line 3: Expected integer, received 'foo'.";
        QTest::newRow("carriage return alone ends no line")
            << QByteArray("#MWC 1.0\r1 1\r-\r") << 1
            << "Parse error around line 1: Expected integer, received ''.";
        QTest::newRow("byte above 0x7F starts no identifier")
            << HEADER + entry + "\xe4gent b 1 0 0x0 0x0 0\n"
            << 1 << "Parse error around line 4: Expected identifier, received ''.";

        // 2147483647 is accepted as a number, so the result is only the warning: one entry was
        // read where that many were declared. Reading therefore stops at the end of the list and
        // not at the declared count.
        QTest::newRow("largest decimal") << HEADER + "2147483647 1\n1 1\n" + action << 2
                                         << "Warning: Totals do not match number of actions.";
        // One more than the row above, 2 to the power of 31, is refused, and the message still
        // shows all its digits.
        QTest::newRow("decimal beyond 31 bits")
            << HEADER + "2147483648 1\n"
            << 1 << "Parse error around line 2: Expected integer, received '2147483648'.";
        QTest::newRow("decimal beyond 32 bits")
            << HEADER + "1 99999999999999999999\n"
            << 1 << "Parse error around line 2: Expected integer, received '99999999999999999999'.";
        QTest::newRow("hex written with X")
            << HEADER + entry + "A b 1 0 0X1F 0x0 0\n"
            << 1 << "Parse error around line 4: Expected hex number, received '0X1F'.";
        // A single digit before the x makes this one token, so the message shows it whole; the
        // check for the leading 0 comes on top.
        QTest::newRow("hex with a first digit other than 0")
            << HEADER + entry + "A b 1 0 1x1F 0x0 0\n"
            << 1 << "Parse error around line 4: Expected hex number, received '1x1F'.";
        QTest::newRow("hex without digits")
            << HEADER + entry + "A b 1 0 0x 0x0 0\n"
            << 1 << "Parse error around line 4: Expected hex number, received '0x'.";
        // The value 2 to the power of 32 is too large, not the number of digits: GOOD holds a
        // longer hex number that passes.
        QTest::newRow("hex beyond 32 bits")
            << HEADER + entry + "A b 1 0 0x0 0x100000000 0\n"
            << 1 << "Parse error around line 4: Expected hex number, received '0x100000000'.";
        QTest::newRow("integer where hex is due")
            << HEADER + entry + "A b 1 0 16 0x0 0\n"
            << 1 << "Parse error around line 4: Expected hex number, received '16'.";
        QTest::newRow("hex where an integer is due")
            << HEADER + "0x1 1\n"
            << 1 << "Parse error around line 2: Expected integer, received '0x1'.";

        // 1048576 bytes in one token; the message must repeat them all, without a cut.
        const QByteArray huge(1 << 20, 'a');
        QTest::newRow("1 MiB identifier where an integer is due")
            << HEADER + huge + "\n"
            << 1
            << "Parse error around line 2: Expected integer, received '" + QString(huge) + "'.";
    }

    // Runs one row with a new parser, so no state passes from row to row.
    void results() {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        QFETCH(QString, message);
        FixtureDir dir;
        CMwcConfig config;
        std::string got;
        QCOMPARE(config.ParseMwcFile(dir.write("mwc.cfg", text), got), result);
        QCOMPARE(QString::fromStdString(got), message);
    }

    // Result 2 is a warning: the totals are kept as declared, 2 and 5, beside the 2 entries and 4
    // actions that were really read.
    void totalsMismatchKeepsBothLists() {
        FixtureDir dir;
        const QByteArray action = "A b 1 0 0x0 0x0 0\n";
        CMwcConfig config;
        std::string message;
        const QByteArray text = HEADER + "2 5\n1 2\n" + action + action + "2 2\n" + action + action;
        QCOMPARE(config.ParseMwcFile(dir.write("mwc.cfg", text), message), 2);
        QCOMPARE(config.declaredEntries(), 2);
        QCOMPARE(config.declaredActions(), 5);
        QCOMPARE(config.entries().size(), std::size_t{2});
        QCOMPARE(config.actions().size(), std::size_t{4});
    }

    // The second entry breaks off inside its action. Neither that action nor its entry 26501 is
    // kept, as an entry is stored only after its actions, while the declared totals stay.
    void syntaxErrorKeepsWhatCameBefore() {
        FixtureDir dir;
        const QByteArray text = HEADER + "2 2\n26500 1\nA first 1 0 0x0 0x0 0\n26501 1\nB second 1";
        CMwcConfig config;
        std::string message;
        QCOMPARE(config.ParseMwcFile(dir.write("mwc.cfg", text), message), 1);
        QCOMPARE(config.declaredEntries(), 2);
        QVERIFY(config.entries() == (std::vector<MwcEntry>{{26500, 1}}));
        QCOMPARE(config.actions().size(), std::size_t{1});
        QCOMPARE(config.actions()[0].dataName, std::string("first"));
    }

    void unopenableFileIsNoEmoticon_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("absent") << "absent.cfg";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a pipe, never waited for") << "pipe";
    }

    void unopenableFileIsNoEmoticon() {
        QFETCH(QString, name);
        FixtureDir dir;
        // Folder and pipe are made for every row, and the row's name picks one; "absent.cfg" is
        // never created.
        QVERIFY(QDir().mkdir(QString::fromStdString(dir.path("folder"))));
        dir.pipe("pipe");
        CMwcConfig config;
        std::string message;
        // A parse replaces what an earlier one left.
        QCOMPARE(config.ParseMwcFile(dir.write("mwc.cfg", GOOD), message), 0);
        // Uses the parser that has just read GOOD, so the zeros and empty lists below prove that a
        // failed open clears the earlier contents.
        QCOMPARE(config.ParseMwcFile(dir.path(name), message), 3);
        QCOMPARE(message, std::string("No emoticon in this directory."));
        QCOMPARE(config.declaredEntries(), 0);
        QCOMPARE(config.declaredActions(), 0);
        QVERIFY(config.entries().empty());
        QVERIFY(config.actions().empty());
    }
};

// QCoreApplication is enough here, as the tests only read and write files.
QTEST_GUILESS_MAIN(MwcConfigTest)
#include "MwcConfigTest.moc"
