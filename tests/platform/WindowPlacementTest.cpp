/*
 * Covers the saved window record and the geometry used when a window is placed. EncodePlacement
 * and DecodePlacement turn a placement into bytes and back, and StorePlacement and LoadPlacement
 * carry those bytes through the Registry. FitIntoWorkArea and CascadeFrame are checked by tables
 * of rectangles alone, so no window or screen is needed.
 */
#include <QTest>

#include "platform/WindowPlacement.h"
#include "tests/support/TempConfigHome.h"

namespace {

// Writes each number as four bytes, lowest first: 44 gives 2c 00 00 00 and -8 gives f8 ff ff ff.
// This spells out the expected record without using the encoder under test.
Bytes Le(std::initializer_list<std::int32_t> values) {
    Bytes out;
    for (const std::int32_t v : values) {
        const auto u = static_cast<std::uint32_t>(v);
        out.insert(out.end(), {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                               std::uint8_t(u >> 24)});
    }
    return out;
}

// The four edges all differ, so a swapped pair would show in the encoded record.
WindowPlacement Sample() {
    WindowPlacement p;
    p.flags = 2;
    p.showState = WindowPlacement::kShowMaximized;
    p.minX = -32000;
    p.minY = -32000;
    p.maxX = -1;
    p.maxY = -8;
    p.left = 100;
    p.top = 120;
    p.right = 340;
    p.bottom = 520;
    return p;
}

}  // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    void encodesTheRecordLayout() {
        // Eleven numbers of four bytes make 44, the value the record starts with. After it come
        // flags, show state, the minimized and maximized positions, then left, top, right and
        // bottom.
        const Bytes expected = Le({44, 2, 3, -32000, -32000, -1, -8, 100, 120, 340, 520});
        QCOMPARE(EncodePlacement(Sample()), expected);
        QCOMPARE(DecodePlacement(expected), std::optional<WindowPlacement>(Sample()));
    }

    void refusesDamagedRecords_data() {
        QTest::addColumn<QByteArray>("data");
        const Bytes good = EncodePlacement(Sample());
        const auto ba = [](const Bytes& b) {
            return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << ba(Bytes(good.begin(), good.end() - 1));
        QTest::newRow("one byte longer") << ba(good) + '\0';
        // This record has the right 44 bytes but claims 40, so the length field is checked as well
        // as the real size.
        QTest::newRow("length field 40")
            << ba(Le({40, 2, 3, -32000, -32000, -1, -8, 100, 120, 340, 520}));
    }

    void refusesDamagedRecords() {
        QFETCH(QByteArray, data);
        QVERIFY(!DecodePlacement(Bytes(data.begin(), data.end())));
    }

    // The maximized state is written as it is; loading is what turns it into a normal one, and the
    // other fields come back unchanged.
    void storedRecordComesBackNormal() {
        TempConfigHome home;
        QVERIFY(!LoadPlacement("Main"));
        StorePlacement("Main", Sample());
        {
            Registry reg;
            QCOMPARE(reg.ReadBinary("Window Position", "Main"),
                     std::optional<Bytes>(EncodePlacement(Sample())));
            // A cut record, as a crash or a hand edit may leave it.
            Bytes cut = EncodePlacement(Sample());
            // Keeps 20 of the 44 bytes, so "Chat" exists but cannot be decoded, and loading it
            // gives nothing rather than a half-filled placement.
            cut.resize(20);
            reg.WriteBinary("Window Position", "Chat", cut);
        }
        WindowPlacement expected = Sample();
        expected.showState = WindowPlacement::kShowNormal;
        QCOMPARE(LoadPlacement("Main"), std::optional<WindowPlacement>(expected));
        QVERIFY(!LoadPlacement("Chat"));
    }

    // Frames, title bar included, in the work areas of the screens (the primary's first):
    // a 1920 x 1080 screen with a 32-pixel panel at the top, and beside it on the right a
    // second of 1280 x 1024 without one.
    void fitsIntoOneWorkArea_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        // Given as x, y, width, height: the primary area covers x 0 to 1920 and y 32 to 1080.
        const QRect primary(0, 32, 1920, 1048);
        const QRect second(1920, 0, 1280, 1024);
        const QList<QRect> one = {primary};
        const QList<QRect> two = {primary, second};
        QTest::newRow("inside stays")
            << QRect(100, 100, 800, 600) << one << QSize() << QRect(100, 100, 800, 600);
        QTest::newRow("title bar under the panel")
            << QRect(100, 10, 800, 600) << one << QSize() << QRect(100, 32, 800, 600);
        // Moved, not shrunk: 1920 - 800 = 1120.
        QTest::newRow("beyond the right edge")
            << QRect(1500, 200, 800, 600) << one << QSize() << QRect(1120, 200, 800, 600);
        // Saved on a desktop twice as large (another scale factor): only a corner showed.
        QTest::newRow("from another scale factor")
            << QRect(1700, 900, 1600, 1000) << one << QSize() << QRect(320, 80, 1600, 1000);
        QTest::newRow("larger than the work area")
            << QRect(-50, -50, 2500, 1500) << one << QSize() << QRect(0, 32, 1920, 1048);
        // The least size wins over the area: the width stays 2000 and passes the right edge by 80,
        // while the height still shrinks to 1048.
        QTest::newRow("larger, and its least size too")
            << QRect(300, 300, 2500, 1500) << one << QSize(2000, 600) << QRect(0, 32, 2000, 1048);
        QTest::newRow("its screen removed")
            << QRect(2100, 300, 800, 600) << one << QSize() << QRect(1120, 300, 800, 600);
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 800, 600) << two << QSize() << QRect(2000, 100, 800, 600);
        // From x 1800 to 2600, 120 pixels lie on the first screen and 680 on the second, so the
        // second is chosen and x becomes 1920.
        QTest::newRow("across both, mostly on the second")
            << QRect(1800, 100, 800, 600) << two << QSize() << QRect(1920, 100, 800, 600);
        // Here 420 pixels lie on the first screen and 380 on the second.
        QTest::newRow("across both, mostly on the first")
            << QRect(1500, 5, 800, 600) << two << QSize() << QRect(1120, 32, 800, 600);
        // With no overlap the nearer area is taken: its right edge is 3200, and 3200 - 400 = 2800.
        QTest::newRow("off both, nearer the second")
            << QRect(3300, 200, 400, 300) << two << QSize() << QRect(2800, 200, 400, 300);
        QTest::newRow("below both, nearer the first")
            << QRect(100, 1500, 400, 300) << two << QSize() << QRect(100, 780, 400, 300);
        // Without an area to fit into, the frame comes back unchanged.
        QTest::newRow("no screens")
            << QRect(5000, 5000, 10, 10) << QList<QRect>() << QSize() << QRect(5000, 5000, 10, 10);
    }
    void fitsIntoOneWorkArea() {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, areas);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        // A default QSize, which is invalid, stands for no least size.
        QCOMPARE(FitIntoWorkArea(frame, std::vector<QRect>(areas.begin(), areas.end()), minimum),
                 fitted);
    }

    void cascadesInsideTheWorkArea_data() {
        QTest::addColumn<QRect>("last");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("next");
        QTest::newRow("a step on")
            << QRect(100, 100, 400, 300) << QSize(400, 300) << QRect(124, 124, 400, 300);
        // 760 + 24 + 300 = 1084 passes the bottom at 1080, so y restarts at 32. Only that axis
        // wraps; x still moves on.
        QTest::newRow("back to the top")
            << QRect(100, 760, 400, 300) << QSize(400, 300) << QRect(124, 32, 400, 300);
        QTest::newRow("back to the left")
            << QRect(1500, 100, 400, 300) << QSize(400, 300) << QRect(0, 124, 400, 300);
        // The new window's size decides, not the last one's: 124 + 1800 = 1924 passes 1920, so x
        // restarts at 0.
        QTest::newRow("a larger one than the last")
            << QRect(100, 100, 400, 300) << QSize(1800, 700) << QRect(0, 124, 1800, 700);
        // Touching the edges still fits: 1520 + 400 = 1920 and 780 + 300 = 1080.
        QTest::newRow("exactly to the edges")
            << QRect(1496, 756, 400, 300) << QSize(400, 300) << QRect(1520, 780, 400, 300);
    }
    void cascadesInsideTheWorkArea() {
        QFETCH(QRect, last);
        QFETCH(QSize, size);
        QFETCH(QRect, next);
        QCOMPARE(CascadeFrame(last, size, QRect(0, 32, 1920, 1048), 24), next);
    }
};

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
