/*
 * Lays out a small OMTN motion file by hand, reads it with ReadMtn and checks the fields, then
 * takes other motions through WriteMtn and back. Broken variants are made by patching bytes of the
 * good file at fixed offsets, so a change to the layout in TailWag moves those offsets too.
 * ReadMtn returns 0, or 2 with a message whose beginning is compared. CheckJointRanges is tested
 * apart from files, on motions filled in directly.
 */
#include <QTest>

#include <cmath>

#include "formats/MtnMotion.h"
#include "tests/formats/FormatFixtures.h"

namespace {

Bytes ToBytes(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}

// One length byte, then the characters with no terminator. The length is cast to 8 bits, so a text
// may have 255 bytes at most; 256 would be written as 0.
QByteArray Text(const QByteArray& text) {
    return LeBytes().u8(static_cast<std::uint8_t>(text.size())).raw(text);
}

// A tail wag of two joints and two keyframes, field by field as the format lays it out.
QByteArray TailWag(std::uint16_t keyframes = 2, std::uint32_t section3 = 10 + 20 + 24) {
    // Each text takes its length byte too: 6 + 9 + 11 = 26. The joints take 2 + 21 + 21 = 44.
    const QByteArray names = Text("t_wag") + Text("Kennelco") + Text("ERS-7_Tail");  // 26
    const QByteArray joints =
        LeBytes().u16(2).raw(Text("PRM:/r6/c1-Joint2:61") + Text("PRM:/r6/c2-Joint2:62"));  // 44
    // A section's size counts its own 8 bytes of number and size: section 0 runs 24 bytes from
    // offset 4 to 28, where section 1 starts. The keyframes argument changes only the declared
    // count; the data always holds two. The first keyframe takes 12 + 4 * 2 = 20 bytes, having no
    // frame count, and the second 24. A negative angle is stored as its two's complement bits.
    LeBytes file;
    file.raw("OMTN")
        .u32(0)
        .u32(24)
        .u32(4)
        .u16(1)
        .u16(1)
        .u16(keyframes)
        .u16(0)
        .u32(0)  // section 0
        .u32(1)
        .u32(8 + 26 + 2)
        .raw(names)
        .zeros(2)  // section 1, padded
        .u32(2)
        .u32(8 + 44)
        .raw(joints)  // section 2
        .u32(3)
        .u32(section3)
        .u16(0)  // section 3
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(Microradians(30))
        .u32(0)  // first keyframe
        .u32(10)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(Microradians(30))
        .u32(Microradians(-30));
    return file;
}

}  // namespace

class MtnMotionTest : public QObject {
    Q_OBJECT

  private slots:
    void readsEveryField() {
        MtnMotion motion;
        std::string error;
        QCOMPARE(ReadMtn(ToBytes(TailWag()), motion, error), 0);
        QCOMPARE(motion.minor, std::uint16_t{1});
        QCOMPARE(motion.name, std::string("t_wag"));
        QCOMPARE(motion.creator, std::string("Kennelco"));
        QCOMPARE(motion.designLabel, std::string("ERS-7_Tail"));
        QCOMPARE(motion.joints,
                 (std::vector<std::string>{"PRM:/r6/c1-Joint2:61", "PRM:/r6/c2-Joint2:62"}));
        QCOMPARE(motion.keyframes.size(), std::size_t{2});
        QCOMPARE(motion.keyframes[1].frames, 10);
        QCOMPARE(motion.keyframes[1].angles,
                 (std::vector<std::int32_t>{Microradians(30), Microradians(-30)}));
        // Angles are whole numbers, so the way back to degrees is not exact. One microradian is
        // about 0.00006 degrees, which leaves room for rounding by one unit.
        QVERIFY(std::abs(Degrees(motion.keyframes[1].angles[1]) + 30.0) < 1e-4);
    }

    // What is written reads back the same, its sections padded to four bytes and section 3
    // running to the file's end.
    void writtenMotionsReadBack() {
        MtnMotion motion;
        // The three texts take 6 + 18 + 11 = 35 bytes, 43 with the section's own 8, so section 1
        // needs a byte of padding.
        motion.name = "h_nod";
        motion.creator = "Kennelco Pawpalio";
        motion.designLabel = "ERS-7_Head";
        motion.joints = {"PRM:/r1/c1-Joint2:11", "PRM:/r1/c1/c2/c3-Joint2:13", "x"};
        motion.keyframes = {
            {0, 0, 0, 0, {0, 1, 2}}, {5, 1, -2, 3, {-4, 5, -6}}, {180, 0, 0, 0, {7, 8, 9}}};
        const Bytes bytes = WriteMtn(motion);
        MtnMotion read;
        std::string error;
        QCOMPARE(ReadMtn(bytes, read, error), 0);
        QCOMPARE(read.joints, motion.joints);
        QCOMPARE(read.keyframes.size(), std::size_t{3});
        QCOMPARE(read.keyframes[1].yaw, 3);
        QCOMPARE(read.keyframes[2].frames, 180);
        QCOMPARE(read.keyframes[2].angles, (std::vector<std::int32_t>{7, 8, 9}));
        QCOMPARE(read.designLabel, motion.designLabel);
        // Section 3: 10 + (12 + 4N) + (K - 1)(16 + 4N) bytes, after sections 0 to 2.
        const std::size_t section3 = 10 + (12 + 12) + 2 * (16 + 12);
        // Section 3 is 10 + 24 + 56 = 90 bytes, no multiple of four, so it is taken off before the
        // alignment of the others is checked.
        QCOMPARE((bytes.size() - section3) % 4, std::size_t{0});
        // Writing the motion again also covers fields not compared one by one, such as the second
        // keyframe's negative angles.
        QCOMPARE(WriteMtn(read), bytes);
    }

