/*
 * Runs a table of texts against one fixed list of emoticons and checks the result, number and
 * position that the search reports. The list is rebuilt for each row, and its order matters
 * because the earliest listed trigger found in the text wins. A result of 0 means found and 1
 * means nothing matched.
 */
#include <QTest>

#include "chat/TriggerSearch.h"
#include "emoticons/EmoticonStore.h"

// Lets Qt Test carry std::string in the table's columns and in QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

EmoticonPackage Installed(const std::string& trigger, std::int32_t mcid) {
    EmoticonPackage p;
    p.fileName = trigger + ".zip";
    p.trigger = trigger;
    p.mcid = mcid;
    return p;
}

}  // namespace

class TriggerSearchTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test pairs this table with the test of the same name by the _data suffix.
    void findsTheFirstListedTrigger_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("position");
        // The list: "wag" 26502, "bark" 26500, "not installed" 0, "" 26507, "wag wag" 26503,
        // "Sit" 26510.
        QTest::newRow("one trigger") << std::string("please bark now") << 0 << 0 << 7;
        // The number is the mcid less 26500, so "wag" with 26502 gives 2, found at index 17
        // although "bark" stands at 0.
        QTest::newRow("list order beats text order")
            << std::string("bark first, then wag") << 0 << 2 << 17;
        QTest::newRow("first occurrence") << std::string("bark bark") << 0 << 0 << 0;
        QTest::newRow("a longer trigger loses to an earlier shorter one")
            << std::string("wag wag") << 0 << 2 << 0;
        QTest::newRow("letter case counts") << std::string("BARK and sit") << 1 << -1 << -1;
        // The empty trigger is listed before "Sit", so a match on it would give 7 here instead of
        // 10.
        QTest::newRow("case matches") << std::string("now Sit!") << 0 << 10 << 4;
        QTest::newRow("not installed is skipped") << std::string("not installed") << 1 << -1 << -1;
        QTest::newRow("empty trigger never matches") << std::string("hello") << 1 << -1 << -1;
        QTest::newRow("empty text") << std::string() << 1 << -1 << -1;
    }

    void findsTheFirstListedTrigger() {
        QFETCH(std::string, text);
        QFETCH(int, result);
        QFETCH(int, number);
        QFETCH(int, position);
        EmoticonStore store;
        store.packages = {Installed("wag", 26502),       Installed("bark", 26500),
                          Installed("not installed", 0), Installed("", 26507),
                          Installed("wag wag", 26503),   Installed("Sit", 26510)};
        // Both start at -1, which is what the rows without a match expect to read afterwards.
        int foundNumber = -1;
        std::size_t foundPosition = static_cast<std::size_t>(-1);
        QCOMPARE(FindTrigger(store, text, foundNumber, foundPosition), result);
        QCOMPARE(foundNumber, number);
        QCOMPARE(static_cast<int>(foundPosition), position);
    }
};

QTEST_GUILESS_MAIN(TriggerSearchTest)
#include "TriggerSearchTest.moc"
