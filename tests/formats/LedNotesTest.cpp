/*
 * Puts small MIDI files together in memory, has ReadLedNotes parse them and checks the notes it
 * gives back, then checks Ers7Led's mapping from note number to LED name. Qt Test runs a slot once
 * for each row of the slot with the same name plus _data, and QFETCH picks up that row's columns.
 * ReadLedNotes answers 0 on success, or 2 with a message for a broken file.
 */
#include <QTest>

#include "formats/ByteIo.h"
#include "formats/LedNotes.h"
#include "tests/formats/FormatFixtures.h"

namespace {

Bytes ToBytes(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}

// MIDI's numbers are big-endian.
QByteArray Big(std::uint32_t value, int bytes) {
    // The highest byte goes first: Big(500, 2) appends 500 >> 8 = 0x01, then the low byte 0xf4.
    // The count may be at most 4, as a shift by 32 bits or more is undefined.
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(static_cast<char>(value >> (8 * i)));
    }
    return out;
}

QByteArray Midi(const QByteArray& track, std::uint16_t format = 0) {
    // The header's length of 6 covers its three 16-bit fields: format, one track, and 500 ticks to
    // the quarter note. The track's length is taken from its bytes, so a malformed track still has
    // a truthful length.
    return "MThd" + Big(6, 4) + Big(format, 2) + Big(1, 2) + Big(500, 2) + "MTrk" +
           Big(static_cast<std::uint32_t>(track.size()), 4) + track;
}

}  // namespace

class LedNotesTest : public QObject {
    Q_OBJECT

  private slots:
    // Notes that start: a note-on of velocity 0 ends a note, running status carries on, meta
    // and system events are skipped, and nothing after the track's end counts.
    void readsTheNotesThatStart() {
        // The lengths are given because the data holds zero bytes, at which a plain C string would
        // end. The delta 81 70 is 1 * 128 + 0x70 = 240 ticks. The track's declared length includes
        // the last note, so only the end-of-track event keeps that one out.
        const QByteArray track = QByteArray("\x00\xff\x51\x03\x07\xa1\x20", 7) +  // tempo
                                 QByteArray("\x00\x90\x30\x7f", 4) +              // 48 on
                                 QByteArray("\x81\x70\x31\x40", 4) +  // 240 ticks, 49 on, running
                                 QByteArray("\x00\x30\x00", 3) +      // 48 off by velocity 0
                                 QByteArray("\x00\xc0\x05", 3) +      // program change
                                 QByteArray("\x00\xf0\x02\x01\x02", 5) +  // system exclusive
                                 QByteArray("\x0a\x80\x31\x00", 4) +      // 49 off
                                 QByteArray("\x00\xff\x2f\x00", 4) +      // end of track
                                 QByteArray("\x00\x90\x3c\x7f", 4);       // past the end
        std::vector<LedNote> notes;
        std::string error;
        QCOMPARE(ReadLedNotes(ToBytes(Midi(track)), notes, error), 0);
        // QCOMPARE leaves the slot when it fails, so this check also guards the indexing below.
        QCOMPARE(notes.size(), std::size_t{2});
        QCOMPARE(notes[0].note, 48);
        QCOMPARE(notes[0].velocity, 127);
        QCOMPARE(notes[1].note, 49);
        QCOMPARE(notes[1].velocity, 64);
        // Ticks count from the track's start: the deltas up to this note are 0, 0 and 240.
        QCOMPARE(notes[1].tick, 240u);
    }

    void brokenFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not MIDI") << QByteArray("RIFF....WAVE");
        // The first 14 bytes are the whole file header, which still promises one track.
        QTest::newRow("no track") << Midi("").left(14);
        QTest::newRow("track longer than the file") << Midi("\x00\x90\x30\x7f").chopped(2);
        QTest::newRow("event cut short") << Midi(QByteArray("\x00\x90\x30", 3));
        // A byte below 0x80 can only carry on an earlier status, and here there is none.
        QTest::newRow("data byte first") << Midi(QByteArray("\x00\x30\x7f", 3));
        QTest::newRow("status byte as velocity") << Midi(QByteArray("\x00\x90\x30\x90", 4));
        // The second event runs on status 0x90 with note 0x31, but 0xf8 stands where its velocity
        // belongs.
        QTest::newRow("status byte as a running note")
            << Midi(QByteArray("\x00\x90\x30\x7f\x00\x31\xf8", 7));
        // MIDI allows a delta four bytes at most; here the fourth still has its top bit set and
        // asks for a fifth.
        QTest::newRow("delta of five bytes") << Midi(QByteArray("\xff\xff\xff\xff\x7f", 5));
    }

    void brokenFilesAreRefused() {
        QFETCH(QByteArray, bytes);
        std::vector<LedNote> notes;
        std::string error;
        QCOMPARE(ReadLedNotes(ToBytes(bytes), notes, error), 2);
        QVERIFY(!error.empty());
    }

    // The ERS-7's LED table, at the edges of its ranges.
    void ers7LedTable_data() {
        QTest::addColumn<int>("note");
        QTest::addColumn<QString>("led");
        // Rows sit on both sides of a range's edge: the FaceB notes start at 24, so 37 is number
        // 37 - 24 + 1 = 14, and 38 has no LED.
        const std::pair<int, const char*> rows[] = {{0, ""},
                                                    {23, ""},
                                                    {24, "FaceB01"},
                                                    {37, "FaceB14"},
                                                    {38, ""},
                                                    {47, ""},
                                                    {48, "FaceA01"},
                                                    {61, "FaceA14"},
                                                    {62, ""},
                                                    {71, ""},
                                                    {72, "Mode R"},
                                                    {74, "Mode B"},
                                                    {75, "Wireless"},
                                                    {76, ""},
                                                    {81, ""},
                                                    {82, "HeadTouch amber"},
                                                    {83, "HeadTouch white"},
                                                    {84, "BackTouch front blue"},
                                                    {89, "BackTouch rear white"},
                                                    {90, ""},
                                                    {127, ""}};
        for (const auto& [note, led] : rows) {
            QTest::newRow(qPrintable(QString::number(note))) << note << QString(led);
        }
    }

    void ers7LedTable() {
        QFETCH(int, note);
        QFETCH(QString, led);
        const char* found = Ers7Led(note);
        // Null and an empty string compare alike here, so the rows don't settle which of the two
        // stands for no LED.
        QCOMPARE(QString(found == nullptr ? "" : found), led);
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be built.
QTEST_GUILESS_MAIN(LedNotesTest)
#include "LedNotesTest.moc"
