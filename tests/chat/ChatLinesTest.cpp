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
        // 07:08:09 plus 16 hours, 50 minutes and 50 seconds gives 23:58:59.
        QCOMPARE(TimeStamp(when + 16 * 3600 + 50 * 60 + 50), std::string("(23:58:59)"));
    }

    // A line that came late shows when it was written, with the date when that was not
    // the day it is shown; a notice stands after the time alone.
    void linePrefixes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("sentBefore");  // seconds before it is shown; -1: none
        QTest::addColumn<QString>("prefix");
        const int received = int(ChatLine::Kind::Received);
        QTest::newRow("as it came")
            << received << qint64(-1) << "(07:08:09) bob@kennelco.example/home: ";
        QTest::newRow("written earlier today")
            << received << qint64(7 * 3600) << "(00:08:09) bob@kennelco.example/home: ";
        QTest::newRow("written yesterday") << received << qint64(7 * 3600 + 9 * 60)
                                           << "(2024-03-04 23:59:09) "
                                              "bob@kennelco.example/home: ";
        QTest::newRow("written a year before")
            << int(ChatLine::Kind::Sent) << qint64(366 * 24 * 3600) << "(2023-03-05 07:08:09) : ";
        QTest::newRow("a notice") << int(ChatLine::Kind::Notice) << qint64(-1) << "(07:08:09) ";
    }
    void linePrefixes() {
        QFETCH(int, kind);
        QFETCH(qint64, sentBefore);
        QFETCH(QString, prefix);
        ChatLine line;
        line.kind = ChatLine::Kind(kind);
        line.from = "bob@kennelco.example/home";
        line.shownAt = 1709622489;  // 2024-03-05 07:08:09 UTC
        if (sentBefore >= 0) {
            line.sentTime = line.shownAt - sentBefore;
        }
        QCOMPARE(QString::fromStdString(LinePrefix(line)), prefix);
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
