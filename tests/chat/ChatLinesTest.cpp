/*
 * Checks the time stamps and line prefixes of a chat against one fixed moment.
 */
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
};

QTEST_MAIN(ChatLinesTest)
#include "ChatLinesTest.moc"
