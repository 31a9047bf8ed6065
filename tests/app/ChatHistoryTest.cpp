// Chat windows with their past, over the real history in a temporary data folder: a window
// reopened after a restart shows its last lines, scrolling brings older ones back while the
// window holds only a stretch, "Save as..." writes the whole conversation, and the find bar
// and Search History open the window at a line. What the user deletes of the history goes
// from it and from the windows, and so do the histories of accounts whose server the login
// dialog forgets.
#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include "app/ui/LoginDlg.h"
#include "app/ui/SearchHistoryDlg.h"
#include "chat/ui/ChatTranscript.h"
#include "chat/ui/ChatWindowDlg.h"
#include "history/HistoryFiles.h"
#include "roster/ui/RosterTreeCtrl.h"
#include "tests/app/GuiDriver.h"
#include "tests/app/TranscriptText.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"

namespace {

const std::string kMe = "me@kennelco.example";
const std::string kAnn = "ann@kennelco.example";
const std::string kBob = "bob@kennelco.example";
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

std::int64_t Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

void AddBuddies(CMainWindowDlg& window) {
    RosterList list;
    for (const std::string& jid : {kAnn, kBob}) {
        RosterItem buddy;
        buddy.jid = jid;
        buddy.group = "Friends";
        buddy.subscription = 3;
        list.AddOrUpdateItem(buddy);
    }
    window.dispatcher().OnRosterChanged(&list);
}

// The window as the program would have it after a login of kMe.
void LogInOffline(CMainWindowDlg& window) {
    AddBuddies(window);
    QVERIFY(window.dispatcher().History().Open(kMe));
    window.dispatcher().Tick();
}

void Receive(CMainWindowDlg& window, const std::string& from, const std::string& body) {
    MessageReading reading;
    reading.from = from;
    reading.to = kMe + "/pawpalio";
    reading.body = body;
    SessionHandlers::Apply(Linked(window.dispatcher().Session()), reading);
}

// What an earlier run kept: `count` lines with bob, "line 0" the oldest, a minute apart,
// the newest `endMs`.
void Seed(CMainWindowDlg& window, int count, std::int64_t endMs, const std::string& buddy = kBob) {
    std::vector<HistoryLine> lines;
    for (int i = 0; i < count; ++i) {
        HistoryLine line;
        line.buddy = buddy;
        line.outgoing = i % 4 == 3;
        line.from = line.outgoing ? kMe + "/pawpalio-ab12" : buddy + "/home";
        line.body = "line " + std::to_string(i);
        line.sentMs = line.arrivedMs = endMs - (count - 1 - i) * kMinute;
        lines.push_back(line);
    }
    window.dispatcher().History().Store().AddAll(lines);
}

CChatWindowDlg* ChatWith(const CMainWindowDlg& window, const std::string& jid) {
    CChatWindowDlg* chat = nullptr;
    return window.FindChatWindow(jid, chat) == 0 ? chat : nullptr;
}

// How many lines the history holds of the conversation.
int Kept(CMainWindowDlg& window, const std::string& jid) {
    int count = 0;
    window.dispatcher().History().ForEachLine(jid, [&](const ChatLine&) {
        ++count;
        return true;
    });
    return count;
}

QString DateOf(std::int64_t ms) {
    return QString::fromStdString(DateLine(static_cast<std::time_t>(ms / 1000)));
}

// The numbers of the "line N" the transcript shows, in order.
QList<int> Numbers(const CChatWindowDlg* chat) {
    static const QRegularExpression number(QStringLiteral("line (\\d+)$"),
                                           QRegularExpression::MultilineOption);
    QList<int> numbers;
    auto it = number.globalMatch(chat->transcript->toPlainText());
    while (it.hasNext()) {
        numbers << it.next().captured(1).toInt();
    }
    return numbers;
}

// Scrolls the transcript to its top (or bottom) end, where more lines are asked for.
void ScrollTo(CChatWindowDlg* chat, bool top) {
    QScrollBar* scroll = chat->transcript->verticalScrollBar();
    scroll->setValue(top ? scroll->minimum() : scroll->maximum());
}

}  // namespace

class ChatHistoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home.reset();
    }

    // Lines received in one run are in the window of the next, after what an earlier day
    // kept (received and sent), each day under its date line, the newest at the bottom; a
    // new line comes below them.
    void windowReopenedAfterARestartShowsItsLastLines() {
        // Noon two days ago: the earlier run's lines all of one day.
        const std::int64_t before =
            QDateTime(QDate::currentDate().addDays(-2), QTime(12, 0)).toMSecsSinceEpoch();
        {
            CMainWindowDlg window;
            LogInOffline(window);
            Seed(window, 4, before);
            Receive(window, kBob + "/home", "one");
            Receive(window, kBob + "/phone", "two");
            window.dispatcher().Tick();
            QVERIFY(ChatWith(window, kBob) != nullptr);
        }
        CMainWindowDlg window;
        LogInOffline(window);
        window.dispatcher().OpenChatForJid(kBob);
        CChatWindowDlg* chat = ChatWith(window, kBob);
        QVERIFY(chat);
        const QString bob = QString::fromStdString(kBob);
        QCOMPARE(Transcript(chat),
                 DateOf(before) + "\n(hh:mm:ss) " + bob + "/home: line 0\n(hh:mm:ss) " + bob +
                     "/home: line 1\n(hh:mm:ss) " + bob + "/home: line 2\n(hh:mm:ss) : line 3\n" +
                     DateOf(Now()) + "\n(hh:mm:ss) " + bob + "/home: one\n(hh:mm:ss) " + bob +
                     "/phone: two\n");
        Receive(window, kBob + "/phone", "three");
        window.dispatcher().Tick();
        QVERIFY(Transcript(chat).endsWith(": two\n(hh:mm:ss) " + bob + "/phone: three\n"));
        QTRY_COMPARE(chat->transcript->verticalScrollBar()->value(),
                     chat->transcript->verticalScrollBar()->maximum());
    }

    // A long conversation: the window opens with its last lines; each scroll to the top
    // brings the lines before (the line read stays in view) and each scroll to the bottom
    // those after, while the window never holds much more than a stretch of it.
    void scrollingBringsTheRestWhileTheWindowStaysSmall() {
        CMainWindowDlg window;
        LogInOffline(window);
        constexpr int kLines = 3000;
        const std::int64_t end = Now() - 3 * kDay;
        Seed(window, kLines, end);
        window.dispatcher().OpenChatForJid(kBob);
        CChatWindowDlg* chat = ChatWith(window, kBob);
        QList<int> shown = Numbers(chat);
        QCOMPARE(shown.size(), 50);  // all older than a day: the last 50
        QCOMPARE(shown.last(), kLines - 1);
        // The newest at the bottom, in view.
        QScrollBar* scroll = chat->transcript->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0 && scroll->value() == scroll->maximum());
        const auto holdsAStretch = [&] {
            const QList<int> numbers = Numbers(chat);
            for (int i = 1; i < numbers.size(); ++i) {
                if (numbers[i] != numbers[i - 1] + 1) {
                    return false;
                }
            }
            // One date line for each day shown, each one once.
            QSet<long> days;
            for (const int n : numbers) {
                const std::int64_t sent = n < kLines ? end - (kLines - 1 - n) * kMinute : Now();
                days << LocalDay(static_cast<std::time_t>(sent / 1000));
            }
            const QStringList dates = chat->transcript->toPlainText().split('\n').filter(
                QRegularExpression(QStringLiteral("^\u2014")));
            if (dates.size() != days.size() ||
                QSet<QString>(dates.begin(), dates.end()).size() != dates.size()) {
                return false;
            }
            return numbers.size() <= ChatTranscript::kMostLines + ChatTranscript::kPageLines;
        };

        // Where the line "line N" stands in the document.
        const auto topOf = [&](int n) {
            QTextBlock block = chat->transcript->document()->firstBlock();
            while (block.isValid() && !block.text().endsWith(QStringLiteral(" line %1").arg(n))) {
                block = block.next();
            }
            return chat->transcript->document()->documentLayout()->blockBoundingRect(block).top();
        };
        int tries = 0;
        while (Numbers(chat).first() != 0 && ++tries < 100) {
            // The line at the top stays where it shows, with the lines before it above.
            const int first = Numbers(chat).first();
            const double shown = topOf(first);
            ScrollTo(chat, true);
            QVERIFY(holdsAStretch());
            QVERIFY(Numbers(chat).first() < first);
            QCOMPARE(topOf(first) - scroll->value(), shown);
        }
        QCOMPARE(Numbers(chat).first(), 0);
        QVERIFY(!Numbers(chat).contains(kLines - 1));  // the end went
        tries = 0;
        while (Numbers(chat).last() != kLines - 1 && ++tries < 100) {
            ScrollTo(chat, false);
            QVERIFY(holdsAStretch());
        }
        QCOMPARE(Numbers(chat).last(), kLines - 1);
        QVERIFY(!Numbers(chat).contains(0));

        // Scrolled far up, a new line brings the end back, with the line at the bottom.
        while (Numbers(chat).last() == kLines - 1) {
            ScrollTo(chat, true);
        }
        Receive(window, kBob + "/home", "line 3000");
        window.dispatcher().Tick();
        QCOMPARE(Numbers(chat).last(), kLines);
        QVERIFY(holdsAStretch());
    }

    // A receipt marks the user's line where the window shows it; a line that left the view
    // before its receipt came shows its mark when it comes back from the history.
    void deliveredMarksFollowTheLines() {
        CMainWindowDlg window;
        LogInOffline(window);
        std::vector<HistoryLine> typed;
        for (const char* id : {"s1", "s2"}) {
            HistoryLine line;
            line.buddy = kBob;
            line.outgoing = true;
            line.from = kMe + "/pawpalio-ab12";
            line.body = std::string("typed ") + id;
            line.stanzaId = id;
            line.sentMs = line.arrivedMs = Now() - kDay - (id[1] == '1' ? 2 : 1) * kMinute;
            typed.push_back(line);
        }
        window.dispatcher().History().Store().AddAll(typed);
        window.dispatcher().OpenChatForJid(kBob);
        CChatWindowDlg* chat = ChatWith(window, kBob);
        // As the dispatcher does with a receipt: the history and the window.
        QVERIFY(window.dispatcher().History().Store().MarkDelivered(kBob, "s1"));
        chat->MarkDelivered("s1");
        QVERIFY(Transcript(chat).contains(": typed s1 \u2713\n(hh:mm:ss) : typed s2\n"));

        QVERIFY(window.dispatcher().History().Store().MarkDelivered(kBob, "s2"));
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 700; ++i) {
                Receive(window, kBob + "/home", "line " + std::to_string(round * 700 + i));
            }
            window.dispatcher().Tick();
        }
        QVERIFY(!Transcript(chat).contains("typed s2"));
        for (int tries = 0; !Transcript(chat).contains("typed s2") && tries < 100; ++tries) {
            ScrollTo(chat, true);
        }
        QVERIFY2(Transcript(chat).contains(": typed s1 \u2713\n(hh:mm:ss) : typed s2 \u2713\n"),
                 qPrintable(Transcript(chat).left(300)));
    }

    // A tick of many lines is shown whole, and the window lets the oldest go as they come.
    void aLongSessionDoesNotGrowTheWindow() {
        CMainWindowDlg window;
        LogInOffline(window);
        window.dispatcher().OpenChatForJid(kBob);
        CChatWindowDlg* chat = ChatWith(window, kBob);
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 600; ++i) {
                Receive(window, kBob + "/home", "line " + std::to_string(round * 600 + i));
            }
            window.dispatcher().Tick();
        }
        const QList<int> numbers = Numbers(chat);
        QVERIFY(numbers.size() <= ChatTranscript::kMostLines + ChatTranscript::kPageLines);
        QCOMPARE(numbers.last(), 2999);
        QVERIFY(chat->transcript->document()->blockCount() < 1200);
        // What went comes back from the history.
        for (int tries = 0; Numbers(chat).first() != 0 && tries < 100; ++tries) {
            ScrollTo(chat, true);
        }
        QCOMPARE(Numbers(chat).first(), 0);
    }

    // Every line of the conversation, not only those the window holds, each day under its
    // date; a file that cannot be written is told.
    void saveAsWritesTheWholeConversation() {
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        CMainWindowDlg window;
        LogInOffline(window);
        const std::int64_t end = Now() - 3 * kDay;
        Seed(window, 3000, end);
        window.dispatcher().OpenChatForJid(kBob);
        const std::string longest(100 * 1024, 'z');  // shown cut, kept whole
        Receive(window, kBob + "/home", longest);
        Receive(window, kBob + "/home", "\u202Eevil\r\nlast");
        window.dispatcher().Tick();
        CChatWindowDlg* chat = ChatWith(window, kBob);
        QVERIFY(!chat->transcript->toPlainText().contains(QString::fromStdString(longest)));

        const QString path = dir.filePath("bob.txt");
        prompts.saveFiles.push_back(path.toStdString());
        chat->OnCommand(CChatWindowDlg::ID_SAVE_AS);
        QVERIFY(prompts.shown.empty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList saved = QString::fromUtf8(file.readAll()).split('\n');
        QList<int> numbers;
        QStringList dates;
        for (const QString& line : saved) {
            if (line.startsWith(QChar(0x2014))) {
                dates << line;
            } else if (line.contains(" line ")) {
                numbers << line.section(' ', -1).toInt();
            }
        }
        QCOMPARE(saved.filter(QString::fromStdString(": " + longest)).size(), 1);
        QCOMPARE(numbers.size(), 3000);
        QCOMPARE(numbers.first(), 0);
        QCOMPARE(numbers.last(), 2999);
        // 3000 minutes are three days at least; today's line after them.
        QVERIFY(dates.size() >= 4);
        QCOMPARE(dates.first(), DateOf(end - 2999 * kMinute));
        QCOMPARE(dates.last(), DateOf(Now()));
        // As the transcript shows it: no direction control, the line break kept.
        QCOMPARE(saved.at(saved.size() - 3).mid(QStringLiteral("(hh:mm:ss) ").size()),
                 QStringLiteral("bob@kennelco.example/home: \uFFFDevil"));
        QCOMPARE(saved.mid(saved.size() - 2), (QStringList{"last", ""}));

        const QString nowhere = dir.filePath("missing/bob.txt");
        prompts.saveFiles.push_back(nowhere.toStdString());
        chat->OnCommand(CChatWindowDlg::ID_SAVE_AS);
        QCOMPARE(prompts.texts(), std::vector<std::string>{"Unable to save the conversation to '" +
                                                           nowhere.toStdString() + "'"});
    }

    // Ctrl+F, a text and Enter: the newest line that holds it, in any letter case, then the
    // ones before (the window opened at each, far back too), Shift+Enter back; Escape closes
    // only the bar.
    void findBarOpensTheWindowAtEachLine() {
        CMainWindowDlg window;
        LogInOffline(window);
        Seed(window, 3000, Now() - 3 * kDay);
        std::vector<HistoryLine> needles;
        for (const int at : {10, 2000, 2990}) {
            HistoryLine line;
            line.buddy = kBob;
            line.from = kBob + "/home";
            line.body = "a Needle at " + std::to_string(at);
            line.sentMs = line.arrivedMs = Now() - 3 * kDay - (2999 - at) * kMinute + 1;
            needles.push_back(line);
        }
        window.dispatcher().History().Store().AddAll(needles);
        window.dispatcher().OpenChatForJid(kBob);
        CChatWindowDlg* chat = ChatWith(window, kBob);
        chat->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chat));

        QTest::keyClick(chat->inputLine, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(chat->findBar->isVisible());
        QCOMPARE(QApplication::focusWidget(), chat->findText);
        QTest::keyClicks(chat->findText, "NEEDLE");
        const auto findAndMark = [&](Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(chat->findText, Qt::Key_Return, modifiers);
            const QTextCursor mark = chat->transcript->textCursor();
            return mark.selectedText() + " in " + mark.block().text().section(' ', -1);
        };
        QCOMPARE(findAndMark(Qt::NoModifier), QStringLiteral("Needle in 2990"));
        QCOMPARE(findAndMark(Qt::NoModifier), QStringLiteral("Needle in 2000"));
        QVERIFY(!Numbers(chat).contains(2999));  // opened around it
        QCOMPARE(findAndMark(Qt::NoModifier), QStringLiteral("Needle in 10"));
        QVERIFY(Numbers(chat).contains(0));
        findAndMark(Qt::NoModifier);
        QCOMPARE(chat->findStatus->text(), QStringLiteral("No older line"));
        QCOMPARE(findAndMark(Qt::ShiftModifier), QStringLiteral("Needle in 2000"));
        QVERIFY(chat->isVisible());  // Enter found; it did not close the window

        QTest::keyClick(chat->findText, Qt::Key_Escape);
        QVERIFY(!chat->findBar->isVisible());
        QVERIFY(chat->isVisible());
        QCOMPARE(QApplication::focusWidget(), chat->inputLine);
        QCOMPARE(chat->transcript->geometry().top(), 11);
    }

    // Search History lists the lines of every conversation that hold the text, the newest
    // first; Enter on one opens that buddy's window at it. Without a history (logged out)
    // the entry is greyed.
    void searchHistoryOpensTheWindowAtTheLine() {
        CMainWindowDlg window;
        AddBuddies(window);
        QMenu* menu = window.findChild<QMenuBar*>()->actions().at(0)->menu();
        QAction* entry = window.findChild<QAction*>("searchHistoryAction");
        emit menu->aboutToShow();
        QVERIFY(!entry->isEnabled());

        LogInOffline(window);
        Seed(window, 500, Now() - 10 * kDay, kBob);
        Seed(window, 500, Now() - 5 * kDay, kAnn);
        emit menu->aboutToShow();
        QVERIFY(entry->isEnabled());
        QStringList listed;
        WhenModal<SearchHistoryDlg>([&](SearchHistoryDlg* search) {
            search->searchText->setText(QStringLiteral("LINE 12"));
            QTest::keyClick(search->searchText, Qt::Key_Return);
            for (int i = 0; i < search->results->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = search->results->topLevelItem(i);
                listed << item->text(0) + " " + item->text(2);
            }
            search->results->setFocus();
            search->results->setCurrentItem(search->results->topLevelItem(2));
            QTest::keyClick(search->results, Qt::Key_Return);
        });
        entry->trigger();
        // "line 12", "line 120" ... "line 129": eleven in each conversation, ann's newer.
        QCOMPARE(listed.size(), 22);
        QCOMPARE(listed.mid(0, 3),
                 (QStringList{"ann@kennelco.example line 129", "ann@kennelco.example line 128",
                              "ann@kennelco.example line 127"}));
        QCOMPARE(listed.last(), QStringLiteral("bob@kennelco.example line 12"));
        CChatWindowDlg* chat = ChatWith(window, kAnn);
        QVERIFY(chat);
        QTest::qWait(50);  // the window has shown: the line stays marked, in view
        const QTextCursor mark = chat->transcript->textCursor();
        QCOMPARE(mark.selectedText(), QStringLiteral("line 12"));
        QCOMPARE(mark.block().text().section(' ', -1), QStringLiteral("127"));
        QVERIFY(Numbers(chat).contains(77) && Numbers(chat).contains(177));
        QVERIFY(
            chat->transcript->viewport()->rect().contains(chat->transcript->cursorRect().center()));
    }

    // Delete History asks first, and Cancel (the default) keeps everything. For one buddy
    // (the tree's menu) his lines go from the history and from his open window, which shows
    // what comes next; for all (the main menu, greyed until an account is known) every
    // conversation goes.
    void deleteHistoryForOneBuddyAndForAll() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        AddBuddies(window);
        QMenu* menu = window.findChild<QMenuBar*>()->actions().at(0)->menu();
        QAction* all = window.findChild<QAction*>("deleteHistoryAction");
        emit menu->aboutToShow();
        QVERIFY(!all->isEnabled());
        LogInOffline(window);
        Seed(window, 30, Now() - kDay, kBob);
        Seed(window, 30, Now() - kDay, kAnn);
        window.dispatcher().OpenChatForJid(kBob);
        window.dispatcher().OpenChatForJid(kAnn);
        CChatWindowDlg* bob = ChatWith(window, kBob);
        CChatWindowDlg* ann = ChatWith(window, kAnn);
        QVERIFY(bob && ann);

        CRosterTreeCtrl* tree = window.RosterTree();
        tree->setCurrentItem(tree->BuddyEntry(kBob));
        tree->OnCommand(CRosterTreeCtrl::ID_BUDDY_DELETE_HISTORY);
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QVERIFY(
            QString::fromStdString(prompts.shown[0].text).contains(QString::fromStdString(kBob)));
        QCOMPARE(Prompts::DefaultAnswer(prompts.shown[0]), Prompts::Answer::Cancel);
        QCOMPARE(Kept(window, kBob), 30);
        QCOMPARE(Numbers(bob).size(), 30);

        prompts.answer(Prompts::Answer::Ok);
        tree->OnCommand(CRosterTreeCtrl::ID_BUDDY_DELETE_HISTORY);
        QCOMPARE(Kept(window, kBob), 0);
        QCOMPARE(Transcript(bob), QString());
        QCOMPARE(Kept(window, kAnn), 30);
        QCOMPARE(Numbers(ann).size(), 30);
        Receive(window, kBob + "/home", "fresh");
        window.dispatcher().Tick();
        QCOMPARE(Kept(window, kBob), 1);
        QVERIFY(Transcript(bob).endsWith("/home: fresh\n"));
        QVERIFY(Numbers(bob).isEmpty());

        emit menu->aboutToShow();
        QVERIFY(all->isEnabled());
        prompts.answer(Prompts::Answer::Cancel);
        all->trigger();
        QCOMPARE(Kept(window, kAnn), 30);
        QVERIFY(QString::fromStdString(prompts.shown.back().text)
                    .contains(QString::fromStdString(kMe)));
        prompts.answer(Prompts::Answer::Ok);
        all->trigger();
        QVERIFY(window.dispatcher().History().Store().Buddies().empty());
        QCOMPARE(Transcript(ann), QString());
        QCOMPARE(Transcript(bob), QString());
        QCOMPARE(prompts.shown.size(), std::size_t(4));  // the questions, no failure
    }

    // Servers taken out of the login dialog's list: the accounts on them that have a history
    // here are named in a question whose default deletes it; "No" keeps it, and the accounts
    // of the servers still listed keep theirs.
    void forgettingAServerDeletesItsAccountsHistories_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");  // -1: Enter, the default
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("left");
        const QStringList everyone{"ann@a.example", "bea@b.example", "bob@b.example",
                                   "cat@c.example"};
        QTest::newRow("forget one, the default")
            << "forgetServerButton" << -1 << QStringList{"bea@b.example", "bob@b.example"}
            << QStringList{"ann@a.example", "cat@c.example"};
        QTest::newRow("forget one, No")
            << "forgetServerButton" << int(Prompts::Answer::No)
            << QStringList{"bea@b.example", "bob@b.example"} << everyone;
        QTest::newRow("reset, Yes")
            << "resetServersButton" << int(Prompts::Answer::Yes) << everyone << QStringList{};
    }
    void forgettingAServerDeletesItsAccountsHistories() {
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(QStringList, named);
        QFETCH(QStringList, left);
        const std::string folder = HistoryFiles::DefaultFolder();
        for (const char* account :
             {"ann@a.example", "bob@b.example", "bea@b.example", "cat@c.example"}) {
            HistoryStore store;
            QVERIFY(store.Open(account, folder));
            HistoryLine line;
            line.buddy = kBob;
            line.from = kBob + "/home";
            line.body = "kept for " + std::string(account);
            line.sentMs = line.arrivedMs = Now();
            QCOMPARE(store.Add(line), HistoryStore::Added::New);
        }
        SettingsStore::WriteServerHistory({"a.example", "B.example:5223", "c.example"});
        ScriptedPrompts prompts;
        if (answer >= 0) {
            prompts.answer(Prompts::Answer(answer));
        }
        CMainWindowDlg window;
        WhenModal<CLoginDlg>([&](CLoginDlg* dialog) {
            dialog->serverList->setEditText(QStringLiteral("b.example:5223"));
            Press(dialog, qPrintable(button));
            Press(dialog, "cancelButton");
        });
        window.OnCommand(CMainWindowDlg::ID_LOGIN);

        QCOMPARE(prompts.shown.size(), std::size_t(1));
        const QString asked = QString::fromStdString(prompts.shown[0].text);
        for (const QString& account : named) {
            QVERIFY2(asked.contains(account), qPrintable(asked));
        }
        QCOMPARE(Prompts::DefaultAnswer(prompts.shown[0]), Prompts::Answer::Yes);
        QStringList found;
        for (const char* server : {"a.example", "b.example", "c.example"}) {
            for (const std::string& account : HistoryFiles::AccountsOn(folder, server)) {
                found << QString::fromStdString(account);
            }
        }
        found.sort();
        QCOMPARE(found, left);
    }
};

QTEST_MAIN(ChatHistoryTest)
#include "ChatHistoryTest.moc"
