/*
 * Drives the chat side of the main window without a server: buddies go in through the dispatcher's
 * OnRosterChanged and incoming messages through SessionHandlers::Apply, and an outlet on the
 * session can catch what goes out. Dispatcher ticks carry the results on to the chat windows,
 * whose transcripts, labels and list order are then read. Dialogs are answered by a WhenModal
 * handler registered before the action that opens them, questions by ScriptedPrompts. Closed chat
 * windows go by deferred deletion, which has to be run by hand where no event loop turns. Further
 * tests cover window placement, preferences and the About box.
 */
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include "app/MessageTexts.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/PreferencesDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "platform/WindowPlacement.h"
#include "settings/SettingsStore.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"

namespace {

RosterItem Buddy(const std::string& jid, const std::string& name) {
    RosterItem item;
    item.jid = jid;
    item.name = name;
    item.group = "Friends";
    item.subscription = 3;
    return item;
}

const std::string kAnn = "ann@kennelco.example";
const std::string kBob = "bob@kennelco.example";
const std::string kCyd = "cyd@kennelco.example";

// The roster as the session would hand it to the window.
void AddBuddies(CMainWindowDlg& window) {
    RosterList list;
    list.AddOrUpdateItem(Buddy(kAnn, "Ann"));
    list.AddOrUpdateItem(Buddy(kBob, "Bob"));
    // Without a nickname the tree shows the address for this buddy.
    list.AddOrUpdateItem(Buddy(kCyd, ""));
    window.dispatcher().OnRosterChanged(&list);
}

// Keeps the order of the window's own list, since closing a window moves the last one into the gap
// and the tests compare that order.
std::vector<std::string> OpenJids(const CMainWindowDlg& window) {
    std::vector<std::string> jids;
    for (const CChatWindowDlg* chat : window.ChatWindows()) {
        jids.push_back(chat->peerJid);
    }
    return jids;
}

// setPlainText replaces whatever the box held, and Return then sends it as one line. With "fetch"
// already keyed in, Type(chat, "fetch the ball") still sends "fetch the ball" and not both texts
// joined.
void Type(CChatWindowDlg* chat, const QString& line) {
    chat->inputLine->setPlainText(line);
    QTest::keyClick(chat->inputLine, Qt::Key_Return);
}

}  // namespace

class MainWindowChatTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() {
        // A chat window closed in a test may still be waiting for its deferred delete, and it
        // stores its placement as it is destroyed. Running those deletes before the home is reset
        // keeps that write inside the temporary configuration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home.reset();
    }

    // Many buddies writing at once: their windows open a few a tick, and the line below the
    // tree says how many wait meanwhile.
    void aFloodOfBuddiesWaitsBelowTheTree() {
        CMainWindowDlg window;
        RosterList list;
        for (int i = 0; i < 5; ++i) {
            list.AddOrUpdateItem(Buddy("b" + std::to_string(i) + "@kennelco.example", ""));
        }
        window.dispatcher().OnRosterChanged(&list);
        window.dispatcher().Tick();
        // Five buddies write between two ticks. The next tick opens three windows and leaves 5 - 3
        // = 2 waiting; the tick after that opens those two, and the label is hidden again.
        for (int i = 0; i < 5; ++i) {
            MessageReading reading;
            reading.from = "b" + std::to_string(i) + "@kennelco.example/r";
            reading.body = "hello";
            SessionHandlers::Apply(Linked(window.dispatcher().Session()), reading);
        }
        window.dispatcher().Tick();
        QCOMPARE(window.ChatWindows().size(), std::size_t(3));
        // isHidden reads the label's own flag. isVisible would also depend on the main window
        // being on screen, which this test does not ask for.
        QVERIFY(!window.WaitingStatus()->isHidden());
        QCOMPARE(window.WaitingStatus()->text(),
                 QStringLiteral("Messages of 2 buddies wait for their chat windows, which open a "
                                "few at a time."));
        window.dispatcher().Tick();
        QCOMPARE(window.ChatWindows().size(), std::size_t(5));
        QVERIFY(window.WaitingStatus()->isHidden());
        // Checks the late windows as well as the first three: a message that had to wait must
        // still reach its transcript.
        for (const CChatWindowDlg* chat : window.ChatWindows()) {
            QVERIFY(chat->transcript->toPlainText().endsWith(": hello\n"));
        }
    }

    void oneWindowPerBuddy() {
        CMainWindowDlg window;
        AddBuddies(window);
        window.dispatcher().OpenChatForJid("Bob");  // a nickname is no JID
        window.dispatcher().OpenChatForJid(kBob);
        // An address that is not on the roster opens nothing either.
        window.dispatcher().OpenChatForJid("nobody@kennelco.example");
        QCOMPARE(OpenJids(window), std::vector<std::string>{kBob});
        CChatWindowDlg* chat = window.ChatWindows()[0];
        QCOMPARE(chat->windowTitle(), QString::fromStdString(kBob));
        QVERIFY(chat->isVisible());
        QCOMPARE(chat->owner, static_cast<IChatWindowOwner*>(&window));
        CChatWindowDlg* found = nullptr;
        // 0 means found, 1 not found. Windows are known by the bare address: with "/Home" added,
        // the last search below matches nothing although Bob's window is open.
        QCOMPARE(window.FindChatWindow(kBob, found), 0);
        QCOMPARE(found, chat);
        // Cleared so that the pointer left by the first search cannot make the second comparison
        // pass.
        found = nullptr;
        QCOMPARE(window.FindChatWindow("BOB@Kennelco.example", found), 0);  // addresses ignore case
        QCOMPARE(found, chat);
        QCOMPARE(window.FindChatWindow("bob@kennelco.example/Home", found), 1);
    }

    // A buddy already on the list who asks keeps the nickname and group given before.
    void requestQuestionStartsWithTheBuddysEntry() {
        CMainWindowDlg window;
        RosterList list;
        RosterItem bob = Buddy(kBob, "Bobby");
        bob.group = "Pals";
        bob.subscription = 0;
        bob.requestPending = 1;
        // Bob is on the list with a request pending, while Cyd is known by a request alone. For
        // Cyd there is no nickname to start with, and the group falls back to Friends.
        list.AddOrUpdateItem(bob);
        list.AddRequest(kCyd);
        window.dispatcher().OnRosterChanged(&list);
        std::vector<std::pair<std::string, std::string>> asked;
        // Reads the fields first, then rejects: the question is modal and has to close before the
        // test can go on.
        WhenModal<CSubscriptionRequestDlg>([&](CSubscriptionRequestDlg* question) {
            asked.emplace_back(question->nickname, question->group);
            question->reject();
        });
        window.dispatcher().OpenChatForJid(kBob);
        WhenModal<CSubscriptionRequestDlg>([&](CSubscriptionRequestDlg* question) {
            asked.emplace_back(question->nickname, question->group);
            question->reject();
        });
        window.dispatcher().OpenChatForJid(kCyd);
        // The extra parentheses keep the commas inside the braces and template arguments from
        // being taken as separators of macro arguments.
        QCOMPARE(asked, (std::vector<std::pair<std::string, std::string>>{{"Bobby", "Pals"},
                                                                          {"", "Friends"}}));
    }

    // Lines typed while logged out live in memory only: ending the run asks first. No, the
    // default, keeps the window and the lines; Yes ends it; with nothing unsent, nothing is
    // asked.
    void endingWithUnsentLinesAsksFirst_data() {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");  // -1: the default button
        QTest::addColumn<bool>("ends");
        QTest::newRow("nothing typed") << false << "exit" << -1 << true;
        QTest::newRow("typed, Exit, the default") << true << "exit" << -1 << false;
        // Stored as int because the column also has to hold -1, which is no Answer; the test casts
        // it back.
        QTest::newRow("typed, Exit, Yes") << true << "exit" << int(Prompts::Answer::Yes) << true;
        QTest::newRow("typed, Enter, No") << true << "enter" << int(Prompts::Answer::No) << false;
    }
    void endingWithUnsentLinesAsksFirst() {
        QFETCH(bool, typed);
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, ends);
        ScriptedPrompts prompts;
        // With -1 nothing is queued, and the prompt then takes its default button.
        if (answer >= 0) {
            prompts.answer(Prompts::Answer(answer));
        }
        CMainWindowDlg window;
        AddBuddies(window);
        window.dispatcher().OpenChatForJid(kBob);
        if (typed) {
            Type(window.ChatWindows()[0], "sit");
            Type(window.ChatWindows()[0], "stay");
        }
        bool open = true;
        std::vector<std::string> asked;
        // Visibility and questions are read inside the run, straight after the command, so that
        // nothing happening while the run winds down can change them.
        RunMainWindow(window, [&] {
            if (how == "exit") {
                window.OnCommand(CMainWindowDlg::ID_EXIT);
            } else {
                window.accept();
            }
            open = window.isVisible();
            asked = prompts.texts();
        });
        QCOMPARE(open, !ends);
        // The question counts lines, not buddies: "sit" and "stay" both go to Bob and still make
        // 2.
        QCOMPARE(asked, typed ? std::vector<std::string>{UnsentLinesQuestion(2)}
                              : std::vector<std::string>{});
        if (typed && !ends) {
            QCOMPARE(window.dispatcher().UnsentLineCount(), std::size_t(2));
        }
    }

    void closingOneOfThreeLeavesTheOthersOnce() {
        CMainWindowDlg window;
        AddBuddies(window);
        for (const std::string& jid : {kAnn, kBob, kCyd}) {
            window.dispatcher().OpenChatForJid(jid);
        }
        // A QPointer turns null when its object is destroyed, which is how the test can tell that
        // the window is really gone and not just off the list.
        QPointer<CChatWindowDlg> ann = window.ChatWindows()[0];
        QCloseEvent close;
        // The close event is handled at once, but the window itself goes by deferred delete. No
        // event loop runs here, so the delete is flushed in the next step; without that the
        // pointer would still be set. The list goes from ann, bob, cyd to cyd, bob.
        QCoreApplication::sendEvent(ann, &close);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ann.isNull());
        // The last one moved into the gap.
        QCOMPARE(OpenJids(window), (std::vector<std::string>{kCyd, kBob}));
        // A second window for a buddy whose window is open never comes.
        window.dispatcher().OpenChatForJid(kBob);
        QCOMPARE(window.ChatWindows().size(), std::size_t(2));
    }

    void removeChatWindowRules_data() {
        QTest::addColumn<int>("open");  // the first n of ann, bob, cyd
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("left");
        // An empty list gives 0, the same result as a match; 1 comes back when windows are open
        // and none has the address. So removing bob gives 0 with nothing open and 1 with just ann
        // open.
        QTest::newRow("none open") << 0 << "bob@kennelco.example" << 0 << QStringList{};
        QTest::newRow("the only one") << 1 << "ann@kennelco.example" << 0 << QStringList{};
        QTest::newRow("not the only one")
            << 1 << "bob@kennelco.example" << 1 << QStringList{"ann@kennelco.example"};
        QTest::newRow("the last of three")
            << 3 << "cyd@kennelco.example" << 0
            << QStringList{"ann@kennelco.example", "bob@kennelco.example"};
        QTest::newRow("none of three")
            << 3 << "dot@kennelco.example" << 1
            << QStringList{"ann@kennelco.example", "bob@kennelco.example", "cyd@kennelco.example"};
    }
    void removeChatWindowRules() {
        QFETCH(int, open);
        QFETCH(QString, jid);
        QFETCH(int, result);
        QFETCH(QStringList, left);
        CMainWindowDlg window;
        AddBuddies(window);
        const std::string jids[] = {kAnn, kBob, kCyd};
        for (int i = 0; i < open; ++i) {
            window.dispatcher().OpenChatForJid(jids[i]);
        }
        // A copy, because RemoveChatWindow changes the list itself. Comparing the two afterwards
        // tells which window was let go.
        std::vector<CChatWindowDlg*> before = window.ChatWindows();
        QCOMPARE(window.RemoveChatWindow(jid.toStdString()), result);
        QStringList remaining;
        for (const std::string& j : OpenJids(window)) {
            remaining << QString::fromStdString(j);
        }
        QCOMPARE(remaining, left);
        // Windows the list let go of are the caller's to delete.
        for (CChatWindowDlg* chat : before) {
            // Windows still on the list are skipped, since the main window closes those itself.
            if (std::find(window.ChatWindows().begin(), window.ChatWindows().end(), chat) ==
                window.ChatWindows().end()) {
                delete chat;
            }
        }
    }

    void chatWithTheSelectedEntry_data() {
        QTest::addColumn<QString>("bobsName");
        QTest::addColumn<QString>("key");     // of the entry selected; "Friends": the group
        QTest::addColumn<QString>("opened");  // empty: none
        const QString bob = QString::fromStdString(kBob);
        const QString cyd = QString::fromStdString(kCyd);
        QTest::newRow("nickname") << "Bob" << bob << bob;
        QTest::newRow("JID of a buddy without a name") << "Bob" << cyd << cyd;
        QTest::newRow("group") << "Bob"
                               << "Friends"
                               << "";
        // Ann is online with two resources, each with a tree entry of its own under the full
        // address. Choosing the phone entry opens the chat for the bare address, as windows are
        // kept per buddy and not per resource.
        QTest::newRow("one resource of several")
            << "Bob" << QString::fromStdString(kAnn + "/phone") << QString::fromStdString(kAnn);
        // Two entries show Cyd's address; each opens the chat of its own buddy.
        QTest::newRow("nickname that is another's JID") << cyd << bob << bob;
    }
    void chatWithTheSelectedEntry() {
        QFETCH(QString, bobsName);
        QFETCH(QString, key);
        QFETCH(QString, opened);
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RosterList list;
        RosterItem ann = Buddy(kAnn, "Ann");
        ann.resources = {{"home", PresenceAvailable, ""}, {"phone", PresenceAway, ""}};
        list.AddOrUpdateItem(ann);
        list.AddOrUpdateItem(Buddy(kBob, bobsName.toStdString()));
        list.AddOrUpdateItem(Buddy(kCyd, ""));
        window.dispatcher().OnRosterChanged(&list);
        window.dispatcher().Tick();
        CRosterTreeCtrl* tree = window.RosterTree();
        // Looked up by group name or address, not by the text shown, which two entries share in
        // the last row.
        QTreeWidgetItem* entry =
            key == "Friends" ? tree->GroupEntry("Friends") : tree->BuddyEntry(key.toStdString());
        QVERIFY(entry != nullptr);
        tree->setCurrentItem(entry);
        window.OnCommand(CMainWindowDlg::IDC_CHAT);
        QCOMPARE(OpenJids(window), opened.isEmpty()
                                       ? std::vector<std::string>{}
                                       : std::vector<std::string>{opened.toStdString()});
        // Choosing a group opens no window and brings up no message either.
        QVERIFY(prompts.shown.empty());
    }

    // Typed while logged out, the lines show at once as waiting, each once however many
    // ticks pass, and are kept for the next login.
    void typedLinesWhileLoggedOutWait() {
        CMainWindowDlg window;
        AddBuddies(window);
        window.dispatcher().OpenChatForJid(kBob);
        CChatWindowDlg* chat = window.ChatWindows()[0];
        // Blank input counts as a line: the three spaces are shown and kept like any other text.
        Type(chat, "   ");
        Type(chat, "<b>sit</b>");
        window.dispatcher().Tick();
        window.dispatcher().Tick();
        window.dispatcher().Tick();
        const QString waiting = QRegularExpression::escape(kWaitingNotice);
        // Anchored at both ends, so a line repeated by one of the three ticks would not match.
        // After the first colon come four spaces, one that separates and the three typed. The b
        // tags have to appear as characters, not turn the text bold.
        const QRegularExpression expected("^\\(\\d\\d:\\d\\d:\\d\\d\\) :    \n" + waiting +
                                          "\n\\(\\d\\d:\\d\\d:\\d\\d\\) : <b>sit</b>\n" + waiting +
                                          "\n$");
        QVERIFY2(expected.match(chat->transcript->toPlainText()).hasMatch(),
                 qPrintable(chat->transcript->toPlainText()));
        QCOMPARE(window.dispatcher().FindConversation(kBob)->pendingLines.size(), std::size_t(2));
    }

    // What else Bob's messages say shows in his window: "Bob is typing…" on its own line
    // below the transcript's text until his line comes, the small delivered mark on the
    // user's line once his receipt comes, a bounce as a notice apart from his lines. What
    // the user types tells him "composing", and the line that goes says the rest.
    void buddysStateMarksAndNotices() {
        CMainWindowDlg window;
        QStringList sent;  // the chat states the session sent
        // Stands in for a connection: what the session sends arrives here. A chat state travelling
        // alone is a message without a body whose first child is named after the state, so
        // messages with a body are passed over. Loudmouth messages are reference counted, and the
        // unref drops the reference handed in, whether or not the stanza was noted.
        Linked(window.dispatcher().Session()).SetOutlet([&](LmMessage* stanza) {
            LmMessageNode* node = lm_message_get_node(stanza);
            if (std::string(node->name) == "message" &&
                lm_message_node_get_child(node, "body") == nullptr) {
                sent << QString(node->children->name);
            }
            lm_message_unref(stanza);
        });
        // On the session's own list: what his client takes is learnt for buddies only.
        RosterList& roster = window.dispatcher().Session().Roster();
        roster.AddOrUpdateItem(Buddy(kBob, "Bob"));
        window.dispatcher().OnRosterChanged(&roster);
        window.dispatcher().Tick();
        window.dispatcher().OpenChatForJid(kBob);
        CChatWindowDlg* chat = window.ChatWindows()[0];
        QLabel* state = chat->BuddyState();
        QVERIFY(state->isVisible());
        QCOMPARE(state->text(), QString());

        MessageReading composing;
        composing.from = kBob + "/home";
        composing.chatState = ChatState::Composing;
        SessionHandlers::Apply(Linked(window.dispatcher().Session()), composing);
        window.dispatcher().Tick();
        QCOMPARE(state->text(), QString::fromUtf8("Bob is typing…"));
        // Below the text, inside the transcript's frame: no line of the transcript hides.
        const QRect text = chat->transcript->viewport()->geometry();
        // geometry() is relative to the parent widget, so these comparisons mean something just as
        // long as the label is a child of the transcript, like the viewport.
        QVERIFY(state->geometry().top() > text.bottom());
        QVERIFY(state->geometry().bottom() <= chat->transcript->rect().bottom());
        QCOMPARE(state->geometry().left(), text.left());

        // Same sender, now with a body and no chat state: the arrival of the line alone has to
        // clear the typing text.
        MessageReading line = composing;
        line.chatState.reset();
        line.body = "sit";
        SessionHandlers::Apply(Linked(window.dispatcher().Session()), line);
        window.dispatcher().Tick();
        QCOMPARE(state->text(), QString());

        // Typing says "composing" once; the box emptied by sending says nothing more (the
        // line will). Logged out here, the line waits.
        QTest::keyClicks(chat->inputLine, "fetch");
        // Five keys have been typed by now, yet one "composing" is expected in all. Replacing the
        // text and emptying the box by sending must not add another state.
        Type(chat, "fetch the ball");
        window.dispatcher().Tick();
        QCOMPARE(sent, QStringList{"composing"});
        // Emptied so that the next line is block 0 and the bounce notice block 1 in the checks
        // below.
        chat->transcript->clear();

        // A line that went, as the dispatcher hands it over, then its receipt and a bounce.
        SessionEvent went;
        // The session fills in the id of the message through the last argument. The shown line,
        // the receipt and the bounce all carry that same id, which ties them together: the receipt
        // finds the line to mark, and the bounce finds the text to quote.
        QCOMPARE(window.dispatcher().Session().SendChatMessage(
                     kBob, {"", kBob, "fetch the ball", "fetch the ball"}, &went),
                 0);
        ChatLine mine;
        mine.kind = ChatLine::Kind::Sent;
        mine.bareJid = kBob;
        mine.text = "fetch the ball";
        mine.shownAt = std::time(nullptr);
        mine.id = went.id;
        // Emitted by hand, because the message went straight to the session and the dispatcher has
        // not announced it.
        emit window.dispatcher().LineAdded(mine);
        MessageReading receipt;
        receipt.from = kBob + "/home";
        receipt.receiptFor = went.id;
        SessionHandlers::Apply(Linked(window.dispatcher().Session()), receipt);
        MessageReading bounce;
        bounce.from = kBob;
        bounce.type = "error";
        bounce.id = went.id;
        bounce.errorCondition = "recipient-unavailable";
        SessionHandlers::Apply(Linked(window.dispatcher().Session()), bounce);
        window.dispatcher().Tick();
        const QStringList lines = chat->transcript->toPlainText().split('\n');
        // The transcript ends in a newline, so the split gives the marked line, the notice and an
        // empty last part.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].endsWith(" : fetch the ball \u2713"), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(
                     QRegularExpression("^\\(\\d\\d:\\d\\d:\\d\\d\\) Your message could not be "
                                        "delivered: .* \u2014 \"fetch the ball\"$")),
                 qPrintable(lines[1]));
        // The mark says what it is; the notice stands in italics, the lines do not.
        QTextBlock block = chat->transcript->document()->findBlockByNumber(0);
        QTextCursor mark(block);
        // charFormat describes the character before the cursor. length() also counts the paragraph
        // separator: a block of 5 characters has length 6, and position() + 5 stands right after
        // the last character, here the mark.
        mark.setPosition(block.position() + block.length() - 1);
        QCOMPARE(mark.charFormat().toolTip(), QStringLiteral("Delivered"));
        QTextCursor notice(chat->transcript->document()->findBlockByNumber(1));
        notice.movePosition(QTextCursor::EndOfBlock);
        QVERIFY(notice.charFormat().fontItalic());
        QVERIFY(!mark.charFormat().fontItalic());
    }

    void destroyingTheMainWindowClosesItsChatWindows() {
        std::vector<QPointer<CChatWindowDlg>> chats;
        {
            CMainWindowDlg window;
            RunMainWindow(window, [&] {
                AddBuddies(window);
                window.dispatcher().OpenChatForJid(kAnn);
                window.dispatcher().OpenChatForJid(kBob);
                // Gives Bob's window a position that can be recognised later, to tell whose
                // placement was stored last.
                window.ChatWindows()[1]->setGeometry(77, 66, 300, 250);
                for (CChatWindowDlg* chat : window.ChatWindows()) {
                    chats.emplace_back(chat);
                }
            });
            // The end of the run has to close the chat windows already, while the main window
            // still exists.
            QVERIFY(window.ChatWindows().empty());
        }
        for (const auto& chat : chats) {
            QVERIFY(chat.isNull());
        }
        // The window destroyed last leaves its placement.
        const std::optional<WindowPlacement> stored = LoadPlacement("Chat");
        // The chat windows share one placement under "Chat", so a later one overwrites an earlier
        // one. Bob's window goes after Ann's and leaves 77 and 66.
        QVERIFY(stored);
        QCOMPARE(stored->left, 77);
        QCOMPARE(stored->top, 66);
    }

    void addBuddyWithoutAJidDoesNothing() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        bool asked = false;
        WhenModal<CAddBuddyDlg>([&](CAddBuddyDlg* dialog) {
            asked = true;
            dialog->findChild<QLineEdit*>("jidEdit")->clear();
            Press(dialog, "okButton");
        });
        window.OnCommand(CMainWindowDlg::IDC_ADD_BUDDY);
        // Without this check the test would also pass if the dialog never came up.
        QVERIFY(asked);
        QVERIFY(prompts.shown.empty());
    }

    void preferencesAreStoredOnOk_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void preferencesAreStoredOnOk() {
        QFETCH(bool, ok);
        // Has to be stored before the window is built for the dialog to start with this box
        // ticked, which makes clearing it a real change.
        Registry().WriteInt("Settings", "HideWhenMinimized", 1);
        CMainWindowDlg window;
        bool shownHide = false;
        bool operatingSystemShown = true;
        QStringList onByDefault;
        WhenModal<CPreferencesDlg>([&](CPreferencesDlg* dialog) {
            shownHide = dialog->findChild<QCheckBox*>("hideWhenMinimizedCheckBox")->isChecked();
            operatingSystemShown =
                dialog->findChild<QCheckBox*>("showOperatingSystemCheckBox")->isChecked();
            dialog->findChild<QCheckBox*>("showOperatingSystemCheckBox")->setChecked(true);
            dialog->findChild<QCheckBox*>("startMinimizedCheckBox")->setChecked(true);
            dialog->findChild<QCheckBox*>("hideWhenMinimizedCheckBox")->setChecked(false);
            for (const char* name : {"showNotificationsCheckBox", "reconnectCheckBox"}) {
                auto* box = dialog->findChild<QCheckBox*>(name);
                // Noted before the box is cleared, so the list holds the labels of the options
                // that start switched on.
                if (box->isChecked()) {
                    onByDefault << box->text();
                }
                box->setChecked(false);
            }
            Press(dialog, ok ? "okButton" : "cancelButton");
        });
        RunMainWindow(window, [&] { window.OnCommand(CMainWindowDlg::ID_PREFERENCES); });
        QVERIFY(shownHide);
        QVERIFY(!operatingSystemShown);
        QCOMPARE(onByDefault,
                 (QStringList{"Show a notification for new messages", "Reconnect automatically"}));
        // The dialog turned each box to the opposite of its starting value, so the outcome follows
        // from ok alone: StartMinimized goes from off to on and must equal ok, while
        // HideWhenMinimized goes from on to off and must equal !ok.
        QCOMPARE(window.dispatcher().Settings().StartMinimized, ok);
        QCOMPARE(window.dispatcher().Settings().HideWhenMinimized, !ok);
        QCOMPARE(window.dispatcher().Settings().ShowNotifications, !ok);
        QCOMPARE(window.dispatcher().Settings().ReconnectAutomatically, !ok);
        // Cancel writes nothing: what was stored stays.
        const MainWindowSettings stored = SettingsStore::LoadSettings();
        QCOMPARE(stored.StartMinimized, ok);
        QCOMPARE(stored.HideWhenMinimized, !ok);
        QCOMPARE(stored.ShowNotifications, !ok);
        QCOMPARE(stored.ReconnectAutomatically, !ok);
        QCOMPARE(window.dispatcher().Settings().ShowOperatingSystem, ok);
        QCOMPARE(stored.ShowOperatingSystem, ok);
        // A missing key and a stored 0 both load as off; asking for the key itself shows that
        // Cancel has written none.
        QCOMPARE(Registry().ReadInt("Settings", "StartMinimized").has_value(), ok);
    }

    void aboutOpensTheAboutBox() {
        CMainWindowDlg window;
        QString title;
        WhenModal<CAboutDlg>([&](CAboutDlg* dialog) {
            // Read while the dialog still exists, before OK closes it.
            title = dialog->windowTitle();
            Press(dialog, "okButton");
        });
        window.OnCommand(CMainWindowDlg::ID_ABOUT);
        QCOMPARE(title, QStringLiteral("Kennelco Pawpalio"));
    }
};

// The test class is declared in a source file and not in a header, so the moc output for its
// Q_OBJECT is included below; without it the class would lack its meta-object and the test slots
// could not be found.
QTEST_MAIN(MainWindowChatTest)
#include "MainWindowChatTest.moc"
