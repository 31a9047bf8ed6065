/*
 * Checks the stamp cipher from four sides: stamps against known AES-128 answers, the text form of
 * a stamp, password records there and back, and the choice of the key. Hex and Block turn stamps
 * into readable digits and back. Apart from the last test the key is passed in, so no settings
 * have a say in the results; the last one writes the setting first and then lets the default
 * constructor find it.
 */
#include <QTest>

#include "BuildSettings.h"
#include "platform/Registry.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/StampCipher.h"

namespace {

const std::string kFipsKey = "000102030405060708090a0b0c0d0e0f";

QByteArray Hex(const StampBlock& block) {
    return QByteArray(reinterpret_cast<const char*>(block.data()), 16).toHex();
}

// Expects at most 32 digits, since the copy writes as many bytes as they give and the block holds
// 16. Fewer leave zeros at the end.
StampBlock Block(const QByteArray& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    StampBlock block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

}  // namespace

class StampCipherTest : public QObject {
    Q_OBJECT

  private slots:
    void fips197KnownAnswers() {
        CStampCipher cipher(kFipsKey);
        QVERIFY(cipher.KeyWarning().empty());
        // Counter 0 and no text: the all-zero block.
        QCOMPARE(Hex(cipher.MakeStamp(0, "")), QByteArray("c6a13b37878f5b826f4f8162a1c8d879"));
        // Counter and text XORed into 00112233...ff, the standard's own example block.
        const std::string text = "\x01\x01\x01\x01\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff";
        // The counter enters low byte first: 0x33221100 ^ 0x01010101 is 0x32231001, thus the bytes
        // 01 10 23 32. XORed with the text's four 01 bytes they give 00 11 22 33, and the other
        // twelve come from the text. The detour is needed because a text starting with a zero byte
        // would end there.
        QCOMPARE(Hex(cipher.MakeStamp(0x33221100u ^ 0x01010101u, text)),
                 QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
        // The key's letters count in either case.
        QCOMPARE(Hex(CStampCipher("000102030405060708090A0B0C0D0E0F").MakeStamp(0, "")),
                 QByteArray("c6a13b37878f5b826f4f8162a1c8d879"));
    }

    void longTextsWrapAround() {
        CStampCipher cipher(kFipsKey);
        // Covers each byte of the block exactly once.
        const std::string sixteen(16, 'A');
        // The 17th byte lands on byte 0, together with the counter's low byte.
        QCOMPARE(cipher.MakeStamp(0, sixteen + "B"), cipher.MakeStamp('B', sixteen));
        // 32 equal letters hit each byte twice; the XOR cancels them and only the counter is left.
        QCOMPARE(cipher.MakeStamp(0x0100, sixteen + sixteen), cipher.MakeStamp(0x0100, ""));
        QVERIFY(cipher.MakeStamp(0, sixteen) != cipher.MakeStamp(1, sixteen));
        // The text ends at its first zero byte.
        QCOMPARE(cipher.MakeStamp(7, std::string("ab\0cd", 5)), cipher.MakeStamp(7, "ab"));
    }

    // The rows fit bytes written at twice their index, those from 0x80 up as eight digits. The
    // next byte overwrites all but the first two, so a leading 0x80 leaves FF. The last byte has
    // no successor: 0xc3 stays FFFFFFC3, and the text has 38 digits instead of 32.
    void stampText_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("text");
        QTest::newRow("all below 0x80")
            << QByteArray("00017f10203040506070080907060504") << "00017F10203040506070080907060504";
        QTest::newRow("first byte 0x80")
            << QByteArray("80010203040506070809101112131415") << "FF010203040506070809101112131415";
        QTest::newRow("last byte 0xc3") << QByteArray("000102030405060708090a0b0c0d0ec3")
                                        << "000102030405060708090A0B0C0D0EFFFFFFC3";
        QTest::newRow("every byte high") << QByteArray("ffffffffffffffffffffffffffffff80")
                                         << "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF80";
    }
    void stampText() {
        QFETCH(QByteArray, block);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(CStampCipher::StampText(Block(block))), text);
    }

    void passwordsRoundTrip_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("200: the length byte is unsigned") << 200;
        // The longest password that is taken; 255 bytes are refused in the next test.
        QTest::newRow("254") << 254;
    }
    void passwordsRoundTrip() {
        QFETCH(int, length);
        CStampCipher cipher(kFipsKey);
        std::string password;
        for (int i = 0; i < length; ++i) {
            // Runs through the 90 characters from '!' to 'z', so it holds no zero byte. As 90 is
            // no multiple of 16, neighbouring blocks differ and swapped ones would show.
            password += static_cast<char>('!' + i % 90);
        }
        const auto stored = cipher.EncryptPassword(password);
        QVERIFY(stored);
        // The record has this size whatever the password's length.
        QCOMPARE(stored->size(), std::size_t(256));
        QCOMPARE(cipher.DecryptPassword(*stored), std::optional<std::string>(password));
    }

    void badPasswordsAndRecords() {
        CStampCipher cipher(kFipsKey);
        QVERIFY(!cipher.EncryptPassword(std::string(255, 'x')));
        QVERIFY(!cipher.DecryptPassword(Bytes(1, 0)));
        QVERIFY(!cipher.DecryptPassword(Bytes(257, 0)));
        // A record of the right size but made with another key must be refused, not decrypted to
        // garbage.
        const auto other = CStampCipher("ffeeddccbbaa99887766554433221100").EncryptPassword("dog");
        QVERIFY(!cipher.DecryptPassword(*other));
    }

    // An absent setting falls back to the built-in key silently; one that is there but malformed
    // falls back with a warning.
    void keyComesFromTheSettings_data() {
        QTest::addColumn<QString>("setting");  // "-": absent
        QTest::addColumn<QString>("keyInUse");
        QTest::addColumn<bool>("warned");
        QTest::newRow("absent") << "-" << BUILTIN_STAMP_KEY << false;
        QTest::newRow("valid") << QString::fromStdString(kFipsKey)
                               << QString::fromStdString(kFipsKey) << false;
        QTest::newRow("too short") << "0011" << BUILTIN_STAMP_KEY << true;
        // Has the right length, 32, and fails only by its last letter.
        QTest::newRow("not hex") << "000102030405060708090a0b0c0d0e0g" << BUILTIN_STAMP_KEY << true;
        QTest::newRow("empty") << "" << BUILTIN_STAMP_KEY << true;
    }
    void keyComesFromTheSettings() {
        QFETCH(QString, setting);
        QFETCH(QString, keyInUse);
        QFETCH(bool, warned);
        // New for each row, so that no key of the row before is found.
        TempConfigHome home;
        if (setting != "-") {
            Registry().WriteText("Settings", "StampKey", setting.toStdString());
        }
        CStampCipher configured;
        QCOMPARE(!configured.KeyWarning().empty(), warned);
        // Equal stamps for the same input stand for equal keys.
        QCOMPARE(configured.MakeStamp(5, "sit"),
                 CStampCipher(keyInUse.toStdString()).MakeStamp(5, "sit"));
    }
};

QTEST_GUILESS_MAIN(StampCipherTest)
#include "StampCipherTest.moc"
