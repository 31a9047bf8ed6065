/*
 * Checks the byte record that a WindowPlacement is stored as, and its way through CRegistry.
 * Sample gives the placement that the tests encode, damage or store, and Le builds the expected
 * bytes by hand, independent of EncodePlacement.
 */
#include <QTest>

#include "platform/WindowPlacement.h"
#include "tests/support/TempConfigHome.h"

namespace {

// Writes each value as four bytes, lowest first: 44 becomes 2C 00 00 00. Going through unsigned
// gives negative values their two's complement bytes, so -1 becomes four times FF.
Bytes Le(std::initializer_list<std::int32_t> values) {
    Bytes out;
    for (const std::int32_t v : values) {
        const auto u = static_cast<std::uint32_t>(v);
        out.insert(out.end(), {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                               std::uint8_t(u >> 24)});
    }
    return out;
}

WindowPlacement Sample() {
    WindowPlacement p;
    p.flags = 2;
    p.showState = WindowPlacement::kShowMaximized;
    // Negative coordinates show that the fields are read back as signed numbers.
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
        // Eleven values of four bytes make 44 bytes, and the first value states that length.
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
        // This record has the right 44 bytes, so only a check of the length field itself can
        // refuse it.
        QTest::newRow("length field 40")
            << ba(Le({40, 2, 3, -32000, -32000, -1, -8, 100, 120, 340, 520}));
    }

    void refusesDamagedRecords() {
        QFETCH(QByteArray, data);
        QVERIFY(!DecodePlacement(Bytes(data.begin(), data.end())));
    }

    void storedRecordComesBackNormal() {
        TempConfigHome home;
        QVERIFY(!LoadPlacement("Main"));
        StorePlacement("Main", Sample());
        {
            CRegistry reg;
            QCOMPARE(reg.ReadBinary("Window Position", "Main"),
                     std::optional<Bytes>(EncodePlacement(Sample())));
            // A cut record, as a crash or a hand edit may leave it.
            Bytes cut = EncodePlacement(Sample());
            // 20 bytes are five whole fields, so the cut falls on a field border and the missing
            // rest has to be noticed by size.
            cut.resize(20);
            reg.WriteBinary("Window Position", "Chat", cut);
        }
        WindowPlacement expected = Sample();
        // The stored bytes still say maximized, as the comparison above proves; the change to
        // normal happens in LoadPlacement.
        expected.showState = WindowPlacement::kShowNormal;
        QCOMPARE(LoadPlacement("Main"), std::optional<WindowPlacement>(expected));
        QVERIFY(!LoadPlacement("Chat"));
    }
};

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
