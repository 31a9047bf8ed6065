/*
 * Checks the three ways WaitWhile can end: its condition turns false, its time runs out, or the
 * application quits. Timers provide the changes, so they also show that events are handled during
 * the wait.
 */
#include <QTest>
#include <QTimer>

#include "platform/NestedWait.h"

class NestedWaitTest : public QObject {
    Q_OBJECT

  private slots:
    void endsWhenTheConditionChanges() {
        bool waiting = true;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // The third tick ends the wait; a count above 3 would mean it went on too long.
            if (++ticks == 3) {
                waiting = false;
            }
        });
        timer.start(10);
        QCOMPARE(WaitWhile([&] { return waiting; }), WaitEnd::Done);
        QCOMPARE(ticks, 3);
    }

    void endsAtTheTimeLimit() {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(WaitWhile([] { return true; }, 100), WaitEnd::TimedOut);
        QVERIFY(clock.elapsed() >= 100);
    }

    void endsWhenTheApplicationQuits() {
        QTimer::singleShot(20, [] { QCoreApplication::quit(); });
        // quit() only acts inside exec(): run the wait from inside one.
        WaitEnd end = WaitEnd::Done;
        QTimer::singleShot(0, [&] { end = WaitWhile([] { return true; }, 5000); });
        QCoreApplication::exec();
        QCOMPARE(end, WaitEnd::ApplicationEnding);
        QVERIFY(IsApplicationEnding());
        // The flag outlives this test, so it is cleared for later waits.
        SetApplicationEnding(false);
    }
};

QTEST_GUILESS_MAIN(NestedWaitTest)
#include "NestedWaitTest.moc"
