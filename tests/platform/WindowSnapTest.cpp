/*
 * Checks SnapToWorkArea, which moves a proposed window rectangle onto an edge of the work area
 * when it is less than 10 px away, on either side of that edge, and keeps its size. The table
 * tries the limit at the edges one by one, and the last test plays a whole drag.
 */
#include <QTest>

#include "platform/WindowSnap.h"

// A screen of 1024 x 768 with a 28 px panel along its top and a 48 px dock on its left.
const QRect kWorkArea(48, 28, 976, 740);

class WindowSnapTest : public QObject {
    Q_OBJECT

  private slots:
    void snapsOntoNearEdges_data() {
        QTest::addColumn<QRect>("proposed");
        QTest::addColumn<QPoint>("landsAt");
        const QSize size(300, 400);
        const auto at = [&](int x, int y) { return QRect(QPoint(x, y), size); };
        QTest::newRow("far from every edge") << at(300, 200) << QPoint(300, 200);
        QTest::newRow("9 px from the left") << at(57, 200) << QPoint(48, 200);
        QTest::newRow("10 px from the left") << at(58, 200) << QPoint(58, 200);
        QTest::newRow("9 px past the left") << at(39, 200) << QPoint(48, 200);
        QTest::newRow("10 px past the left") << at(38, 200) << QPoint(38, 200);
        // The work area ends at 48 + 976 = 1024. At x = 715 the window ends at 1015, 9 px short,
        // and moves to 1024 - 300 = 724.
        QTest::newRow("9 px from the right") << at(1024 - 300 - 9, 200) << QPoint(724, 200);
        QTest::newRow("10 px from the right") << at(1024 - 300 - 10, 200) << QPoint(714, 200);
        QTest::newRow("9 px from the top") << at(300, 37) << QPoint(300, 28);
        QTest::newRow("10 px from the top") << at(300, 38) << QPoint(300, 38);
        QTest::newRow("9 px from the bottom") << at(300, 768 - 400 - 9) << QPoint(300, 368);
        // The two axes snap independently: the right side is 4 px past its edge and the top 2 px
        // below its own.
        QTest::newRow("into a corner") << at(1024 - 300 + 4, 30) << QPoint(724, 28);
        // Near both sides: the left (and the top) win.
        QTest::newRow("wider than the work area less 20")
            << QRect(52, 200, 976 - 12, 100) << QPoint(48, 200);
        // The top is 3 px from its edge and the bottom, at 761, is 7 px from 768. Were the bottom
        // to win, y would be 38.
        QTest::newRow("taller than the work area less 20")
            << QRect(300, 31, 100, 740 - 10) << QPoint(300, 28);
        QTest::newRow("wider than the work area") << QRect(40, 200, 1100, 100) << QPoint(48, 200);
    }

    void snapsOntoNearEdges() {
        QFETCH(QRect, proposed);
        QFETCH(QPoint, landsAt);
        const QRect result = SnapToWorkArea(proposed, kWorkArea);
        QCOMPARE(result.topLeft(), landsAt);
        QCOMPARE(result.size(), proposed.size());
    }

    // Dragged on after snapping, the window follows the cursor again once out of reach.
    void comesFreeAgain() {
        const QSize size(200, 200);
        QList<int> lefts;
        // These are the positions the cursor asks for, not the snapped ones. 56 gives 48 on the
        // way in and on the way out, and 58, 10 px away, is free.
        for (const int x : {70, 60, 56, 50, 56, 57, 58, 64}) {
            lefts << SnapToWorkArea(QRect(QPoint(x, 300), size), kWorkArea).left();
        }
        QCOMPARE(lefts, (QList<int>{70, 60, 48, 48, 48, 48, 58, 64}));
    }
};

QTEST_APPLESS_MAIN(WindowSnapTest)
#include "WindowSnapTest.moc"
