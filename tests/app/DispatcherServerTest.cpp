// The program's main road without any window: a buddy's message on a real server becomes a
// line of the buddy's conversation, its trigger is found among the installed packages and
// the robot (a real TCP peer) or the PC enacts it; the lines typed reach the buddy.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "BuildSettings.h"
#include "app/Dispatcher.h"
#include "emoticons/EmoticonPackage.h"
#include "platform/Registry.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "tests/support/ZipBuilder.h"

namespace {

// Ticks as the timer would run them, only faster, until `done` holds.
bool TickUntil(Dispatcher& dispatcher, const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
            dispatcher.Tick();
            return done();
        },
        10000);
}

// The received lines the dispatcher handed over, as "from: text".
QStringList Received(const std::vector<ChatLine>& lines) {
    QStringList texts;
    for (const ChatLine& line : lines) {
        if (line.kind == ChatLine::Kind::Received) {
            texts << QString::fromStdString(line.from + ": " + line.text);
        }
    }
    return texts;
}

// The bodies of the messages the buddy received, in order.
QStringList Bodies(const SlixmppBuddy& buddy) {
    QStringList bodies;
    for (const BuddyStanza& s : buddy.received()) {
        if (s.kind == "message") {
            bodies << s.body.value_or("");
        }
    }
    return bodies;
}

}  // namespace

class DispatcherServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    XmppTestServer& xmpp = *serverOwner_;
    std::unique_ptr<TempConfigHome> home;
    int accounts_ = 0;

    // A new account for this test alone (rosters stay on the server between tests).
    std::string NewAccount(const std::string& base) {
        const std::string name = base + std::to_string(++accounts_);
        return xmpp.addUser(name, "secret") ? name : std::string();
    }

    // The dispatcher logged in as a new user with a new buddy on its roster, through real
    // subscription stanzas; none when that fails.
    std::unique_ptr<SlixmppBuddy> LogInWithBuddy(Dispatcher& dispatcher) {
        const std::string user = NewAccount("alice");
        const std::string name = NewAccount("bob");
        auto buddy = std::make_unique<SlixmppBuddy>(xmpp, name, "secret");
        ServerHistory history;
        const std::string server = xmpp.host() + ":" + std::to_string(xmpp.port());
        if (user.empty() || name.empty() || !buddy->login() ||
            dispatcher.LogIn({server, user, "secret"}, history) != XmppSession::ConnectResult::Ok ||
            dispatcher.OwnJid() != xmpp.jid(user)) {
            return nullptr;
        }
        dispatcher.Session().SetRosterItem(buddy->jid(), "Bob", "Friends", true);
        if (!buddy->waitFor([](const BuddyStanza& s) { return s.type == "subscribe"; })) {
            return nullptr;
        }
        buddy->sendRaw("<presence to='" + xmpp.jid(user) + "' type='subscribed'/>");
        const bool known = TickUntil(dispatcher, [&] {
            RosterItem item;
            return dispatcher.FindItem(buddy->jid(), item) == 0 && item.subscription >= 2 &&
                   !item.resources.empty();
        });
        return known ? std::move(buddy) : nullptr;
    }

  private slots:
    void initTestCase() { QVERIFY2(xmpp.start(), qPrintable(xmpp.error())); }

    void init() {
        home = std::make_unique<TempConfigHome>();
        xmpp.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
    }

    void cleanup() { home.reset(); }

    void receivedTriggerReachesTheRobot_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("commands");  // what the robot gets after connecting
        QTest::newRow("Wi-Fi") << "let's *wag* now"
                               << "" << QStringList{"SET:__cmrcode_emoticonToPlay:03"};
        QTest::newRow("two triggers: the first package wins, once")
            << "*wag* and *bark*"
            << "" << QStringList{"SET:__cmrcode_emoticonToPlay:00"};
        QTest::newRow("no trigger") << "let's walk"
                                    << "" << QStringList{};
        QTest::newRow("Enact Emoticons off") << "let's *wag* now"
                                             << "enact off" << QStringList{};
        QTest::newRow("Do Not Enact for this buddy") << "let's *wag* now"
                                                     << "do not enact" << QStringList{};
    }
    void receivedTriggerReachesTheRobot() {
        QFETCH(QString, body);
        QFETCH(QString, setup);
        QFETCH(QStringList, commands);
        const PackageFolder folder(
            {{"bark.zip", "*bark*\r\n", 26500}, {"wag.zip", "*wag*", 26503}});
        QVERIFY(folder.Written());
        TcpRobotPeer robot;
        const auto made = folder.Make<Dispatcher>(robot.port());
        Dispatcher& dispatcher = *made;
        std::vector<ChatLine> lines;
        connect(&dispatcher, &Dispatcher::LineAdded, this,
                [&](const ChatLine& line) { lines.push_back(line); });
        dispatcher.Tick();  // the first tick starts reading the packages
        QTRY_COMPARE(dispatcher.Emoticons().packages.size(), std::size_t(2));

        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        SlixmppBuddy& buddy = *bob;
        dispatcher.ApplyAiboSettings(AiboModel::Ers7, LinkChannel::WiFi, "127.0.0.1");
        QCOMPARE(robot.lineTexts(),
                 (QList<QByteArray>{"RUN", "SET:__cmrcode_connectionWatchdog:1"}));
        if (setup == "enact off") {
            dispatcher.SetEnactEmoticons(false);
        } else if (setup == "do not enact") {
            dispatcher.EnactChoices().SetChoice(buddy.jid(), EnactChoice::NotEnact);
        }

        buddy.sendMessage(dispatcher.OwnJid(), body.toStdString());
        QVERIFY(TickUntil(dispatcher, [&] { return !lines.empty(); }));
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(lines[0].bareJid, buddy.jid());
        QCOMPARE(Received(lines),
                 QStringList{QString::fromStdString(buddy.fullJid()) + ": " + body});
        // The link waits for the robot's answer inside the tick: what was sent has arrived.
        QStringList got;
        for (const QByteArray& line : robot.lineTexts().mid(2)) {
            got << QString::fromLatin1(line);
        }
        QCOMPARE(got, commands);
    }

    // With the Sound channel an emoticon ticked for the model chosen in Select Emoticons
    // plays its package's own sound, stick or no stick; an installed one without a sound of
    // its own plays its numbered sound (emoticon 3: tone 04).
    void receivedTriggerPlaysItsSoundWithoutARobot_data() {
        QTest::addColumn<bool>("ownSound");
        QTest::addColumn<int>("selected");  // model bits it is ticked for
        QTest::addColumn<int>("mcid");
        QTest::addColumn<QString>("played");  // the shipped file whose samples are heard
        QTest::newRow("ticked, no stick") << true << int(MODEL_ERS7) << 0 << "AU_AiboTone_ID10.wav";
        QTest::newRow("ticked and installed")
            << true << int(MODEL_ERS7) << 26503 << "AU_AiboTone_ID10.wav";
        QTest::newRow("installed, no sound of its own")
            << false << 0 << 26503 << "AU_AiboTone_ID04.wav";
        QTest::newRow("ticked for another model") << true << int(MODEL_ERS220) << 0 << "";
        QTest::newRow("neither ticked nor installed") << true << 0 << 0 << "";
    }
    void receivedTriggerPlaysItsSoundWithoutARobot() {
        QFETCH(bool, ownSound);
        QFETCH(int, selected);
        QFETCH(int, mcid);
        QFETCH(QString, played);
        const auto shipped = [](const QString& name) {
            QFile file(PAWPALIO_DATA_DIR "/sounds/" + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTemporaryDir data;
        QVERIFY(QDir(data.path()).mkpath("emoticon") && QDir(data.path()).mkpath("sounds"));
        ZipBuilder package;
        package.file("trigger.txt", "*wag*");
        if (ownSound) {
            package
                .file("ers-7/mwc.cfg",
                      "#MWC 1.0\n1 2\n26500 2\nCMAGENTFACELIGHT f_wag 1 0 0x0 0x0 0\n"
                      "CMAGENTSOUNDPERFORMER s_wag 1 0 0x0 0x0 0\n")
                .file("ers-7/oda/audio/s_wag.wav", shipped("AU_AiboTone_ID10.wav").toStdString());
        }
        QVERIFY(package.write((data.path() + "/emoticon/wag.zip").toStdString()));
        Registry().WriteInt("Emoticon", "wag.zip", selected);
        Registry().WriteInt("Emoticon", "wag.zip.mcid", mcid);
        QVERIFY(QFile::copy(PAWPALIO_DATA_DIR "/sounds/AU_AiboTone_ID04.wav",
                            data.path() + "/sounds/AU_AiboTone_ID04.wav"));
        const QString output = data.path() + "/played.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", output.toUtf8());
        qputenv("SDL_DISKAUDIODELAY", "0");
        const QString previous = QDir::currentPath();
        QDir::setCurrent(data.path());
        Dispatcher dispatcher;
        QDir::setCurrent(previous);
        bool shown = false;
        connect(&dispatcher, &Dispatcher::LineAdded, this, [&] { shown = true; });

        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        dispatcher.ApplyAiboSettings(AiboModel::Ers7, LinkChannel::Sound, "");
        bob->sendMessage(dispatcher.OwnJid(), std::string("*wag*"));
        QVERIFY(TickUntil(dispatcher, [&] { return shown; }));
        qputenv("SDL_AUDIODRIVER", "dummy");

        QFile heard(output);
        if (played.isEmpty()) {
            QVERIFY(!heard.exists() || heard.size() == 0);
            return;
        }
        QVERIFY(heard.open(QIODevice::ReadOnly));
        const QByteArray bytes = heard.readAll();
        const QByteArray wave = shipped(played);
        QCOMPARE(wave.mid(36, 4), QByteArray("data"));  // the samples follow the 44-byte header
        // The device may add silence around the sound; the sound itself is whole.
        QVERIFY2(bytes.contains(wave.mid(44)), qPrintable(QString::number(bytes.size())));
    }

    // The tick after a login or a logout tells the views: the connection, the roster shown
    // anew (empty once logged out) and the title.
    void connectionChangesAreToldByTheNextTick() {
        Dispatcher dispatcher;
        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        QStringList told;
        connect(&dispatcher, &Dispatcher::ConnectionChanged, this,
                [&](bool connected) { told << (connected ? "connected" : "not connected"); });
        connect(&dispatcher, &Dispatcher::RosterChanged, this, [&] {
            told << QStringLiteral("roster of %1").arg(dispatcher.RosterCopy().count());
        });
        connect(&dispatcher, &Dispatcher::TitleChanged, this,
                [&](const std::string& title) { told << QString::fromStdString(title); });
        dispatcher.Tick();  // the ticks of the login saw it already; late presences may come
        told.clear();
        dispatcher.Logout();
        QCOMPARE(told, QStringList{});
        dispatcher.Tick();
        QCOMPARE(told, (QStringList{"roster of 0", "not connected", "(not connected) - Pawpalio"}));
        dispatcher.Tick();
        QCOMPARE(told.size(), 3);
    }

    // The title names the account from the login's first word on, never " - Pawpalio".
    void theTitleNamesTheAccountAtOnce() {
        Dispatcher dispatcher;
        QStringList titles;
        connect(&dispatcher, &Dispatcher::TitleChanged, this,
                [&](const std::string& title) { titles << QString::fromStdString(title); });
        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        QVERIFY(!titles.isEmpty());
        for (const QString& title : titles) {
            QCOMPARE(title, QString::fromStdString(dispatcher.OwnJid()) + " - Pawpalio");
        }
    }

    // Lines typed while logged out go, in order and marked as sent late, once the same
    // account is logged in again; another account neither sends them in its name nor shows
    // or keeps them, and they go at the next login of their own.
    void linesTypedWhileLoggedOutGoLate_data() {
        QTest::addColumn<bool>("sameAccount");
        QTest::newRow("the same account") << true;
        QTest::newRow("another account first") << false;
    }
    void linesTypedWhileLoggedOutGoLate() {
        QFETCH(bool, sameAccount);
        Dispatcher dispatcher;
        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        SlixmppBuddy& buddy = *bob;
        const std::string user = dispatcher.OwnJid().substr(0, dispatcher.OwnJid().find('@'));
        dispatcher.OpenChatForJid(buddy.jid());
        dispatcher.Logout();
        dispatcher.Tick();
        std::vector<ChatLine> lines;
        connect(&dispatcher, &Dispatcher::LineAdded, this,
                [&](const ChatLine& line) { lines.push_back(line); });
        dispatcher.EnterLine(buddy.jid(), "first");
        dispatcher.EnterLine(buddy.jid(), "second");
        dispatcher.Tick();
        dispatcher.Tick();
        QCOMPARE(lines.size(), std::size_t(2));
        QVERIFY(lines[0].waiting && lines[1].waiting);
        // The window may close meanwhile: what was typed still goes.
        QCOMPARE(dispatcher.CloseConversation(buddy.jid()), 0);

        ServerHistory history;
        const std::string server = xmpp.host() + ":" + std::to_string(xmpp.port());
        if (!sameAccount) {
            QCOMPARE(dispatcher.LogIn({server, NewAccount("carol"), "secret"}, history),
                     XmppSession::ConnectResult::Ok);
            for (int i = 0; i < 5; ++i) {
                dispatcher.Tick();
            }
            QCOMPARE(lines.size(), std::size_t(2));
            QCOMPARE(dispatcher.FindConversation(buddy.jid())->pendingLines.size(), std::size_t(2));
            QVERIFY(dispatcher.History().Store().Buddies().empty());
            dispatcher.Logout();
            dispatcher.Tick();
            QCOMPARE(lines.size(), std::size_t(2));  // not shown as waiting in its windows
        }
        QCOMPARE(dispatcher.LogIn({server, user, "secret"}, history),
                 XmppSession::ConnectResult::Ok);
        QVERIFY(TickUntil(dispatcher, [&] { return lines.size() == 4; }));
        for (const std::size_t i : {2, 3}) {
            QCOMPARE(lines[i].kind, ChatLine::Kind::Sent);
            QVERIFY(!lines[i].waiting && !lines[i].notSent);
            QCOMPARE(lines[i].typedAt, lines[i - 2].shownAt);
        }
        QCOMPARE(lines[2].text, std::string("first"));
        QCOMPARE(lines[3].text, std::string("second"));
        QVERIFY(buddy.waitFor([](const BuddyStanza& s) { return s.body == "second"; }));
        QCOMPARE(Bodies(buddy), (QStringList{"first", "second"}));
        QVERIFY(dispatcher.FindConversation(buddy.jid())->pendingLines.empty());
    }

    // Lines typed for the buddy leave one a tick, in order, and are shown as sent.
    void typedLinesReachTheBuddy() {
        Dispatcher dispatcher;
        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        SlixmppBuddy& buddy = *bob;
        std::vector<ChatLine> lines;
        connect(&dispatcher, &Dispatcher::LineAdded, this,
                [&](const ChatLine& line) { lines.push_back(line); });
        dispatcher.OpenChatForJid(buddy.jid());
        dispatcher.EnterLine(buddy.jid(), "first");
        dispatcher.EnterLine(buddy.jid(), "second");
        dispatcher.Tick();
        QCOMPARE(lines.size(), std::size_t(1));
        dispatcher.Tick();
        QCOMPARE(lines.size(), std::size_t(2));
        for (const ChatLine& line : lines) {
            QCOMPARE(line.kind, ChatLine::Kind::Sent);
            QVERIFY(!line.notSent);
        }
        QVERIFY(buddy.waitFor([](const BuddyStanza& s) { return s.body == "second"; }));
        QCOMPARE(Bodies(buddy), (QStringList{"first", "second"}));
    }

    // A login opens the account's history in the user's data folder, the lines of the
    // chat go into it, and the logout closes it.
    void aLoginKeepsItsConversationsUntilTheLogout() {
        Dispatcher dispatcher;
        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        QVERIFY(dispatcher.History().Keeps());
        const QString folder =
            qEnvironmentVariable("XDG_DATA_HOME") + "/kennelco-pawpalio/history/";
        QCOMPARE(QString::fromStdString(dispatcher.History().Store().DatabasePath()),
                 folder +
                     QString::fromStdString(
                         QUrl::toPercentEncoding(QString::fromStdString(dispatcher.OwnJid()), "@")
                             .toStdString()) +
                     ".sqlite");
        bool shown = false;
        connect(&dispatcher, &Dispatcher::LineAdded, this, [&] { shown = true; });
        bob->sendMessage(dispatcher.OwnJid(), std::string("hello"));
        QVERIFY(TickUntil(dispatcher, [&] { return shown; }));
        dispatcher.EnterLine(bob->jid(), "hi");
        dispatcher.Tick();
        QStringList kept;
        dispatcher.History().ForEachLine(bob->jid(), [&](const ChatLine& line) {
            kept << QString::fromStdString(line.from + ": " + line.text);
            return true;
        });
        QCOMPARE(kept, (QStringList{QString::fromStdString(bob->fullJid() + ": hello"),
                                    QString::fromStdString(dispatcher.OwnJid() + ": hi")}));
        dispatcher.Logout();
        QVERIFY(!dispatcher.History().Keeps());
    }

    // The user on a second device (slixmpp, a resource of its own) talks with the buddy:
    // both sides of that conversation show in the buddy's conversation here, the user's
    // line as the user's own.
    void conversationOnTheUsersOtherDevice() {
        Dispatcher dispatcher;
        const auto bob = LogInWithBuddy(dispatcher);
        QVERIFY(bob);
        QVERIFY(
            TickUntil(dispatcher, [&] { return Linked(dispatcher.Session()).CarbonsEnabled(); }));
        std::vector<ChatLine> lines;
        connect(&dispatcher, &Dispatcher::LineAdded, this,
                [&](const ChatLine& line) { lines.push_back(line); });
        const std::string user = dispatcher.OwnJid().substr(0, dispatcher.OwnJid().find('@'));
        SlixmppBuddy phone(xmpp, user, "secret", "phone");
        QVERIFY(phone.login());

        phone.sendMessage(bob->jid(), std::string("on my way"));
        QVERIFY(TickUntil(dispatcher, [&] { return !lines.empty(); }));
        bob->sendMessage(phone.fullJid(), std::string("see you"));
        QVERIFY(TickUntil(dispatcher, [&] { return lines.size() >= 2; }));
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].kind, ChatLine::Kind::Sent);
        QCOMPARE(lines[0].from, phone.fullJid());
        QCOMPARE(lines[0].text, std::string("on my way"));
        QCOMPARE(Received(lines),
                 QStringList{QString::fromStdString(bob->fullJid()) + ": see you"});
        for (const ChatLine& line : lines) {
            QCOMPARE(line.bareJid, bob->jid());
        }
        QVERIFY(dispatcher.FindConversation(bob->jid())->open);
        phone.logout();
    }
};

QTEST_GUILESS_MAIN(DispatcherServerTest)
#include "DispatcherServerTest.moc"