    void malformedMotionsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray good = TailWag();
        QTest::newRow("empty") << QByteArray() << "no \"OMTN\" magic";
        // The number 1 lies at offset 4, right after the magic, where section 0's number is
        // expected.
        QTest::newRow("a 44-byte stub")
            << LeBytes().raw("OMTN").u32(1).u32(1500).raw(QByteArray(32, 'x')).bytes()
            << "section 1 where section 0 belongs";
        // Offset 16 holds the major version. replace() changes its object in place, so it works on
        // a copy of the good file.
        QTest::newRow("version 2") << QByteArray(good).replace(16, 2, QByteArray("\x02\x00", 2))
                                   << "version 2.1 with 4 sections";
        QTest::newRow("no keyframes") << TailWag(0) << "no keyframe";
        // Three keyframes of two joints need 10 + 20 + 2 * 24 = 78 bytes, while the section still
        // declares 54.
        QTest::newRow("section 3 too small for its keyframes")
            << TailWag(3) << "section 3 of 54 bytes; 3 keyframes of 2 joints take 78";
        QTest::newRow("cut short") << good.chopped(4) << "section 3 of 54 bytes does not fit";
        // Both numbers in the message are 54: the size is right for the keyframes, but section 3
        // must also end where the file does.
        QTest::newRow("bytes after the last keyframe")
            << good + "junk"
            << "section 3 of 54 bytes; 2 keyframes of 2 joints take 54";
        // The last keyframe is the file's last 24 bytes and begins with its frame count. The
        // message counts keyframes from 1.
        QTest::newRow("a keyframe reached in no time")
            << QByteArray(good).replace(good.size() - 24, 4, QByteArray(4, '\0'))
            << "keyframe 2 is reached in 0 frames";
        // Section 1's size is at 4 bytes of magic + 24 of section 0 + 4 of section number = 32.
        QTest::newRow("section 1 size past the end")
            << QByteArray(good).replace(32, 4, LeBytes().u32(100000).bytes())
            << "section 1 of 100000 bytes does not fit";
    }

    void malformedMotionsAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        MtnMotion motion;
        std::string told;
        QCOMPARE(ReadMtn(ToBytes(bytes), motion, told), 2);
        QVERIFY2(QString::fromStdString(told).startsWith(error), told.c_str());
    }

    // The ERS-7's ranges, inclusive; a joint of another model, or an unknown one, is told.
    void jointRangesOfTheErs7() {
        MtnMotion motion;
        motion.joints = {"PRM:/r1/c1-Joint2:11", "PRM:/r6/c1-Joint2:61",
                         "PRM:/r1/c1/c2/c3/e5-Joint4:15", "PRM:/r1/c1-Joint2:j1"};
        // The first two keyframes put head and tail exactly on their limits, 0 and 5, then -75 and
        // 60, and none of these is reported. The third breaks one upper and one lower limit. The
        // unknown joint is reported once, after the keyframes, however many keyframes move it.
        motion.keyframes = {{0, 0, 0, 0, {Microradians(0), Microradians(5), 0, 0}},
                            {10, 0, 0, 0, {Microradians(-75), Microradians(60), 7, 0}},
                            {10, 0, 0, 0, {Microradians(10), Microradians(4), 0, 0}}};
        QCOMPARE(CheckJointRanges(motion, Ers7Joints()),
                 (std::vector<std::string>{
                     "keyframe 3 moves Head_Tilt to 10.0 degrees, outside its range -75.0 to 0.0",
                     "keyframe 3 moves Tail_Tilt to 4.0 degrees, outside its range 5.0 to 60.0",
                     "joint PRM:/r1/c1-Joint2:j1 is none of the model's"}));
        // Without known ranges only the joints themselves are checked.
        motion.joints.resize(1);
        // The joint unknown to the ERS-7 is known here. The keyframes keep four angles for the one
        // joint left, and its 10 degrees in the third draw no message.
        motion.joints[0] = "PRM:/r1/c1-Joint2:j1";
        QCOMPARE(CheckJointRanges(motion, OlderModelJoints()), std::vector<std::string>());
    }
};

QTEST_GUILESS_MAIN(MtnMotionTest)
#include "MtnMotionTest.moc"
