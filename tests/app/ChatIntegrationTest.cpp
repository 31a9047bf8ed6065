/*
 * Drives the main window against an XMPP test server on localhost, with scripted clients as the
 * other people, and checks transcripts, roster and stanzas on the wire. Each test makes accounts
 * of its own, logs the window in through the login dialog and, where it needs a buddy, makes one
 * by real subscription stanzas. Stanzas reach the session while the event loop runs, but chat
 * lines are queued until a dispatcher tick, which a test calls itself or leaves to the running
 * window. To put several messages into one tick, a test first proves with Flush that they have
 * arrived, then ticks once.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include "BuildSettings.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/LoginDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "tests/app/GuiDriver.h"
#include "tests/app/TranscriptText.h"
#include "tests/app/TreeShown.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

namespace {

// What the transcript shows for `bodies` received from `from`, in order.
QString ReceivedLines(const std::string& from, const QStringList& bodies) {
    // The time stands as the literal "(hh:mm:ss)", the form in which Transcript gives the shown
    // text. Bodies go in unescaped, so "line one\nline two" becomes two lines of which the second
    // has no time or sender.
    QString text;
    for (const QString& body : bodies) {
        text += "(hh:mm:ss) " + QString::fromStdString(from) + ": " + body + "\n";
    }
    return text;
}

// FindChatWindow answers 0 when it has filled in the window; any other result becomes nullptr
// here, so a test can poll for a window that is still to come. Tests ask again after a login as
// another account, since that closes the earlier windows.
CChatWindowDlg* ChatWith(const CMainWindowDlg& window, const std::string& jid) {
    CChatWindowDlg* chat = nullptr;
    return window.FindChatWindow(jid, chat) == 0 ? chat : nullptr;
}

// The session's own list: the window's copy follows it on the next tick.
const RosterItem* Item(CMainWindowDlg& window, const std::string& jid) {
    const RosterList& roster = window.dispatcher().Session().Roster();
    const auto index = roster.FindItem(jid);
    // The check is whether there is an index, not its value, so the item at index 0 counts as
    // found. The pointer goes into the session's live list, which changes as stanzas arrive: look
    // the item up again after the event loop has run.
    return index ? &roster[*index] : nullptr;
}

bool HasStatus(CMainWindowDlg& window, const std::string& jid, const std::string& status) {
    const RosterItem* item = Item(window, jid);
    // A JID not on the roster is a plain "no", which lets Flush poll this before the item or its
    // resource exists.
    if (item == nullptr) {
        return false;
    }
    return std::any_of(item->resources.begin(), item->resources.end(),
                       [&](const ResourceEntry& r) { return r.status == status; });
}

std::optional<BuddyStanza> MessageWithBody(SlixmppBuddy& buddy, const QString& body) {
    // The body must match in full; a message without a body does not match, even when an empty
    // text is asked for.
    return buddy.waitFor(
        [&](const BuddyStanza& s) { return s.kind == "message" && s.body == body; });
}

void Type(CChatWindowDlg* chat, const QString& line) {
    // Set as a whole, not key by key, replacing what the input held; Return then hands the line
    // over. It is queued, and leaves in a later tick.
    chat->inputLine->setPlainText(line);
    QTest::keyClick(chat->inputLine, Qt::Key_Return);
}

// What a sent chat line carries beside its body: the text again, an id, and a stamp that the test
// recomputes from the two.
struct ActionElement {
    QString xmlns, stamp, id, text;
};

// Takes the first element with the local name "action" in whatever namespace, so a wrong namespace
// shows up in the comparison of xmlns and not as a missing element. Malformed XML ends the loop
// too, since the reader is at its end after an error, and gives nullopt.
std::optional<ActionElement> ActionOf(const QString& xml) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"action") {
            ActionElement action;
            action.xmlns = reader.namespaceUri().toString();
            action.stamp = reader.attributes().value("stamp").toString();
            action.id = reader.attributes().value("id").toString();
            // Comes after the attributes: reading the text moves the reader on to the end tag,
            // where the attributes of the start tag are gone.
            action.text = reader.readElementText();
            return action;
        }
    }
    return std::nullopt;
}

}  // namespace

// One server process serves the whole run, while each test gets a new config home. State on the
// server therefore outlives a test, which is why the two counters run on and are not reset.
class ChatIntegrationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    // Members are initialised in the order of their declaration, so serverOwner_ has to stay above
    // this reference, which is bound through it.
    XmppTestServer& xmpp = *serverOwner_;
    std::unique_ptr<TempConfigHome> home;
    // Address with port as typed into the login dialog; empty until initTestCase has started the
    // server and knows its port.
    QString server;
    // Shared by all base names: a first test that asks for "bob" and then "alice" gets "bob1" and
    // "alice2".
    int accounts_ = 0;
    // Numbers both the marks of Flush and the lines of OneTickPasses, so no wait can be met by a
    // stanza left over from an earlier call.
    int marks_ = 0;

    // A new account for this test alone (rosters stay on the server between tests).
    std::string NewAccount(const std::string& base) {
        const std::string name = base + std::to_string(++accounts_);
        // An empty name tells the caller that the server did not take the account.
        return xmpp.addUser(name, "secret") ? name : std::string();
    }

    // A new account logged in with a client of its own; none when that fails.
    std::unique_ptr<SlixmppBuddy> NewBuddy(const std::string& base,
                                           const std::string& resource = {}) {
        const std::string name = NewAccount(base);
        auto buddy = std::make_unique<SlixmppBuddy>(xmpp, name, "secret", resource);
        // With an empty name the login is not even tried. The client is handed over only when it
        // is online, so callers need to test just the pointer.
        return !name.empty() && buddy->login() ? std::move(buddy) : nullptr;
    }

    // The window logged in as a new user, with a new buddy "Bob" in its roster.
    std::unique_ptr<SlixmppBuddy> LogInWithBuddy(CMainWindowDlg& window) {
        std::unique_ptr<SlixmppBuddy> buddy = NewBuddy("bob");
        // The order matters: the buddy must be online to answer the subscription, and MakeBuddy
        // needs the user's own JID, which is there after the login. The first step to fail stops
        // the rest.
        if (!buddy || !LogIn(window, NewAccount("alice")) || !MakeBuddy(window, *buddy, "Bob")) {
            return nullptr;
        }
        return buddy;
    }

    bool LogIn(CMainWindowDlg& window, const std::string& user) {
        // Set up before the command below, because the dialog is modal: OnCommand comes back when
        // the dialog has closed, so the answer must already be waiting.
        WhenModal<CLoginDlg>([&](CLoginDlg* dialog) {
            FillLogin(dialog, {server, QString::fromStdString(user), "secret", {}});
            Press(dialog, "okButton");
        });
        window.OnCommand(CMainWindowDlg::ID_LOGIN);
        // Being connected is not enough when the window was logged in before: the JID shows that
        // the session is now the new user's.
        return window.dispatcher().Session().IsConnected() &&
               window.dispatcher().OwnJid() == xmpp.jid(user);
    }

    // The buddy becomes a roster item of the user through real subscription stanzas.
    bool MakeBuddy(CMainWindowDlg& window, SlixmppBuddy& buddy, const std::string& name) {
        window.dispatcher().Session().SetRosterItem(buddy.jid(), name, "Friends", true);
        const QString owner = QString::fromStdString(window.dispatcher().OwnJid());
        // The approval below has to wait for this request, as an XMPP server drops a "subscribed"
        // that answers nothing. Only the start of the sender is compared, so the user's address
        // passes with or without a resource.
        if (!buddy.waitFor([&](const BuddyStanza& s) {
                return s.kind == "presence" && s.type == "subscribe" && s.from.startsWith(owner);
            })) {
            return false;
        }
        buddy.sendRaw("<presence to='" + window.dispatcher().OwnJid() + "' type='subscribed'/>");
        const bool known = QTest::qWaitFor(
            [&] {
                const RosterItem* item = Item(window, buddy.jid());
                // Two separate arrivals: the approval raises the subscription to 2 or more, and
                // the buddy's own presence brings his first resource. Tests that use Flush with
                // this buddy rely on the second.
                return item != nullptr && item->subscription >= 2 && !item->resources.empty();
            },
            5000);
        // The window's copy and tree follow on the next tick.
        window.dispatcher().Tick();
        return known;
    }

    // Makes sure that all the senders sent before has reached the user's session, without a
    // tick: each sender's message to itself comes back once the server has passed the
    // earlier ones on, and a presence of `observed` (known to the roster) then follows them
    // into the session.
    bool Flush(CMainWindowDlg& window, std::initializer_list<SlixmppBuddy*> senders,
               SlixmppBuddy& observed) {
        const std::string mark = "mark-" + std::to_string(++marks_);
        for (SlixmppBuddy* sender : senders) {
            // Names the full JID, so the echoes of two senders differ even when both are clients
            // of one account, as in badInputIsShownLiterally.
            const QString own = QString::fromStdString(mark + " from " + sender->fullJid());
            sender->sendMessage(sender->jid(), own.toStdString());
            // The server handles one client's stanzas in the order they were sent, so once this
            // echo is back, the sender's earlier messages have been dealt with as well.
            if (!MessageWithBody(*sender, own)) {
                return false;
            }
        }
        // The mark travels as a status because that shows in the session's roster without a tick.
        // `observed` must have an item there, or the wait below times out: for a stranger with no
        // request pending, pass a buddy instead.
        observed.sendRaw("<presence to='" + window.dispatcher().OwnJid() + "'><status>" + mark +
                         "</status></presence>");
        return QTest::qWaitFor([&] { return HasStatus(window, observed.jid(), mark); }, 5000);
    }

    // Lets one real tick of the running dispatcher pass: a line typed to `buddy` leaves.
    bool OneTickPasses(CMainWindowDlg& window, SlixmppBuddy& buddy) {
        // Needs an open chat window with `buddy` and a dispatcher that ticks by itself, as inside
        // RunMainWindow; nothing here calls Tick. Since typed lines leave in a tick, the arrival
        // of this one proves that a tick has run.
        const QString line = QStringLiteral("tick-%1").arg(++marks_);
        Type(ChatWith(window, buddy.jid()), line);
        return MessageWithBody(buddy, line).has_value();
    }

  private slots:
    void initTestCase() {
        // Runs once, before the first test. The port is asked for after the start has succeeded.
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        server = QStringLiteral("localhost:%1").arg(xmpp.port());
    }

    void init() {
        // Runs before each test. The new config home comes first, so that what follows already
        // works with it.
        home = std::make_unique<TempConfigHome>();
        xmpp.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
    }

    void cleanup() {
        // Windows closed with deleteLater wait for an event loop that does not run here. They are
        // destroyed now, while the config home they may still use exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home.reset();
    }

    void buddysMessagesOpenOneWindowWithTheirLines() {
        CMainWindowDlg window;
        const auto bob = LogInWithBuddy(window);
        QVERIFY(bob);
        SlixmppBuddy& buddy = *bob;
        // Minimised on purpose: the check below that the window is back would prove nothing if it
        // had been open all along.
        window.showMinimized();

        buddy.sendMessage(window.dispatcher().OwnJid(), std::string("hello <b>there</b> & you"));
        buddy.sendMessage(window.dispatcher().OwnJid(), std::string("second"));
        // Without this the tick could come between the two messages and the test would depend on
        // timing. The marks are not chat lines to the user, so the transcript stays exact.
        QVERIFY(Flush(window, {&buddy}, buddy));
        window.dispatcher().Tick();  // both in one tick

        QCOMPARE(window.ChatWindows().size(), std::size_t(1));
        CChatWindowDlg* chat = window.ChatWindows()[0];
        QCOMPARE(chat->peerJid, buddy.jid());
        QCOMPARE(chat->windowTitle(), QString::fromStdString(buddy.jid()));
        QVERIFY(chat->isVisible());
        // The main window came back first.
        QVERIFY(window.isVisible() && !window.isMinimized());
        // The sender's full JID, resource included.
        QVERIFY(buddy.fullJid().size() > buddy.jid().size() + 1);
        QCOMPARE(Transcript(chat),
                 ReceivedLines(buddy.fullJid(), {"hello <b>there</b> & you", "second"}));
    }

    // A login as another account closes the windows of the one before: none of them reads
    // the new account's history or sends in its name, and the new account's window with the
    // same buddy shows none of the first account's lines. The first account's history keeps
    // them for its next login.
    void aLoginAsAnotherAccountShowsNoLineOfTheFirst() {
        CMainWindowDlg window;
        const auto bob = LogInWithBuddy(window);
        QVERIFY(bob);
        SlixmppBuddy& buddy = *bob;
        // A copy, as the dispatcher's own JID changes with the login of carol; it is used again
        // for the third login.
        const std::string alice = window.dispatcher().OwnJid();
        buddy.sendMessage(alice, std::string("for alice only"));
        QVERIFY(TickUntil(window, [&] { return ChatWith(window, buddy.jid()) != nullptr; }));
        QVERIFY(Transcript(ChatWith(window, buddy.jid())).contains("for alice only"));

        ScriptedPrompts prompts;  // OK to the question about logging out first
        const std::string carol = NewAccount("carol");
        QVERIFY(LogIn(window, carol));
        // The closed windows go by deferred deletion, which is carried out here so that the check
        // below sees the final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.ChatWindows().empty());
        // Rosters belong to accounts: bob is a buddy of the first user and has to be made one of
        // carol's before his message counts.
        QVERIFY(MakeBuddy(window, buddy, "Bob"));
        buddy.sendMessage(window.dispatcher().OwnJid(), std::string("for carol"));
        QVERIFY(TickUntil(window, [&] {
            return ChatWith(window, buddy.jid()) != nullptr &&
                   Transcript(ChatWith(window, buddy.jid())).contains("for carol");
        }));
        const QString shown = Transcript(ChatWith(window, buddy.jid()));
        // Looks for less than the whole line: "alice" would also betray her address in a line of
        // her own.
        QVERIFY2(!shown.contains("alice"), qPrintable(shown));

        // The login takes the account name without its host, so "alice2@host" is cut to "alice2".
        QVERIFY(LogIn(window, alice.substr(0, alice.find('@'))));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // No message arrives this time; what the window shows has to come from the stored history
        // of the first account.
        window.dispatcher().OpenChatForJid(buddy.jid());
        QVERIFY(ChatWith(window, buddy.jid()));
        const QString again = Transcript(ChatWith(window, buddy.jid()));
        QVERIFY2(again.contains("for alice only") && !again.contains("for carol"),
                 qPrintable(again));
    }

    void strangersMessageLeavesNoTrace() {
        CMainWindowDlg window;
        const auto bob = LogInWithBuddy(window);
        const auto carol = NewBuddy("carol");
        QVERIFY(bob && carol);
        SlixmppBuddy& buddy = *bob;
        SlixmppBuddy& stranger = *carol;
        // Hidden, so that a window brought up by the stranger's message would be noticed.
        window.hide();

        stranger.sendMessage(window.dispatcher().OwnJid(), std::string("let me in"));
        // The mark comes from the buddy, since carol has no roster item in which her own could
        // appear. It proves that her message was there for the tick to handle, so finding nothing
        // afterwards means it was dropped and not merely late.
        QVERIFY(Flush(window, {&stranger}, buddy));
        window.dispatcher().Tick();
        QVERIFY(window.ChatWindows().empty());
        QVERIFY(!window.isVisible());
        QVERIFY(Item(window, stranger.jid()) == nullptr);

        // The dispatcher goes on with the next sender.
        buddy.sendMessage(window.dispatcher().OwnJid(), std::string("hi"));
        QVERIFY(TickUntil(window, [&] { return ChatWith(window, buddy.jid()) != nullptr; }));
        QCOMPARE(window.ChatWindows().size(), std::size_t(1));
    }

    void typedLinesLeaveOnePerTickWithTheirStampedAction() {
        CMainWindowDlg window;
        const auto bob = LogInWithBuddy(window);
        QVERIFY(bob);
        SlixmppBuddy& buddy = *bob;
        window.dispatcher().OpenChatForJid(buddy.jid());
        CChatWindowDlg* chat = ChatWith(window, buddy.jid());
        QVERIFY(chat != nullptr);

        // A plain line, one with tags and an entity that must not be escaped twice or decoded, and
        // one of spaces, which must be sent untrimmed and not skipped as empty.
        const QStringList lines = {"one", "two <i>&amp;</i>", "   "};
        for (const QString& line : lines) {
            Type(chat, line);
        }
        // Three lines are queued and each tick sends one, so 2, 1 and then 0 are left.
        for (std::size_t left : {2, 1, 0}) {
            window.dispatcher().Tick();
            QCOMPARE(window.dispatcher().FindConversation(buddy.jid())->pendingLines.size(), left);
        }
        QString sent;
        for (const QString& line : lines) {
            // The user's own lines show no name before the colon: "(hh:mm:ss) : one".
            sent += "(hh:mm:ss) : " + line + "\n";
        }
        QCOMPARE(Transcript(chat), sent);

        // The stanza handed in is ignored; it only prompts a new count of the messages received so
        // far. The exact number is checked below, where a fourth would fail.
        QVERIFY(buddy.waitFor([&](const BuddyStanza&) {
            return std::count_if(buddy.received().begin(), buddy.received().end(),
                                 [](const BuddyStanza& s) { return s.kind == "message"; }) >= 3;
        }));
        std::vector<BuddyStanza> messages;
        for (const BuddyStanza& s : buddy.received()) {
            if (s.kind == "message") {
                messages.push_back(s);
            }
        }
        QCOMPARE(messages.size(), std::size_t(3));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(messages[i].body.value_or("<none>"), lines[i]);
            QVERIFY(messages[i].from.startsWith(
                QString::fromStdString(window.dispatcher().OwnJid()) + "/"));
            const std::optional<ActionElement> action = ActionOf(messages[i].xml);
            QVERIFY(action);
            QCOMPARE(action->xmlns, QStringLiteral(ACTION_NAMESPACE));
            QCOMPARE(action->text, lines[i]);
            // The expected stamp is made anew from the id the message carries and the UTF-8 text
            // typed, so it matches only if the sender used the same key, id and text.
            QCOMPARE(action->stamp,
                     QString::fromStdString(CStampCipher::StampText(
                         CStampCipher(BUILTIN_STAMP_KEY)
                             .MakeStamp(action->id.toUInt(), lines[i].toStdString()))));
            if (i > 0) {
                // Ids go up by one from line to line: if the first is 7, the next are 8 and 9. The
                // first value itself is left open.
                QCOMPARE(action->id.toUInt(), ActionOf(messages[i - 1].xml)->id.toUInt() + 1);
            }
        }
    }

    void refusedRequestDropsTheMessagesAndTheStranger() {
        CMainWindowDlg window;
        // Declared outside the lambda so that the clients stay online until the main window has
        // stopped running. The values below are set inside the question and checked once it has
        // closed.
        std::unique_ptr<SlixmppBuddy> bob, dave;
        int questions = 0;
        QString asked;
        bool nothingShownBefore = false;
        bool secondQueued = false;
        RunMainWindow(window, [&] {
            bob = LogInWithBuddy(window);
            dave = NewBuddy("dave");
            QVERIFY(bob && dave);
            SlixmppBuddy& buddy = *bob;
            SlixmppBuddy& stranger = *dave;
            window.dispatcher().OpenChatForJid(buddy.jid());  // shows that ticks run
            stranger.sendRaw("<presence to='" + window.dispatcher().OwnJid() +
                             "' type='subscribe'/>");
            // The request must be in the session before the messages are sent: a message from
            // someone without one is dropped with no question, as in
            // strangersMessageLeavesNoTrace.
            QVERIFY(QTest::qWaitFor([&] {
                const RosterItem* item = Item(window, stranger.jid());
                return item != nullptr && item->requestPending != 0;
            }));

            WhenModal<CSubscriptionRequestDlg>([&](CSubscriptionRequestDlg* question) {
                ++questions;
                asked = question->findChild<QLabel*>("jidLabel")->text();
                nothingShownBefore = ChatWith(window, stranger.jid()) == nullptr;
                // Gets the second message into the session while the question about the first is
                // still open. The stranger can carry the mark himself, because his request has put
                // him on the roster.
                secondQueued = Flush(window, {&stranger}, stranger);
                Press(question, "noButton");
            });
            stranger.sendMessage(window.dispatcher().OwnJid(), std::string("first"));
            stranger.sendMessage(window.dispatcher().OwnJid(), std::string("second"));
            // The count goes up as soon as the question opens, so the wait is also for the dialog
            // to be gone.
            QVERIFY(QTest::qWaitFor(
                [&] { return questions == 1 && QApplication::activeModalWidget() == nullptr; }));
            // A full tick after the refusal, in which the queued second message would have opened
            // a window or a question.
            QVERIFY(OneTickPasses(window, buddy));
            QCOMPARE(asked, QString::fromStdString(stranger.jid()));
            QVERIFY(nothingShownBefore);
            QVERIFY(secondQueued);
            QCOMPARE(window.ChatWindows().size(), std::size_t(1));  // only bob's
            QVERIFY(Item(window, stranger.jid()) == nullptr);
            QVERIFY(window.RosterTree()
                        ->findItems(QString::fromStdString(stranger.jid()),
                                    Qt::MatchExactly | Qt::MatchRecursive)
                        .isEmpty());
            // Refused twice on the wire (the server passes one on: the second finds no
            // request left).
            const QString refusal = QString::fromStdString("to='" + stranger.jid() + "'");
            QVERIFY(QTest::qWaitFor([&] {
                return xmpp.receivedStanzas()
                           .filter(refusal)
                           .filter("type='unsubscribed'")
                           .size() >= 2;
            }));
            QVERIFY(stranger.waitFor([](const BuddyStanza& s) {
                return s.kind == "presence" && s.type == "unsubscribed";
            }));

            // Later messages of the refused stranger are dropped, with no question.
            const QPointer<QTimer> watch = WhenModal<CSubscriptionRequestDlg>(
                [&](CSubscriptionRequestDlg* question) {
                    // Expected not to run. Should a question come, it is counted and closed, so
                    // the test fails on the count and does not hang in the dialog.
                    ++questions;
                    Press(question, "laterButton");
                },
                20000);
            stranger.sendMessage(window.dispatcher().OwnJid(), std::string("third"));
            // The mark is bob's this time: the refusal took the stranger off the roster.
            QVERIFY(Flush(window, {&stranger}, buddy));
            QVERIFY(OneTickPasses(window, buddy));
            // Stops the watch so that it cannot answer a later dialog. If the timer is already
            // gone the QPointer gives null, and deleting null does nothing.
            delete watch.data();
            QCOMPARE(questions, 1);
            QCOMPARE(window.ChatWindows().size(), std::size_t(1));
        });
    }

    // A buddy on the roster asks to see the user and writes twice in one tick: one
    // question, and "No" refuses twice on the wire, not four times.
    void buddysRequestIsAskedOnce() {
        // Another client of the user's puts Hal on the roster without following him, so
        // Hal's request is a question for the user.
        const std::string user = NewAccount("alice");
        const auto hal = NewBuddy("hal");
        QVERIFY(!user.empty() && hal);
        SlixmppBuddy& buddy = *hal;
        {
            SlixmppBuddy other(xmpp, user, "secret");
            QVERIFY(other.login());
            other.sendRaw("<iq type='set' id='hal'><query xmlns='jabber:iq:roster'><item jid='" +
                          buddy.jid() + "' name='Hal'><group>Friends</group></item></query></iq>");
            // The reply with the same id shows that the server has stored the item, so the
            // window's login below finds Hal in its roster.
            QVERIFY(other.waitFor(
                [](const BuddyStanza& s) { return s.kind == "iq" && s.id == "hal"; }));
            other.logout();
        }
        CMainWindowDlg window;
        QVERIFY(LogIn(window, user));
        QVERIFY(QTest::qWaitFor([&] {
            const RosterItem* item = Item(window, buddy.jid());
            return item != nullptr && item->subscription == 0;
        }));
        buddy.sendRaw("<presence to='" + window.dispatcher().OwnJid() + "' type='subscribe'/>");
        QVERIFY(QTest::qWaitFor([&] { return Item(window, buddy.jid())->requestPending != 0; }));
        // How long the server's log is before any answer; refusals are counted from here on.
        const qsizetype mark = xmpp.receivedStanzas().size();

        int questions = 0;
        QTimer answering;
        // A repeating timer and not a single WhenModal, so that a second question would be
        // answered and counted too. It fires during the Tick below because the modal question runs
        // an event loop of its own.
        QObject::connect(&answering, &QTimer::timeout, [&] {
            if (auto* question =
                    qobject_cast<CSubscriptionRequestDlg*>(QApplication::activeModalWidget())) {
                ++questions;
                Press(question, "noButton");
            }
        });
        answering.start(10);
        buddy.sendMessage(window.dispatcher().OwnJid(), std::string("one"));
        buddy.sendMessage(window.dispatcher().OwnJid(), std::string("two"));
        QVERIFY(Flush(window, {&buddy}, buddy));
        window.dispatcher().Tick();
        answering.stop();

        QCOMPARE(questions, 1);
        const QString refusal = QString::fromStdString("to='" + buddy.jid() + "'");
        const auto refusals = [&] {
            return xmpp.receivedStanzas()
                .mid(mark)
                .filter(refusal)
                .filter("type='unsubscribed'")
                .size();
        };
        // Waits for two at least; the exact count comes after the "after" line, when a late third
        // or fourth would have reached the log.
        QVERIFY(QTest::qWaitFor([&] { return refusals() >= 2; }));
        // The entry held nothing but the request: refused, the second line leaves no trace.
        QVERIFY(ChatWith(window, buddy.jid()) == nullptr);
        // Whatever the user's client sent before this line has reached the server with it.
        SessionEvent after;
        after.body = "after";
        QCOMPARE(window.dispatcher().Session().SendChatMessage(buddy.jid(), after), 0);
        QVERIFY(MessageWithBody(buddy, "after"));
        QCOMPARE(refusals(), 2);
    }

    // The user opens the question (Chat on the requesting buddy) and the buddy writes
    // meanwhile: the ticks inside the question leave those lines queued, so no second
    // question comes, and they arrive in order once it is answered.
    void messagesWaitWhileTheQuestionIsOpen() {
        CMainWindowDlg window;
        std::unique_ptr<SlixmppBuddy> bob, dave;
        int questions = 0;
        bool ticksRan = false;
        RunMainWindow(window, [&] {
            bob = LogInWithBuddy(window);
            dave = NewBuddy("dave");
            QVERIFY(bob && dave);
            SlixmppBuddy& buddy = *bob;
            SlixmppBuddy& asker = *dave;
            window.dispatcher().OpenChatForJid(buddy.jid());
            asker.sendRaw("<presence to='" + window.dispatcher().OwnJid() + "' type='subscribe'/>");
            QVERIFY(QTest::qWaitFor([&] {
                const RosterItem* item = Item(window, asker.jid());
                return item != nullptr && item->requestPending != 0;
            }));

            WhenModal<CSubscriptionRequestDlg>([&](CSubscriptionRequestDlg* question) {
                // Counted here, and the timer below adds one for each further question, so the
                // final check for 1 covers both.
                ++questions;
                // A question on top of this one would wait for an answer: it gets "Later".
                QTimer others;
                QObject::connect(&others, &QTimer::timeout, [&] {
                    // Goes through all top-level windows, because the question that is being
                    // handled is itself one and has to be told apart from a newer one.
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        auto* more = qobject_cast<CSubscriptionRequestDlg*>(w);
                        if (more != nullptr && more != question && more->isVisible()) {
                            ++questions;
                            Press(more, "laterButton");
                        }
                    }
                });
                others.start(10);
                asker.sendMessage(window.dispatcher().OwnJid(), std::string("one"));
                asker.sendMessage(window.dispatcher().OwnJid(), std::string("two"));
                // Once both messages are in the session, two ticks pass while the question is
                // open. Bob's window, opened above, is what OneTickPasses types into.
                ticksRan = Flush(window, {&asker}, asker) && OneTickPasses(window, buddy) &&
                           OneTickPasses(window, buddy);
                Press(question, "laterButton");
            });
            // The asker's entry, in "Requesting" once a tick has passed.
            QTreeWidgetItem* entry = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                const auto found = window.RosterTree()->findItems(
                    QString::fromStdString(asker.jid()), Qt::MatchExactly | Qt::MatchRecursive);
                entry = found.isEmpty() ? nullptr : found.first();
                return entry != nullptr;
            }));
            window.RosterTree()->setCurrentItem(entry);
            // Returns when the question has been answered, so ticksRan is set by the next line.
            window.OnCommand(CMainWindowDlg::IDC_CHAT);
            QVERIFY(ticksRan);
            CChatWindowDlg* chat = ChatWith(window, asker.jid());
            QVERIFY(chat != nullptr);
            // "two" was sent last; once it shows, the whole transcript can be compared.
            QVERIFY(QTest::qWaitFor([&] { return Transcript(chat).contains("two"); }));
            QCOMPARE(Transcript(chat), ReceivedLines(asker.fullJid(), {"one", "two"}));
            QCOMPARE(questions, 1);
        });
    }

    void acceptedRequestKeepsWhatTheListKnows() {
        CMainWindowDlg window;
        QVERIFY(LogIn(window, NewAccount("alice")));
        const auto erin = NewBuddy("erin");
        const auto frank = NewBuddy("frank");
        QVERIFY(erin && frank);
        SlixmppBuddy& asker = *erin;
        SlixmppBuddy& other = *frank;
        // Two people ask and one is accepted. The other is there to show that the roster fetched
        // after the acceptance leaves his request and resources alone.
        for (SlixmppBuddy* b : {&asker, &other}) {
            b->sendRaw("<presence to='" + window.dispatcher().OwnJid() + "' type='subscribe'/>");
        }
        QVERIFY(QTest::qWaitFor([&] {
            return Item(window, asker.jid()) != nullptr && Item(window, other.jid()) != nullptr;
        }));

        WhenModal<CSubscriptionRequestDlg>([&](CSubscriptionRequestDlg* question) {
            question->findChild<QLineEdit*>("nicknameEdit")->setText("Erin");
            // Left empty on purpose: the buddy is then filed under "Unfiled", as checked below.
            question->findChild<QLineEdit*>("groupEdit")->clear();
            Press(question, "yesButton");
        });
        asker.sendMessage(window.dispatcher().OwnJid(), std::string("may I?"));
        QVERIFY(TickUntil(window, [&] { return ChatWith(window, asker.jid()) != nullptr; }));
        QCOMPARE(Transcript(ChatWith(window, asker.jid())),
                 ReceivedLines(asker.fullJid(), {"may I?"}));

        // The server files the buddy as asked; the re-fetched roster wipes nothing.
        QVERIFY(QTest::qWaitFor([&] {
            const RosterItem* item = Item(window, asker.jid());
            return item != nullptr && item->name == "Erin" && item->group == "Unfiled" &&
                   (item->subscription & 1) != 0;
        }));
        QVERIFY(asker.waitFor([](const BuddyStanza& s) { return s.type == "subscribed"; }));
        // Accepting works both ways: the asker is approved and also receives a request from the
        // user.
        QVERIFY(asker.waitFor([](const BuddyStanza& s) { return s.type == "subscribe"; }));
        QCOMPARE(Item(window, asker.jid())->requestPending, std::uint8_t(0));
        QVERIFY(!Item(window, asker.jid())->resources.empty());
        QVERIFY(Item(window, other.jid()) != nullptr);
        QCOMPARE(Item(window, other.jid())->requestPending, std::uint8_t(1));
        QVERIFY(!Item(window, other.jid())->resources.empty());

        // The tree shows the buddy once, as filed: nothing of the request is left in it.
        const CRosterTreeCtrl* tree = window.RosterTree();
        QVERIFY(TickUntil(window, [&] { return Entry(tree, "Erin") != nullptr; }));
        QCOMPARE(Entry(tree, "Erin")->parent()->text(0), QStringLiteral("Unfiled"));
        QCOMPARE(tree->BuddyEntry(asker.jid()), Entry(tree, "Erin"));
        // The request was listed under the bare address; with the nickname in place no entry of
        // that name may remain.
        QCOMPARE(Entry(tree, asker.jid()), nullptr);
        QVERIFY(tree->BuddyEntry(other.jid()) != nullptr);
        // Frank's entry is the one left.
        QCOMPARE(tree->GroupEntry("Requesting")->childCount(), 1);
    }

    void addBuddyWithOnlyAJid() {
        // Gus never logs in, so nobody answers the request and it is still open when askSubscribe
        // is checked.
        const std::string gus = NewAccount("gus");
        CMainWindowDlg window;
        QVERIFY(LogIn(window, NewAccount("alice")));
        WhenModal<CAddBuddyDlg>([&](CAddBuddyDlg* dialog) {
            dialog->findChild<QLineEdit*>("jidEdit")->setText(
                QString::fromStdString(xmpp.jid(gus)));
            dialog->findChild<QLineEdit*>("nicknameEdit")->clear();
            dialog->findChild<QLineEdit*>("groupEdit")->clear();
            Press(dialog, "okButton");
        });
        window.OnCommand(CMainWindowDlg::ID_ADD_FRIEND);
        QVERIFY(QTest::qWaitFor([&] {
            const RosterItem* item = Item(window, xmpp.jid(gus));
            return item != nullptr && item->askSubscribe != 0;
        }));
        // With both fields empty, the JID serves as the name and "Unfiled" as the group.
        QCOMPARE(Item(window, xmpp.jid(gus))->name, xmpp.jid(gus));
        QCOMPARE(Item(window, xmpp.jid(gus))->group, std::string("Unfiled"));
    }

    void badInputIsShownLiterally() {
        CMainWindowDlg window;
        const auto bob = LogInWithBuddy(window);
        QVERIFY(bob);
        SlixmppBuddy& buddy = *bob;
        // The same buddy on a resource with a "/" in it.
        SlixmppBuddy slashed(xmpp, buddy.jid().substr(0, buddy.jid().find('@')), "secret",
                             "desk/top");
        QVERIFY(slashed.login());

        // Text that a rich text view could wrap, interpret, decode or trim: a very long line,
        // HTML, RTF, entities, spaces and a line break.
        QStringList bodies = {
            QString(30000, 'x') + " " + QString(500, 'y'),
            "<b>bold</b><script>alert(1)</script><img src='x'>",
            "{\\rtf1\\ansi {\\b not bold}}",
            "&lt;already escaped&gt; &amp;",
            "   ",
            "line one\nline two",
        };
        for (int i = 0; i < 300; ++i) {
            bodies << QStringLiteral("burst %1").arg(i);
        }
        // A resource with a "/" is the buddy's like any other: the address ends at the
        // first "/".
        slashed.sendMessage(window.dispatcher().OwnJid(), std::string("from the desk"));
        // The server promises no order between two clients, so the desk's line is brought in
        // before the other sends. That fixes it as the first line of the transcript.
        QVERIFY(Flush(window, {&slashed}, buddy));
        for (const QString& body : bodies) {
            buddy.sendMessage(window.dispatcher().OwnJid(), body.toStdString());
        }
        QVERIFY(Flush(window, {&buddy}, buddy));
        // One tick handles all 307 messages: the desk's, six special ones and the burst of 300.
        window.dispatcher().Tick();

        QCOMPARE(window.ChatWindows().size(), std::size_t(1));
        CChatWindowDlg* chat = ChatWith(window, buddy.jid());
        QVERIFY(chat != nullptr);
        const QString shown = Transcript(chat);
        QCOMPARE(slashed.fullJid(), buddy.jid() + "/desk/top");
        const QString expected = ReceivedLines(slashed.fullJid(), {"from the desk"}) +
                                 ReceivedLines(buddy.fullJid(), bodies);
        // Where they part, if they do (the long line would drown the difference).
        qsizetype same = 0;
        while (same < shown.size() && same < expected.size() && shown[same] == expected[same]) {
            ++same;
        }
        // Compares 200 characters from 40 before the first difference. For equal texts `same` is
        // their length and both slices are the same last 40 characters; if one text merely stops
        // early, the other's slice is longer and the check fails. A difference within the first 40
        // gives a negative start, for which mid begins at 0 with a shorter slice.
        QCOMPARE(shown.mid(same - 40, 200), expected.mid(same - 40, 200));
    }
};

QTEST_MAIN(ChatIntegrationTest)
#include "ChatIntegrationTest.moc"
