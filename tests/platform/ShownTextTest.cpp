/*
 * Pins down how ShownText prepares text from outside for display: direction controls and most
 * control characters become a visible mark, and each line holding right-to-left letters is wrapped
 * in an isolating pair. WithoutIsolation then removes the pairs but does not bring the replaced
 * characters back. The table runs through both the QString and the std::string form.
 */
#include <QTest>

#include "platform/ShownText.h"

namespace {

// Unicode's first strong isolate, pop directional isolate and replacement character.
const QString FSI = QString(QChar(0x2068));
const QString PDI = QString(QChar(0x2069));
const QString MARK = QString(QChar(0xFFFD));

}  // namespace

class ShownTextTest : public QObject {
    Q_OBJECT

  private slots:
    void showsOutsideTextSafely_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Markup passes through unescaped, and CR, LF and tab are kept.
        QTest::newRow("plain text stays as it is")
            << "bob@localhost/home: (12:00:00) <b>hi</b>\r\n\tthere"
            << "bob@localhost/home: (12:00:00) <b>hi</b>\r\n\tthere";
        // Left in place, the override would make this name look like "eviltxt.exe".
        QTest::newRow("an override becomes a visible mark")
            << QString::fromUtf8("evil\u202Eexe.txt") << "evil" + MARK + "exe.txt";
        // One mark for each character, nine for nine. The isolates themselves are included, so the
        // text cannot close the pair put around it.
        QTest::newRow("every embedding, override and isolate")
            << QString::fromUtf8("\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069")
            << QString(9, QChar(0xFFFD));
        QTest::newRow("right-to-left letters are isolated")
            << QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD 12")
            << FSI + QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD 12") + PDI;
        // Only the middle line is wrapped, and its closing character comes before the "\r\n".
        QTest::newRow("each line on its own")
            << QString::fromUtf8("hi\n\u0645\u0631\u062D\u0628\u0627\r\nok")
            << "hi\n" + FSI + QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627") + PDI + "\r\nok";
        // The literal is split after \x01 because the hex escape would otherwise swallow the "b".
        // Of an escape sequence only the ESC is replaced; "[31m" stays as ordinary text.
        QTest::newRow("C0 controls and DEL, but not tab and line breaks")
            << QString::fromUtf8(
                   "a\x01"
                   "b\x1b[31mc\x7f\x08\x0b\x0c\x1c\t\r\n")
            << "a" + MARK + "b" + MARK + "[31mc" + MARK + MARK + MARK + MARK + MARK + "\t\r\n";
        QTest::newRow("C1 controls, next line among them")
            << QString::fromUtf8("\u0080x\u0085y\u009b2J\u009f")
            << MARK + "x" + MARK + "y" + MARK + "2J" + MARK;
        // Built from a QChar, since a null inside a literal would end the string there.
        QTest::newRow("a null character") << QString(QChar(0)) + "x" << MARK + "x";
        // U+001C ends a paragraph in Unicode's direction rules. Here it becomes a mark inside the
        // line, so "ab" stays within the same pair.
        QTest::newRow("a control ends no right-to-left line")
            << QString::fromUtf8("\u05E9\u001Cab")
            << FSI + QString::fromUtf8("\u05E9") + MARK + "ab" + PDI;
        QTest::newRow("a mark that is not a control stays")
            << QString::fromUtf8("a\u200Eb") << QString::fromUtf8("a\u200Eb");
        QTest::newRow("empty") << ""
                               << "";
    }
    void showsOutsideTextSafely() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ShownText(text), shown);
        // The std::string form takes and returns UTF-8 and must agree with the QString form.
        QCOMPARE(ShownText(text.toStdString()), shown.toStdString());
    }

    // Taking the isolation off gives the text back, its controls still replaced.
    void isolationComesOff() {
        // The isolate in the input is already a mark by the time the pairs come off, so only
        // characters added by ShownText are removed.
        const QString text = QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD\u2067x\n\u0627");
        QCOMPARE(WithoutIsolation(ShownText(text)), QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD") +
                                                        MARK + "x\n" + QString::fromUtf8("\u0627"));
    }
};

QTEST_GUILESS_MAIN(ShownTextTest)
#include "ShownTextTest.moc"
