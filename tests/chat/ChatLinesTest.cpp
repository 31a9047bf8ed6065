#include <QTest>

#include "chat/ChatLines.h"

class ChatLinesTest : public QObject {
    Q_OBJECT

  private slots:
    // The tests run with TZ=UTC: 2024-03-05 07:08:09 UTC.
    void prefixesCarryTheTimeInTwoDigitFields() {
        const std::time_t when = 1709622489;
        QCOMPARE(ReceivedPrefix(when, "bob@kennelco.example/home"),
                 std::string("(07:08:09) bob@kennelco.example/home: "));
        QCOMPARE(SentPrefix(when), std::string("(07:08:09) : "));
        QCOMPARE(TimeStamp(when + 16 * 3600 + 50 * 60 + 50), std::string("(23:58:59)"));
    }

    // Days count on the calendar: one apart across a month's, a leap day's and a year's end,
    // the same from a day's first second to its last.
    void daysFollowTheCalendar_data() {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("second");
        QTest::addColumn<int>("apart");
        QTest::newRow("one day") << qint64(1709596800) << qint64(1709683199) << 0;  // 5 March
        QTest::newRow("into a leap day") << qint64(1709164799) << qint64(1709164800) << 1;
        QTest::newRow("out of a leap day") << qint64(1709251199) << qint64(1709251200) << 1;
        QTest::newRow("a new year") << qint64(1704067199) << qint64(1704067200) << 1;
        QTest::newRow("a year") << qint64(1677974400) << qint64(1709596800) << 366;
    }
    void daysFollowTheCalendar() {
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        QFETCH(int, apart);
        QCOMPARE(LocalDay(second) - LocalDay(first), long(apart));
    }

    // A saved line reads as the transcript shows it: a direction control made visible, every
    // line break one "\n".
    void savedLinesReadAsShown() {
        ChatLine line;
        line.from = "bob@kennelco.example/home";
        line.text = "one\r\ntwo\rthree \u202Efour";
        line.shownAt = 1709622489;
        QCOMPARE(SavedLine(line), std::string("(07:08:09) bob@kennelco.example/home: one\ntwo\n"
                                              "three \uFFFDfour\n"));
        line.kind = ChatLine::Kind::Sent;
        QCOMPARE(SavedLine(line), std::string("(07:08:09) : one\ntwo\nthree \uFFFDfour\n"));
        QCOMPARE(DateLine(1709622489), std::string("\u2014 Tuesday, 5 March 2024 \u2014"));
    }
};

QTEST_MAIN(ChatLinesTest)
#include "ChatLinesTest.moc"
