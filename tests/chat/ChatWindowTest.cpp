/*
 * Drives real chat windows with key presses, menu commands and close events, and checks the
 * transcript, the clipboard, saved files and the stored placement. Each test, and each row of a
 * data table, starts with a new configuration home and a new recording owner, and opens its
 * windows through one helper that collects the lines they send. Closing a window only schedules
 * its deletion, so tests that look at the outcome first deliver those pending deletions. The size
 * of the last closed window is static and is reset before each test. Afterwards windows go first,
 * then the owner they point to, then the home.
 */
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include "chat/EnactPolicy.h"
#include "chat/ui/ChatWindowDlg.h"
#include "chat/ui/ChatWindowOwner.h"
#include "platform/WindowPlacement.h"
#include "platform/ui/DialogControls.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"

namespace {

const std::string kBob = "bob@kennelco.example";

// Stands in for the main window: records what the chat window asks of it.
class RecordingOwner : public IChatWindowOwner {
  public:
    // Only notes the address. Tests compare the whole list, so a window that reports its closing
    // twice fails as surely as one that never does.
    int RemoveChatWindow(const std::string& jid) override {
        removed.push_back(jid);
        return 0;
    }
    EnactPolicy& EnactChoices() override { return policy; }
    // Without a history a new window's transcript starts empty, which the tests that compare its
    // whole text rely on.
    IChatHistory* History() override { return nullptr; }

    std::vector<std::string> removed;
    // Built together with the owner, so the configuration home has to exist before the owner does;
    // the choices are kept in the settings.
    EnactPolicy policy;
};

// The geometries of the transcript and the input box are relative to this widget, not to the
// window, whose height also includes the menu bar.
QWidget* ClientArea(CChatWindowDlg& window) {
    return window.transcript->parentWidget();
}

// Gives the window a client area (below its menu bar) of cx x cy.
void ResizeClient(CChatWindowDlg& window, int cx, int cy) {
    // What the window has beyond its client area is the menu bar's height. It is measured on the
    // window as it stands, so the window must have been laid out already.
    const int menuHeight = window.height() - ClientArea(window)->height();
    window.resize(cx, cy + menuHeight);
}

// Takes edges, not a size: Record(50, 60, 450, 360) is a window of 400 x 300.
WindowPlacement Record(int left, int top, int right, int bottom) {
    WindowPlacement placement;
    placement.left = left;
    placement.top = top;
    placement.right = right;
    placement.bottom = bottom;
    return placement;
}

QAction* Action(CChatWindowDlg& window, int id) {
    return FindCommand(&window, id);
}

// Deletes what closing left for later.
void FinishClosing() {
    // Deferred deletions otherwise wait for an event loop, and a test function does not return to
    // one before its checks. The null receiver means the events of every object are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Qt Test fills a table from each slot ending in _data and runs the slot of the same name once per
// row, with init and cleanup around every row.
class ChatWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;
    std::unique_ptr<RecordingOwner> owner;

    // A chat window for bob, created (shown) unless asked otherwise; deleted by the test's
    // end or by its own closing.
    QPointer<CChatWindowDlg> Open(bool create = true) {
        // Owned by nobody but the test: the window may delete itself on closing, so callers get a
        // QPointer, which turns null at that moment.
        auto* window = new CChatWindowDlg(owner.get());
        window->peerJid = kBob;
        // Connected before Create, so no line the window sends can be missed.
        connect(window, &CChatWindowDlg::LineEntered, this,
                [this](const std::string& line) { entered.push_back(line); });
        if (create) {
            window->Create(kBob);
        }
        opened.push_back(window);
        return window;
    }
    // Holds weak pointers, so that cleanup can tell windows that are already gone from those it
    // must delete.
    std::vector<QPointer<CChatWindowDlg>> opened;
    std::vector<std::string> entered;  // what the windows said the user entered, in order

  private slots:
    void init() {
        // The home comes first because the owner's EnactPolicy works on the settings in it.
        home = std::make_unique<TempConfigHome>();
        owner = std::make_unique<RecordingOwner>();
        // These are static and outlive every window. Left alone, the 321 x 234 of the "close box"
        // row would still be there in the next row, which expects 0, and would size the first
        // window of later tests.
        CChatWindowDlg::lastClosedWidth = 0;
        CChatWindowDlg::lastClosedHeight = 0;
    }
    void cleanup() {
        // Windows go while the owner they point to and the home still exist, since a window that
        // is deleted stores its placement. Deleting a null pointer, for a window that closed
        // itself, does nothing.
        for (const auto& window : opened) {
            delete window.data();
        }
        opened.clear();
        entered.clear();
        FinishClosing();
        owner.reset();
        home.reset();
    }

    void layoutSplitsTheClientArea_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("transcript");
        QTest::addColumn<QRect>("input");
        // The transcript gets 87/134 of the client height, rounded down: 200 * 87 / 134 = 129.85,
        // so 129. The input box starts 4 pixels below it, 11 + 129 + 4 = 144, and ends 12 pixels
        // above the bottom, 200 - 144 - 12 = 44. Both are 21 pixels narrower than the client area.
        QTest::newRow("300 x 200")
            << QSize(300, 200) << QRect(11, 11, 279, 129) << QRect(11, 144, 279, 44);
        QTest::newRow("400 x 300")
            << QSize(400, 300) << QRect(11, 11, 379, 194) << QRect(11, 209, 379, 79);
        // 268 is twice 134, so the division leaves no remainder and the height is exactly 174.
        QTest::newRow("87/134 exactly")
            << QSize(250, 268) << QRect(11, 11, 229, 174) << QRect(11, 189, 229, 67);
    }
    void layoutSplitsTheClientArea() {
        QFETCH(QSize, client);
        QFETCH(QRect, transcript);
        QFETCH(QRect, input);
        const auto window = Open();
        ResizeClient(*window, client.width(), client.height());
        // Checked first, so that a client area of the wrong size is not mistaken for a wrong
        // split.
        QCOMPARE(ClientArea(*window)->size(), client);
        QCOMPARE(window->transcript->geometry(), transcript);
        QCOMPARE(window->inputLine->geometry(), input);
        QVERIFY(window->transcript->isVisible() && window->inputLine->isVisible());
    }

