// The server's archive of the account's messages, on both servers with their archives on:
// lines a buddy wrote while Pawpalio was logged out, and while the user's other device
// (slixmpp) was the one logged in, and the user's own line from that device, all show in
// the buddy's window at the next login, each once, in the order they were sent and with
// their sent times; none makes the robot act out its emoticon, and a line that comes live
// afterwards still does.
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>

#include "chat/ui/ChatWindowDlg.h"
#include "history/HistoryFiles.h"
#include "tests/app/GuiDriver.h"
#include "tests/app/TranscriptText.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"

namespace {

std::int64_t Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

CChatWindowDlg* ChatWith(const CMainWindowDlg& window, const std::string& jid) {
    CChatWindowDlg* chat = nullptr;
    return window.FindChatWindow(jid, chat) == 0 ? chat : nullptr;
}

int Enacted(const TcpRobotPeer& robot) {
    int count = 0;
    for (const QByteArray& line : robot.lineTexts()) {
        count += line.startsWith("SET:__cmrcode_emoticonToPlay:") ? 1 : 0;
    }
    return count;
}

// When a line was sent: no earlier than before its sending began, no later than after the
// server had passed it on (stamps of whole seconds round down).
struct Sending {
    std::int64_t fromMs = 0, toMs = 0;
};

}  // namespace

class ArchiveServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer(true);
    XmppTestServer& xmpp = *serverOwner_;
    TempConfigHome home;

    bool LogIn(CMainWindowDlg& window) {
        ServerHistory servers;
        const std::string server = xmpp.host() + ":" + std::to_string(xmpp.port());
        return window.dispatcher().LogIn({server, "ann", "secret"}, servers) ==
               XmppSession::ConnectResult::Ok;
    }

    // Each sender's earlier stanzas have passed the server once its message to itself is
    // back.
    static bool Flush(SlixmppBuddy& sender) {
        const std::string mark = "flush " + std::to_string(Now());
        sender.sendMessage(sender.jid(), mark);
        return sender
            .waitFor([&](const BuddyStanza& s) {
                return s.kind == "message" && s.body == QString::fromStdString(mark);
            })
            .has_value();
    }

  private slots:
    void initTestCase() {
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        QVERIFY(xmpp.addUser("ann", "secret") && xmpp.addUser("bob", "secret"));
        xmpp.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
    }

    void linesKeptElsewhereShowOnceInOrderAtTheNextLogin() {
        const PackageFolder folder({{"wag.zip", "*wag*", 26503}});
        QVERIFY(folder.Written());
        TcpRobotPeer robot;
        const auto made = folder.Make<CMainWindowDlg>(nullptr, robot.port());
        CMainWindowDlg& window = *made;
        window.dispatcher().Tick();  // the packages

        SlixmppBuddy bob(xmpp, "bob", "secret");
        QVERIFY(bob.login());
        QVERIFY(LogIn(window));
        const std::string ann = window.dispatcher().OwnJid();
        window.dispatcher().Session().SetRosterItem(bob.jid(), "Bob", "Friends", true);
        QVERIFY(bob.waitFor([](const BuddyStanza& s) { return s.type == "subscribe"; }));
        bob.sendRaw("<presence to='" + ann + "' type='subscribed'/>");
        bob.sendRaw("<presence to='" + ann + "' type='subscribe'/>");
        QVERIFY(TickUntil(window, [&] {
            RosterItem item;
            return window.dispatcher().FindItem(bob.jid(), item) == 0 && item.subscription >= 2;
        }));
        window.dispatcher().ApplyAiboSettings(AiboModel::Ers7, LinkChannel::WiFi, "127.0.0.1");
        QVERIFY(robot.waitForLines(2));
        // The account says it keeps an archive; with nothing in it the catch-up is soon over.
        QVERIFY(TickUntil(window, [&] {
            return window.dispatcher().CatchUp() != nullptr &&
                   window.dispatcher().CatchUp()->Done();
        }));

        std::map<std::string, Sending> sent;
        const auto send = [&](SlixmppBuddy& from, const std::string& to, const std::string& body) {
            // Each in a second of its own: servers stamp what they keep in whole seconds.
            QTest::qWait(static_cast<int>(1000 - Now() % 1000) + 20);
            Sending& sending = sent[body];
            sending.fromMs = Now() - 1000;
            from.sendMessage(to, body);
            QVERIFY(Flush(from));
            sending.toMs = Now();
        };
        send(bob, ann, "one *wag*");
        QVERIFY(TickUntil(window, [&] { return Enacted(robot) == 1; }));
        sent["one *wag*"].toMs = Now();  // a line that comes live is sent when it comes
        window.dispatcher().Logout();
        window.dispatcher().Tick();

        // Nobody of the account logged in: kept for the account.
        send(bob, ann, "two *wag*");
        // The other device: it gets what was kept, writes, and gets what the buddy writes.
        SlixmppBuddy phone(xmpp, "ann", "secret", "phone");
        QVERIFY(phone.login());
        send(phone, bob.jid(), "from the phone");
        send(bob, ann, "three *wag*");
        QVERIFY(phone.waitFor([](const BuddyStanza& s) { return s.body == "three *wag*"; }));
        phone.logout();
        send(bob, ann, "four *wag*");

        QVERIFY(LogIn(window));
        QVERIFY(TickUntil(window, [&] {
            const ArchiveCatchUp* catchUp = window.dispatcher().CatchUp();
            return catchUp != nullptr && catchUp->Done() && ChatWith(window, bob.jid()) &&
                   Transcript(ChatWith(window, bob.jid())).contains("three");
        }));
        window.dispatcher().Tick();

        const QStringList order = {"one *wag*", "two *wag*", "from the phone", "three *wag*",
                                   "four *wag*"};
        const QString shown = Transcript(ChatWith(window, bob.jid()));
        qsizetype at = 0;
        for (const QString& body : order) {
            QCOMPARE(shown.count(body), 1);
            const qsizetype next = shown.indexOf(body);
            QVERIFY2(next > at, qPrintable(body + " out of order in:\n" + shown));
            at = next;
        }
        QVERIFY2(shown.contains(": from the phone\n") &&
                     !shown.contains(QString::fromStdString(bob.jid()) + "/" + ": from the phone"),
                 qPrintable(shown));
        // Each line with the time it was sent, in the window and in the history.
        const QString text = ChatWith(window, bob.jid())->transcript->toPlainText();
        QStringList wrong;
        std::size_t kept = 0;
        window.dispatcher().History().ForEachLine(bob.jid(), [&](const ChatLine& line) {
            ++kept;
            const auto sending = sent.find(line.text);
            if (sending == sent.end() || line.sentMs < sending->second.fromMs ||
                line.sentMs > sending->second.toMs) {
                wrong << QStringLiteral("%1 sent at %2").arg(line.text.c_str()).arg(line.sentMs);
            }
            const QString prefix = QString::fromStdString(LinePrefix(line));
            if (!text.contains(prefix + QString::fromStdString(line.text))) {
                wrong << "not shown as " + prefix + QString::fromStdString(line.text);
            }
            return true;
        });
        QCOMPARE(wrong, QStringList());
        QCOMPARE(kept, std::size_t(order.size()));
        QCOMPARE(Enacted(robot), 1);

        // A line that comes live now is enacted as ever.
        bob.sendMessage(ann, std::string("five *wag*"));
        QVERIFY(TickUntil(window, [&] { return Enacted(robot) == 2; }));
    }

    // Switched off in Preferences: a login opens no history and fetches no archive, a
    // window opened again is empty, Search History is greyed, and what was kept before stays
    // as it was on disk until the user deletes it; switched on again while logged in, the
    // lines are kept from then on.
    void withoutAHistoryNothingIsKeptNorFetched() {
        QVERIFY(xmpp.addUser("fay", "secret") && xmpp.addUser("gus", "secret"));
        SlixmppBuddy gus(xmpp, "gus", "secret");
        QVERIFY(gus.login());
        CMainWindowDlg window;
        Dispatcher& dispatcher = window.dispatcher();
        ServerHistory servers;
        const std::string server = xmpp.host() + ":" + std::to_string(xmpp.port());
        QVERIFY(dispatcher.LogIn({server, "fay", "secret"}, servers) ==
                XmppSession::ConnectResult::Ok);
        const std::string fay = dispatcher.OwnJid();
        dispatcher.Session().SetRosterItem(gus.jid(), "Gus", "Friends", true);
        QVERIFY(gus.waitFor([](const BuddyStanza& s) { return s.type == "subscribe"; }));
        gus.sendRaw("<presence to='" + fay + "' type='subscribed'/>");
        QVERIFY(TickUntil(window, [&] {
            RosterItem item;
            return dispatcher.FindItem(gus.jid(), item) == 0 && item.subscription >= 2;
        }));
        const auto shows = [&](const char* text) {
            return ChatWith(window, gus.jid()) != nullptr &&
                   Transcript(ChatWith(window, gus.jid())).contains(text);
        };
        gus.sendMessage(fay, std::string("kept before"));
        QVERIFY(TickUntil(window, [&] { return shows("kept before"); }));
        dispatcher.Logout();
        const std::string database = HistoryFiles::DatabaseFor(HistoryFiles::DefaultFolder(), fay);
        const auto onDisk = [&] {
            QByteArray bytes;
            for (const std::string& file : HistoryFiles::FilesOf(database)) {
                QFile f(QString::fromStdString(file));
                bytes += (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()) + '|';
            }
            return bytes;
        };
        const QByteArray kept = onDisk();
        QVERIFY(kept.contains("kept before"));

        MainWindowSettings chosen = dispatcher.Settings();
        chosen.KeepHistory = false;
        dispatcher.SavePreferences(chosen);
        QVERIFY(!SettingsStore::LoadSettings().KeepHistory);
        QVERIFY(dispatcher.LogIn({server, "fay", "secret"}, servers) ==
                XmppSession::ConnectResult::Ok);
        QVERIFY(!dispatcher.History().Keeps());
        gus.sendMessage(fay, std::string("not kept"));
        QVERIFY(TickUntil(
            window, [&] { return shows("not kept") && dispatcher.Session().ArchiveOffered(); }));
        for (int i = 0; i < 5; ++i) {
            dispatcher.Tick();
        }
        QVERIFY(dispatcher.CatchUp() == nullptr);
        QCOMPARE(onDisk(), kept);
        QMenu* menu = window.findChild<QMenuBar*>()->actions().at(0)->menu();
        QAction* search = window.findChild<QAction*>("searchHistoryAction");
        emit menu->aboutToShow();
        QVERIFY(!search->isEnabled());
        ChatWith(window, gus.jid())->CloseChat();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dispatcher.OpenChatForJid(gus.jid());
        QVERIFY(ChatWith(window, gus.jid()));
        QCOMPARE(Transcript(ChatWith(window, gus.jid())), QString());
        // What was kept is deleted when the user says so, kept or not.
        QVERIFY(dispatcher.DeleteHistory(gus.jid()));
        QVERIFY(!onDisk().contains("kept before"));
        QVERIFY(!dispatcher.History().Keeps());

        chosen.KeepHistory = true;
        dispatcher.SavePreferences(chosen);
        QVERIFY(dispatcher.History().Keeps());
        emit menu->aboutToShow();
        QVERIFY(search->isEnabled());
        gus.sendMessage(fay, std::string("kept again"));
        QVERIFY(TickUntil(window, [&] { return shows("kept again"); }));
        QStringList lines;
        dispatcher.History().ForEachLine(gus.jid(), [&](const ChatLine& line) {
            lines << QString::fromStdString(line.text);
            return true;
        });
        QCOMPARE(lines, QStringList{"kept again"});
        // What the archive would bring, the window showed as it came.
        QVERIFY(dispatcher.CatchUp() == nullptr);
    }

    // What a login's catch-up left (more than it fetches at once) comes when the window
    // reaches it, in order.
    void whatTheLoginLeftComesWithTheWindow() {
        QVERIFY(xmpp.addUser("cyd", "secret") && xmpp.addUser("eve", "secret"));
        SlixmppBuddy eve(xmpp, "eve", "secret");
        QVERIFY(eve.login());
        std::string cyd;
        {
            // Eve on the roster, from a first login.
            CMainWindowDlg window;
            ServerHistory servers;
            const std::string server = xmpp.host() + ":" + std::to_string(xmpp.port());
            QVERIFY(window.dispatcher().LogIn({server, "cyd", "secret"}, servers) ==
                    XmppSession::ConnectResult::Ok);
            cyd = window.dispatcher().OwnJid();
            window.dispatcher().Session().SetRosterItem(eve.jid(), "Eve", "Friends", true);
            QVERIFY(eve.waitFor([](const BuddyStanza& s) { return s.type == "subscribe"; }));
            eve.sendRaw("<presence to='" + cyd + "' type='subscribed'/>");
            QVERIFY(TickUntil(window, [&] {
                RosterItem item;
                return window.dispatcher().FindItem(eve.jid(), item) == 0 && item.subscription >= 2;
            }));
            window.dispatcher().Logout();
        }
        // Lines the other device got, one a second (the archive's stamps are whole seconds).
        SlixmppBuddy phone(xmpp, "cyd", "secret", "phone");
        QVERIFY(phone.login());
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(static_cast<int>(1000 - Now() % 1000) + 20);
            eve.sendMessage(cyd, "line " + std::to_string(i));
            QVERIFY(Flush(eve));
        }
        QVERIFY(phone.waitFor([](const BuddyStanza& s) { return s.body == "line 5"; }));
        phone.logout();

        CMainWindowDlg window;
        ArchiveCatchUp::Limits limits;
        limits.lines = 2;
        limits.page = 1;
        window.dispatcher().SetArchiveLimits(limits);
        ServerHistory servers;
        const std::string server = xmpp.host() + ":" + std::to_string(xmpp.port());
        QVERIFY(window.dispatcher().LogIn({server, "cyd", "secret"}, servers) ==
                XmppSession::ConnectResult::Ok);
        QVERIFY(TickUntil(window, [&] {
            return window.dispatcher().CatchUp() != nullptr &&
                   window.dispatcher().CatchUp()->Done();
        }));
        QCOMPARE(window.dispatcher().CatchUp()->Fetched(), 2);
        window.dispatcher().OpenChatForJid(eve.jid());
        CChatWindowDlg* chat = ChatWith(window, eve.jid());
        QVERIFY(chat);
        const auto bodies = [&] {
            QStringList lines;
            for (const QString& line : Transcript(chat).split('\n')) {
                if (line.contains(": line ")) {
                    lines << line.section(": ", 1);
                }
            }
            return lines;
        };
        QVERIFY2(TickUntil(window, [&] { return bodies().size() == 6; }),
                 qPrintable(bodies().join(", ")));
        QCOMPARE(bodies(),
                 (QStringList{"line 0", "line 1", "line 2", "line 3", "line 4", "line 5"}));
    }
};

QTEST_MAIN(ArchiveServerTest)
#include "ArchiveServerTest.moc"