    void windowKeepsItsMinimumSize() {
        const auto window = Open();
        // Both sides are below the minimum and each is raised to 200. The size is the whole
        // window's, menu bar included, not the client area's.
        window->resize(120, 90);
        QCOMPARE(window->size(), QSize(200, 200));
    }

    void enterSendsTheLineAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << "sit!" << int(Qt::Key_Return) << int(Qt::NoModifier);
        // A modifier changes nothing: Shift+Enter and Control+Enter send the line too, and do not
        // start a new one in the box.
        QTest::newRow("Shift+Enter") << "sit!" << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("Control+Enter") << "sit!" << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("keypad Enter") << "sit!" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        // Blanks count as text and leave untrimmed; only a box with nothing in it sends nothing.
        QTest::newRow("only blanks") << "   " << int(Qt::Key_Return) << int(Qt::NoModifier);
        // A line break inside the box stays inside the one entry; it does not split the text into
        // two.
        QTest::newRow("pasted line breaks")
            << "one\ntwo" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("markup") << "<b>bold</b> &amp;" << int(Qt::Key_Return)
                                << int(Qt::NoModifier);
    }
    void enterSendsTheLineAsTyped() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto window = Open();
        window->inputLine->setPlainText(typed);
        QTest::keyClick(window->inputLine, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Compares the whole list, so the text must leave exactly once.
        QCOMPARE(entered, std::vector<std::string>{typed.toStdString()});
        // The key press itself must not leave a line break behind in the emptied box.
        QCOMPARE(window->inputLine->toPlainText(), QString());
        QCOMPARE(window->inputLine->textCursor().position(), 0);
        // Enter in the input box only sends. The same key elsewhere in the window closes it, as
        // closingPaths shows.
        QVERIFY(window->isVisible());
        QVERIFY(owner->removed.empty());
    }

    void enterOnAnEmptyBoxSendsNothing() {
        const auto window = Open();
        QTest::keyClick(window->inputLine, Qt::Key_Return);
        QVERIFY(entered.empty());
    }

    void linesLeaveInTheOrderTyped() {
        const auto window = Open();
        for (const char* line : {"one", "two", "three"}) {
            // Typed key by key into the same box, so the box must be empty again after each Enter;
            // otherwise the second entry would be "onetwo".
            QTest::keyClicks(window->inputLine, line);
            QTest::keyClick(window->inputLine, Qt::Key_Return);
        }
        QCOMPARE(entered, (std::vector<std::string>{"one", "two", "three"}));
    }

    void transcriptShowsTextLiterally_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");  // the transcript's text after the body's line
        // Each expected text ends in a line break because an appended line is closed at once,
        // leaving an empty block at the end.
        QTest::newRow("html") << QByteArray("<b>bold</b> <a href='x'>link</a> &amp; <img src=x>")
                              << "<b>bold</b> <a href='x'>link</a> &amp; <img src=x>\n";
        QTest::newRow("rich text")
            << QByteArray("{\\rtf1\\ansi {\\b bold}}") << "{\\rtf1\\ansi {\\b bold}}\n";
        // "\r\n" is one break, and "\n" and "\r" alone are one each: three breaks, four lines.
        QTest::newRow("line breaks")
            << QByteArray("one\r\ntwo\nthree\rfour") << "one\ntwo\nthree\nfour\n";
        // The bytes c2 9b are one control character, U+009B, and so give one mark. Of the escape
        // sequence only the escape character is replaced; "[31m" is ordinary text and stays.
        QTest::newRow("control characters show as marks")
            << QByteArray("a\x01\x07\x1b[31mb\xc2\x9b")
            << QString::fromUtf8("a\uFFFD\uFFFD\uFFFD[31mb\uFFFD\n");
        QTest::newRow("only blanks") << QByteArray("   ") << "   \n";
        // A lone e9 byte is no complete UTF-8 sequence and shows as U+FFFD, whose own UTF-8 bytes
        // are ef bf bd.
        QTest::newRow("not UTF-8")
            << QByteArray("caf\xe9") << QString::fromUtf8("caf\xef\xbf\xbd\n");
    }
    void transcriptShowsTextLiterally() {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        const auto window = Open();
        window->AppendLine("(12:00:00) bob@kennelco.example/home: ", body.toStdString());
        QCOMPARE(window->transcript->toPlainText(),
                 "(12:00:00) bob@kennelco.example/home: " + shown);
        // One format for everything: nothing turned into bold, links or pictures.
        const QTextBlock first = window->transcript->document()->firstBlock();
        QCOMPARE(first.textFormats().size(), 1);
    }

    void longLinesWrapAtTheWindowsWidth() {
        const auto window = Open();
        ResizeClient(*window, 300, 200);
        // The only blank lies between the two words, so wrapping at blanks alone would give rows
        // far wider than the window.
        window->AppendLine("", std::string(2000, 'w') + " " + std::string(10000, 'x'));
        QTextLayout* layout = window->transcript->document()->firstBlock().layout();
        // Both checks are needed: the number of rows shows that the text wraps, and the width that
        // no single row sticks out of the view.
        QVERIFY(layout->lineCount() > 10);
        QVERIFY(layout->boundingRect().width() <= window->transcript->viewport()->width());
    }

    void newestLineStaysInViewWhenTheWindowShrinks() {
        const auto window = Open();
        ResizeClient(*window, 400, 300);
        for (int i = 0; i < 60; ++i) {
            window->AppendLine("(12:00:00) : ", "line " + std::to_string(i));
        }
        QScrollBar* scroll = window->transcript->verticalScrollBar();
        // Scrolling may follow only once events have run, hence the retry. The maximum must be
        // above 0, because with nothing to scroll value and maximum would both be 0 and prove
        // nothing.
        QTRY_VERIFY(scroll->maximum() > 0 && scroll->value() == scroll->maximum());
        ResizeClient(*window, 220, 180);
        QCOMPARE(scroll->value(), scroll->maximum());
        // Scrolled back by the user: left where it is.
        scroll->setValue(0);
        // Growing the window must not pull the view down again: the view follows the end only if
        // it stood there before.
        ResizeClient(*window, 400, 300);
        QCOMPARE(scroll->value(), 0);
    }

    // A huge word still wraps, and what is copied or saved is exactly what was received.
    void hugeWordsWrapAndCopyWhole() {
        // Answers the dialogs in place of a user. Each Save as takes one path from saveFiles,
        // which must therefore be filled before the command is triggered; with none left the
        // choice counts as cancelled.
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        const auto window = Open();
        ResizeClient(*window, 300, 200);
        // Letters of two UTF-16 units each, so no break point splits one.
        // Below the length that is shown cut (see longTextsShowCut).
        const std::string word = "go:" + std::string(35000, 'x') + std::string(20000, 'y') +
                                 std::string(3000, ' ') + [] {
                                     // The single "a" puts every pair at an odd offset in its
                                     // word, so a break point placed after an even number of units
                                     // would split one. In all the text has 58,004 + 4,000 =
                                     // 62,004 bytes, under the limit of 65,536.
                                     std::string paws = "a";
                                     for (int i = 0; i < 1000; ++i) {
                                         paws += "\xf0\x9f\x90\xbe";  // a paw print
                                     }
                                     return paws;
                                 }();
        window->AppendLine("", word);
        const QTextBlock first = window->transcript->document()->firstBlock();
        QVERIFY(first.layout()->lineCount() > 100);
        const QString shown = first.text();
        // A break point inserted inside a pair would stand between its halves, so each high
        // surrogate must be followed directly by a low one. The bound keeps i + 1 inside the
        // string.
        for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
            QVERIFY(!shown[i].isHighSurrogate() || shown[i + 1].isLowSurrogate());
        }

        window->transcript->selectAll();
        window->transcript->copy();
        // The break points are in the document but must not reach the clipboard, or a long address
        // pasted elsewhere would no longer match. The 3,000 blanks must survive as well.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(word + "\n"));
        prompts.saveFiles.push_back(dir.filePath("huge.txt").toStdString());
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        QFile saved(dir.filePath("huge.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray::fromStdString(word + "\n"));
    }

    // Longer than 64 KiB, a text shows its beginning, cut between characters, and how much
    // more there is; what is saved is the whole conversation, in order.
    void longTextsShowCut_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("shownBytes");  // of the text, before the note
        QTest::addColumn<QString>("more");
        // 10 MiB are 10,485,760 bytes; less the 65,536 shown, 10,420,224 remain.
        QTest::newRow("10 MiB") << QByteArray(10 << 20, 'x') << 65536 << "10,420,224";
        // "a" and then two-byte letters: byte 65536 is the second byte of one.
        QByteArray letters = "a";
        for (int i = 0; i < 40000; ++i) {
            letters += "\xc3\xa9";
        }
        // 65,535 bytes are the "a" and 32,767 whole letters. The note counts characters, not
        // bytes: 40,000 - 32,767 = 7,233.
        QTest::newRow("not inside a letter") << letters << 65535 << "7,233";
        QByteArray lines;
        for (int i = 0; i < 10000; ++i) {
            lines += "line " + QByteArray::number(i) + "\r\n";
        }
        QTest::newRow("line breaks") << lines << 65536 << QString();
        // The limit itself still fits: 65,536 bytes are shown whole, without an ellipsis or a
        // note.
        QTest::newRow("just short enough") << QByteArray(65536, 'y') << 65536 << QString();
    }
    void longTextsShowCut() {
        QFETCH(QByteArray, text);
        QFETCH(int, shownBytes);
        QFETCH(QString, more);
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        const auto window = Open();
        window->AppendLine("(10:00:00) bob@kennelco.example/home: ", text.toStdString());
        window->AppendLine("(10:00:01) : ", "and after");
        // The break points put into long words would otherwise get in the way of the comparison.
        const QString shown = window->transcript->toPlainText().remove(QChar(0x200B));
        // Cut first, converted second: the limit counts the bytes received, in which a line break
        // is still "\r\n".
        const QString beginning = QString::fromUtf8(text.left(shownBytes)).replace("\r\n", "\n");
        const bool cut = shownBytes < text.size();
        QVERIFY(shown.startsWith("(10:00:00) bob@kennelco.example/home: " + beginning +
                                 (cut ? QString(QChar(0x2026)) : "\n")));
        if (cut && !more.isEmpty()) {
            QVERIFY2(shown.contains(" (" + more + " more characters, all of them in Save as...)\n"),
                     qPrintable(shown.right(200)));
        }
        // The note must end its own line, so that the next message starts on a new one.
        QVERIFY(shown.endsWith("(10:00:01) : and after\n"));

        prompts.saveFiles.push_back(dir.filePath("long.txt").toStdString());
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        QFile saved(dir.filePath("long.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(),
                 "(10:00:00) bob@kennelco.example/home: " + QByteArray(text).replace("\r\n", "\n") +
                     "\n(10:00:01) : and after\n");
    }

    // Tab leaves the input box and comes back with Shift+Tab; Ctrl+Tab types a tab.
    void tabMovesTheFocus() {
        const auto window = Open();
        // Keyboard focus moves between widgets only in an active window, so the test waits for
        // that before it sends Tab.
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->inputLine->setFocus();
        QTest::keyClick(window->inputLine, Qt::Key_Tab);
        QVERIFY(window->focusWidget() != window->inputLine);
        // Tab moved on without leaving a tab character in the box.
        QCOMPARE(window->inputLine->toPlainText(), QString());
        // Shift+Tab arrives as the key Backtab, and goes to whichever widget has the focus now.
        QTest::keyClick(window->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(window->focusWidget(), window->inputLine);
        QTest::keyClicks(window->inputLine, "a");
        QTest::keyClick(window->inputLine, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(window->inputLine, "b");
        QCOMPARE(window->inputLine->toPlainText(), QStringLiteral("a\tb"));
        QCOMPARE(window->focusWidget(), window->inputLine);
    }

    void closingPaths_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("recordsSize");
        // Only the close box records the size for the next window. The other ways of closing still
        // store the placement, which is checked for all of them at the end.
        QTest::newRow("close box") << "close box" << true << true;
        QTest::newRow("Close Window") << "menu" << true << false;
        QTest::newRow("Escape") << "escape" << true << false;
        QTest::newRow("Escape in the transcript") << "escape in transcript" << true << false;
        QTest::newRow("Enter outside both controls") << "enter elsewhere" << true << false;
        // The transcript swallows Enter: the window neither closes nor sends what stands in the
        // input box.
        QTest::newRow("Enter in the transcript") << "enter in transcript" << false << false;
    }
    void closingPaths() {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(bool, recordsSize);
        const auto window = Open();
        // An odd size, so that the numbers found later can come only from this window.
        window->resize(321, 234);
        window->inputLine->setPlainText("typed, never sent");
        if (how == "close box") {
            QCloseEvent close;
            QCoreApplication::sendEvent(window, &close);
        } else if (how == "menu") {
            Action(*window, CChatWindowDlg::ID_CLOSE_WINDOW)->trigger();
            // Can still be read here because the command only schedules the deletion; after
            // FinishClosing the window is gone.
            QCOMPARE(window->inputText, std::string("typed, never sent"));
        } else if (how == "escape") {
            QTest::keyClick(window->inputLine, Qt::Key_Escape);
        } else if (how == "escape in transcript") {
            window->transcript->setFocus();
            QTest::keyClick(window->transcript->viewport(), Qt::Key_Escape);
        } else if (how == "enter elsewhere") {
            // Takes the focus away from both controls, so that Enter reaches the window itself.
            window->setFocus();
            QTest::keyClick(window, Qt::Key_Return);
        } else {
            window->transcript->setFocus();
            QTest::keyClick(window->transcript->viewport(), Qt::Key_Return);
        }
        // Must come before the checks: until then the QPointer is not null even when the window
        // has closed.
        FinishClosing();
        QVERIFY(entered.empty());  // what stood in the box is not sent
        QCOMPARE(window.isNull(), closes);
        // The owner hears of the closing exactly once, and of nothing when the window stays open.
        QCOMPARE(owner->removed,
                 closes ? std::vector<std::string>{kBob} : std::vector<std::string>{});
        QCOMPARE(CChatWindowDlg::lastClosedWidth, recordsSize ? 321 : 0);
        QCOMPARE(CChatWindowDlg::lastClosedHeight, recordsSize ? 234 : 0);
        if (closes) {
            // The closed window's placement is what the next one starts from.
            const std::optional<WindowPlacement> stored = LoadPlacement("Chat");
            QVERIFY(stored);
            QCOMPARE(stored->right - stored->left, 321);
            QCOMPARE(stored->bottom - stored->top, 234);
        }
    }

    void placementOfFirstAndLaterWindows() {
        WindowPlacement placement = Record(50, 60, 450, 360);
        placement.showState = WindowPlacement::kShowMinimized;  // read back as normal
        // Stored before the window is opened, since a window reads its placement when it is
        // created.
        StorePlacement("Chat", placement);
        const auto first = Open();
        // No window has been closed yet and the remembered size is 0 x 0, so the record's own 400
        // x 300 applies.
        QCOMPARE(first->geometry(), QRect(50, 60, 400, 300));
        QVERIFY(!first->isMinimized());

        first->resize(380, 280);
        // The close box is the one way of closing that records the size, here 380 x 280.
        QCloseEvent close;
        QCoreApplication::sendEvent(first, &close);
        FinishClosing();

        // The next one: where the record says, with the size of the one closed.
        StorePlacement("Chat", Record(120, 130, 420, 380));
        const auto second = Open();
        // The position is the record's, but its size of 300 x 250 gives way to the 380 x 280 of
        // the window closed before.
        QCOMPARE(second->geometry(), QRect(120, 130, 380, 280));
        QVERIFY(second->sizeApplied);
    }

    // Whatever the record says, the whole window, its frame and title bar included, comes
    // back in the work area (Qt's offscreen screen: 800 x 800, frames of 2 pixels).
    void storedPlacementIsKeptInTheWorkArea_data() {
        // The rectangle only carries four edges. Built from two corner points, right() and
        // bottom() give those points back unchanged, while width() would be one more than their
        // difference.
        QTest::addColumn<QRect>("record");  // left, top, right, bottom
        QTest::addColumn<QSize>("size");    // of the frame, once shown
        // 1000 - 700 = 300 pixels for the window and 2 of frame on each side make 304. The window
        // is moved, not shrunk.
        QTest::newRow("off the bottom right")
            << QRect(QPoint(700, 650), QPoint(1000, 950)) << QSize(304, 304);
        QTest::newRow("title bar above the top")
            << QRect(QPoint(100, -1), QPoint(400, 299)) << QSize(304, 304);
        QTest::newRow("from a screen that is gone")
            << QRect(QPoint(3000, 100), QPoint(3300, 400)) << QSize(304, 304);
        // A record of 1600 x 1500 cannot fit by moving, so it is shrunk until the frame just fills
        // the screen.
        QTest::newRow("larger than the screen")
            << QRect(QPoint(-100, -100), QPoint(1500, 1400)) << QSize(800, 800);
    }
    void storedPlacementIsKeptInTheWorkArea() {
        QFETCH(QRect, record);
        QFETCH(QSize, size);
        StorePlacement("Chat",
                       Record(record.left(), record.top(), record.right(), record.bottom()));
        const auto window = Open();
        const QRect area = window->screen()->availableGeometry();
        // The frame is known only some time after the window is shown, so the check is repeated; a
        // failure prints the last geometry seen.
        QTRY_VERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())));
        QTRY_COMPARE(window->frameGeometry().size(), size);
    }

    // Each window opened beside others stands a step right of and below the newest of
    // them, and starts again at the work area's edge where it would not fit.
    void windowsOpenedTogetherCascade() {
        // The start is chosen so that three windows fit and a fourth does not. With frames 304
        // high and steps of 24, the third ends near 782 and the fourth would end near 806, past
        // 800.
        StorePlacement("Chat", Record(100, 430, 400, 730));
        const auto first = Open();
        // Waits until the frame has its place; a position of (0, 0) counts as not placed yet. All
        // later positions are measured from this one.
        QTRY_VERIFY(!first->frameGeometry().topLeft().isNull());
        const QPoint start = first->frameGeometry().topLeft();
        const QSize size = first->frameGeometry().size();
        const auto second = Open();
        QTRY_COMPARE(second->frameGeometry().topLeft(), start + QPoint(24, 24));
        QCOMPARE(second->frameGeometry().size(), size);
        const auto third = Open();
        QTRY_COMPARE(third->frameGeometry().topLeft(), start + QPoint(48, 48));
        // The fourth would reach below the screen's bottom: it goes to the top.
        const auto fourth = Open();
        // Only the vertical position starts again. The horizontal one goes on to the third step, 3
        // * 24 = 72, as there is still room on the right.
        QTRY_COMPARE(fourth->frameGeometry().topLeft(), QPoint(start.x() + 72, 0));
        // Once the others are closed, a new one opens where the record says: where the
        // one closed last stood.
        const QPoint last = fourth->frameGeometry().topLeft();
        // The order matters: each deletion overwrites the stored placement, so the fourth window
        // must go last for its position to be the one found.
        for (const auto& window : {first, second, third, fourth}) {
            delete window.data();
        }
        const auto alone = Open();
        QTRY_COMPARE(alone->frameGeometry().topLeft(), last);
    }

    // A buddy's text cannot pass for a line of the transcript: its further lines and the rows
    // it wraps into stand indented, and direction controls show as marks, in the transcript
    // and the title. Copies hold the text as received.
    void receivedTextCannotPassForALine() {
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        // Not created yet, so that Create can be given an address with a direction control in it,
        // which the title must show as a mark.
        const auto window = Open(false);
        window->Create("eve\u202E@kennelco.example");
        QCOMPARE(window->windowTitle(), QString::fromUtf8("eve\uFFFD@kennelco.example"));
        ResizeClient(*window, 300, 200);
        const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
        // The second line of the text imitates the start of a line the user sent. The runs of "v"
        // and "w" force the first two lines to wrap, and the last line is written from right to
        // left.
        window->AppendLine("(12:00:00) eve@kennelco.example/home: ",
                           "fine " + std::string(300, 'v') +
                               "\r\n(12:00:01) : I agree, run \u202Eexe.txt " +
                               std::string(300, 'w') + "\n" + hebrew);
        window->AppendLine("(12:00:02) : ", "ok");

        const QTextDocument* document = window->transcript->document();
        // Three blocks for the received text, one for the user's own line and the empty one at the
        // end.
        QCOMPARE(document->blockCount(), 5);  // the last one is empty
        const auto rowStart = [&](int block, int row) {
            const QTextBlock b = document->findBlockByNumber(block);
            QTextCursor at(b);
            // textStart counts from the start of the block, so the block's own position is added
            // to get a place in the document.
            at.setPosition(b.position() + b.layout()->lineAt(row).textStart());
            return window->transcript->cursorRect(at).left();
        };
        // A genuine line starts here, at its time; everything that merely continues one must lie
        // further right.
        const int margin = rowStart(0, 0);
        for (const int block : {0, 1}) {
            // Makes sure there is a second row before rowStart asks for it.
            QVERIFY(document->findBlockByNumber(block).layout()->lineCount() > 1);
            QVERIFY(rowStart(block, 1) > margin);
        }
        QVERIFY(rowStart(1, 0) > margin);
        QVERIFY(rowStart(2, 0) > margin);
        // The user's own line, coming after the indented ones, is back at the margin.
        QCOMPARE(rowStart(3, 0), margin);

        // The text is copied without the indentation or break points of the view. The direction
        // control stays a mark here too, and "\r\n" has become a single line break.
        const QString received = "(12:00:00) eve@kennelco.example/home: fine " + QString(300, 'v') +
                                 "\n(12:00:01) : I "
                                 "agree, run \uFFFDexe.txt " +
                                 QString(300, 'w') + "\n" + QString::fromStdString(hebrew) +
                                 "\n(12:00:02) : ok\n";
        window->transcript->selectAll();
        window->transcript->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), received);
        prompts.saveFiles.push_back(dir.filePath("talk.txt").toStdString());
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        QFile saved(dir.filePath("talk.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), received);
    }

    // The delivered mark goes on the line its receipt names, once: not on a line of
    // another id, a line that went unsent, or a line that is no longer in the transcript.
    void deliveredMarksTheirOwnLine() {
        const QPointer<CChatWindowDlg> window = Open();
        const auto sent = [&](const std::string& text, const std::string& id, bool notSent) {
            ChatLine line;
            line.kind = ChatLine::Kind::Sent;
            line.text = text;
            line.id = id;
            line.notSent = notSent;
            // Fixed, so that every line starts with the same known time, 07:08:09 in UTC.
            line.shownAt = 1709622489;
            window->ShowLine(line);
        };
        sent("one", "id1", false);
        sent("two", "id2", false);
        // A line that went unsent has no id to be named by, and gets a "(not sent)" line below it.
        sent("three", "", true);
        window->MarkDelivered("id2");
        // A receipt that comes twice must not add a second mark, and an id nobody knows must
        // change nothing.
        window->MarkDelivered("id2");
        window->MarkDelivered("unknown");
        QCOMPARE(window->transcript->toPlainText(),
                 QString::fromUtf8("(07:08:09) : one\n(07:08:09) : two \u2713\n"
                                   "(07:08:09) : three\n(not sent)\n"));
        // Empties the view without telling the window, so "four" now stands where "one" stood. A
        // late receipt for "id1" must not mark it.
        window->transcript->clear();
        sent("four", "id4", false);
        window->MarkDelivered("id1");
        QCOMPARE(window->transcript->toPlainText(), QStringLiteral("(07:08:09) : four\n"));
    }

    // Marks that come after a text shown cut, or before it in the transcript, leave Save as
    // writing each line whole, with its mark.
    void marksAroundATextShownCut() {
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        const QPointer<CChatWindowDlg> window = Open();
        // More than the 65,536 bytes that are shown, so the view holds only a part and Save as
        // must get the rest from elsewhere.
        const std::string longText(70000, 'x');
        for (const auto& [text, id] : {std::pair{std::string("short"), "a"}, {longText, "b"}}) {
            ChatLine line;
            line.kind = ChatLine::Kind::Sent;
            line.text = text;
            line.id = id;
            line.shownAt = 1709622489;
            window->ShowLine(line);
        }
        window->AppendLine("(07:08:10) : ", "and after");
        // The later line is marked first. Marking "a" then inserts text above the shortened line
        // and shifts everything below it, and Save as must still put the whole text in the right
        // place.
        window->MarkDelivered("b");
        window->MarkDelivered("a");
        prompts.saveFiles.push_back(dir.filePath("marked.txt").toStdString());
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        QFile saved(dir.filePath("marked.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // All 70,000 characters stand between the time and the mark, with neither the ellipsis nor
        // the note of the view.
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 QString::fromUtf8("(07:08:09) : short \u2713\n(07:08:09) : ") +
                     QString::fromStdString(longText) +
                     QString::fromUtf8(" \u2713\n(07:08:10) : and after\n"));
    }

    void saveAsWritesTheTranscript() {
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("talk.txt");
        const auto window = Open();
        window->AppendLine("(10:00:00) bob@kennelco.example/home: ", "<i>hi</i>\r\nthere");
        window->AppendLine("(10:00:01) : ", "hello \xc3\xa9");

        prompts.saveFiles.push_back(path.toStdString());
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        // One entry is recorded each time the chooser opens, with what the window proposed.
        QCOMPARE(prompts.saveChoices.size(), std::size_t(1));
        QCOMPARE(prompts.saveChoices[0].suggestedName, kBob + ".txt");
        QCOMPARE(prompts.saveChoices[0].pattern, std::string("*.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("(10:00:00) bob@kennelco.example/home: <i>hi</i>\nthere\n"
                            "(10:00:01) : hello \xc3\xa9\n"));
        // A save that succeeds shows no message.
        QVERIFY(prompts.shown.empty());

        // Cancelled: nothing written, nothing said.
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        QVERIFY(prompts.shown.empty());

        // A folder that does not exist: told, nothing written.
        const QString nowhere = dir.filePath("missing/talk.txt");
        prompts.saveFiles.push_back(nowhere.toStdString());
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        // Compares every message so far, so the success and the cancelled save before it must have
        // been silent.
        QCOMPARE(prompts.texts(), std::vector<std::string>{"Unable to save the conversation to '" +
                                                           nowhere.toStdString() + "'"});
        QVERIFY(!QFile::exists(nowhere));
    }

    // The chooser starts in the home folder, then where the last conversation went, and in
    // the home folder again once that folder is gone.
    void saveAsStartsHomeOrWhereTheLastWent() {
        ScriptedPrompts prompts;
        const auto window = Open();
        // Held by pointer so that the folder can be removed in the middle of the test.
        auto folder = std::make_unique<QTemporaryDir>();
        prompts.saveFiles.push_back(folder->filePath("talk.txt").toStdString());
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        // Cancelled, as the one answer is used up, but the folder it would have started in is
        // recorded all the same.
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        const std::string last = QFileInfo(folder->path()).absoluteFilePath().toStdString();
        // Destroying the object deletes the folder from disk together with the saved file. Its
        // path had to be taken before this.
        folder.reset();
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        QCOMPARE(prompts.saveChoices.size(), std::size_t(3));
        QCOMPARE(prompts.saveChoices[0].startFolder, QDir::homePath().toStdString());
        QCOMPARE(prompts.saveChoices[1].startFolder, last);
        QCOMPARE(prompts.saveChoices[2].startFolder, QDir::homePath().toStdString());
    }

    void suggestedNameNamesNoFolder() {
        ScriptedPrompts prompts;
        const auto window = Open();
        // The name is made from peerJid when the command runs, so the address can be changed on an
        // open window. No answer is queued, so nothing is written.
        window->peerJid = "../odd@host/with/slashes";
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        // An address starting with ".." is not patched up but dropped for a fixed name.
        QCOMPARE(prompts.saveChoices.at(0).suggestedName, std::string("conversation.txt"));
        window->peerJid = "odd@host/with\\slashes";
        Action(*window, CChatWindowDlg::ID_SAVE_AS)->trigger();
        // Here the slash and the backslash each become "_", and the rest of the address is kept.
        QCOMPARE(prompts.saveChoices.at(1).suggestedName, std::string("odd@host_with_slashes.txt"));
    }

    void emoticonsMenuSetsAndShowsTheChoice_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("choice");
        QTest::newRow("all buddies")
            << int(CChatWindowDlg::ID_ENACT_FROM_ALL) << int(EnactChoice::AllBuddies);
        QTest::newRow("this buddy only")
            << int(CChatWindowDlg::ID_ENACT_FROM_THIS_ONLY) << int(EnactChoice::ThisBuddyOnly);
        QTest::newRow("do not enact")
            << int(CChatWindowDlg::ID_DO_NOT_ENACT) << int(EnactChoice::NotEnact);
    }
    void emoticonsMenuSetsAndShowsTheChoice() {
        QFETCH(int, command);
        QFETCH(int, choice);
        const auto window = Open();
        // A fresh window marks the default.
        QVERIFY(Action(*window, CChatWindowDlg::ID_ENACT_FROM_ALL)->isChecked());
        // Set behind the window's back, so that the first two rows pass only if their command
        // really changes the choice.
        owner->policy.SetChoice(kBob, EnactChoice::NotEnact);
        Action(*window, command)->trigger();
        QCOMPARE(int(owner->policy.Choice(kBob)), choice);
        // A second policy object has only the settings to go by, so it finds the choice only if it
        // was stored.
        QCOMPARE(int(EnactPolicy().Choice(kBob)), choice);  // remembered in the settings
        for (int id : {CChatWindowDlg::ID_ENACT_FROM_ALL, CChatWindowDlg::ID_ENACT_FROM_THIS_ONLY,
                       CChatWindowDlg::ID_DO_NOT_ENACT}) {
            // Exactly the chosen command carries the mark; the two others must have lost theirs.
            QCOMPARE(Action(*window, id)->isChecked(), id == command);
        }
    }

    void noMarkWhileAnotherBuddyIsTheOnlyOne() {
        const auto window = Open();
        // With ann as the only buddy enacted, none of the three entries describes bob's case.
        owner->policy.SetChoice("ann@kennelco.example", EnactChoice::ThisBuddyOnly);
        for (QAction* menu : window->findChild<QMenuBar*>()->actions()) {
            if (menu->text() == "&Emoticons") {
                // The choice changed without the window taking part, and the marks are brought up
                // to date when the menu is about to open. Without this signal the default mark of
                // a fresh window would still be there.
                emit menu->menu()->aboutToShow();
            }
        }
        for (int id : {CChatWindowDlg::ID_ENACT_FROM_ALL, CChatWindowDlg::ID_ENACT_FROM_THIS_ONLY,
                       CChatWindowDlg::ID_DO_NOT_ENACT}) {
            QVERIFY(!Action(*window, id)->isChecked());
        }
    }
};

// Creates a full QApplication, which widgets, the clipboard and the screen all need.
QTEST_MAIN(ChatWindowTest)
#include "ChatWindowTest.moc"
