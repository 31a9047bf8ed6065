#include <QApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QTest>
#include <QTextEdit>

#include "app/ui/PreferencesDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "settings/SettingsStore.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/NotificationService.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"

namespace {

const std::string kAnn = "ann@kennelco.example";
const std::string kBob = "bob@kennelco.example";

// The roster as the session would hand it to the window: Ann, with a nickname, and Bob.
void AddAnn(CMainWindowDlg& window) {
    RosterList list;
    // Bob's empty name matters: his notifications then carry his address as the summary, which
    // whoIsNotified checks.
    for (const auto& [jid, name] : {std::pair{kAnn, "Ann"}, std::pair{kBob, ""}}) {
        RosterItem buddy;
        buddy.jid = jid;
        buddy.name = name;
        buddy.subscription = 3;
        list.AddOrUpdateItem(buddy);
    }
    window.dispatcher().OnRosterChanged(&list);
}

// A message as the server would hand it to the session, delivered by the next tick.
void Receive(CMainWindowDlg& window, const std::string& from, const std::string& body) {
    MessageReading reading;
    reading.from = from;
    reading.to = "me@kennelco.example/pawpalio";
    reading.body = body;
    SessionHandlers::Apply(Linked(window.dispatcher().Session()), reading);
    window.dispatcher().Tick();
}

// Null when no chat window is found. Callers use the result unchecked, so the chat must already be
// open, through OpenChatForJid or a received message.
CChatWindowDlg* ChatWith(CMainWindowDlg& window, const std::string& jid) {
    CChatWindowDlg* chat = nullptr;
    return window.FindChatWindow(jid, chat) == 0 ? chat : nullptr;
}

// Gives the keyboard to another window of the program, as when the user works elsewhere.
void LookElsewhere(QWidget& other) {
    other.show();
    other.activateWindow();
    // Activation goes through the window system and takes effect later, hence the wait. If it
    // fails, the macro leaves only this function: the test is marked failed, but the caller
    // carries on.
    QTRY_VERIFY(other.isActiveWindow());
}

}  // namespace

// Desktop notifications against a notification service on a session bus of this test's own.
class NotificationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;
    QWidget elsewhere;

  private slots:
    // Runs before each data row too, so a setting saved by one row can't reach the next.
    void init() { home = std::make_unique<TempConfigHome>(); }
    void cleanup() {
        // Windows given to deleteLater are destroyed here, while the temporary configuration still
        // exists; no event loop is running at this point to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home.reset();
    }

    void buddyMessageShowsNameAndFirstLine_data() {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        QTest::newRow("service reads markup: escaped") << true << "first <b>line</b> &amp; more";
        QTest::newRow("plain service: as it is") << false << "first <b>line</b> &amp; more";
    }

    void buddyMessageShowsNameAndFirstLine() {
        QFETCH(bool, markup);
        NotificationService service(markup);
        QVERIFY(service.start());
        CMainWindowDlg window;
        AddAnn(window);
        RunMainWindow(window, [&] {
            LookElsewhere(elsewhere);
            // The sender has a resource, and the text starts with a line break and spaces and ends
            // its first line with CR LF. The notification must still find Ann and show just the
            // trimmed first line.
            Receive(window, kAnn + "/phone", "\n  first <b>line</b> &amp; more\r\nsecond line");
            QVERIFY(service.waitForShown(1));
        });
        const QJsonObject shown = service.shown().at(0);
        QCOMPARE(shown["app"].toString(), QStringLiteral("Pawpalio"));
        QCOMPARE(shown["summary"].toString(), QStringLiteral("Ann"));
        QFETCH(QString, body);
        // For a service that reads markup, even the ampersand of the typed entity is escaped
        // again, so the user sees the text exactly as it was sent.
        QCOMPARE(shown["body"].toString(), markup ? body.toHtmlEscaped() : body);
        // "default" is the action key that notification services invoke when the notification
        // itself is clicked.
        QVERIFY(shown["actions"].toArray().contains(QStringLiteral("default")));
        QVERIFY(shown["hints"].toObject()["desktop-entry"].toString().contains("Pawpalio"));
    }

    void whoIsNotified_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<bool>("chatInFront");
        QTest::addColumn<int>("notifications");
        QTest::newRow("buddy, chat window behind") << "ann" << false << false << 1;
        QTest::newRow("stranger") << "eve" << false << false << 0;
        // "Ann" is passed on as the whole sender address. It equals the nickname but no buddy's
        // address, so it must not count as Ann.
        QTest::newRow("stranger named like the buddy") << "Ann" << false << false << 0;
        QTest::newRow("switched off") << "ann" << true << false << 0;
        QTest::newRow("chat window in front") << "ann" << false << true << 0;
    }

    void whoIsNotified() {
        QFETCH(QString, sender);
        QFETCH(bool, switchedOff);
        QFETCH(bool, chatInFront);
        QFETCH(int, notifications);
        NotificationService service(false);
        QVERIFY(service.start());
        SettingsStore::SaveDesktopSettings(!switchedOff, true);
        CMainWindowDlg window;
        AddAnn(window);
        const std::string from = sender == "ann"   ? kAnn
                                 : sender == "eve" ? "eve@evil.example"
                                                   : sender.toStdString();
        RunMainWindow(window, [&] {
            // Ann's chat is opened in every row, so an open window alone doesn't stop a
            // notification; only being in front does.
            window.dispatcher().OpenChatForJid(kAnn);
            CChatWindowDlg* chat = ChatWith(window, kAnn);
            if (chatInFront) {
                chat->activateWindow();
                QTRY_VERIFY(chat->isActiveWindow());
            } else {
                LookElsewhere(elsewhere);
            }
            Receive(window, from, "hello");
            if (switchedOff) {
                // The handler is set up before the command that opens the dialog, since a modal
                // dialog holds up the caller until it is closed. Switching notifications back on
                // lets the marker below through, and also shows that the message held back earlier
                // is not shown afterwards.
                WhenModal<CPreferencesDlg>([](CPreferencesDlg* dialog) {
                    dialog->findChild<QCheckBox*>("showNotificationsCheckBox")->setChecked(true);
                    Press(dialog, "okButton");
                });
                window.OnCommand(CMainWindowDlg::ID_PREFERENCES);
            }
            // Then one from another buddy that does show: whatever came before it is there.
            LookElsewhere(elsewhere);
            Receive(window, kBob, "marker");
            // For the stranger row, for example, 0 + 1 means that the marker is the only
            // notification.
            QVERIFY(service.waitForShown(notifications + 1));
        });
        QCOMPARE(service.shown().size(), notifications + 1);
        QCOMPARE(service.shown().last()["summary"].toString(), QString::fromStdString(kBob));
        QCOMPARE(service.shown().last()["body"].toString(), QStringLiteral("marker"));
    }

    // One notification per buddy: the next message takes the place of the last.
    void nextMessageReplacesTheLast() {
        NotificationService service(false);
        QVERIFY(service.start());
        CMainWindowDlg window;
        AddAnn(window);
        RunMainWindow(window, [&] {
            LookElsewhere(elsewhere);
            Receive(window, kAnn, "one");
            QVERIFY(service.waitForShown(1));
            // Taken again so that Ann's chat is surely not in front when the second message comes.
            LookElsewhere(elsewhere);
            Receive(window, kAnn, std::string(500, 'x'));
            QVERIFY(service.waitForShown(2));
        });
        QCOMPARE(service.shown().size(), 2);
        const QJsonObject first = service.shown().at(0);
        const QJsonObject second = service.shown().at(1);
        // A replaces value of 0 asks for a new notification; the second call names the id the
        // service gave the first. The service records both calls, hence two entries.
        QCOMPARE(first["replaces"].toInt(), 0);
        QCOMPARE(second["replaces"].toInt(), first["id"].toInt());
        // 500 characters are cut to 200 and a single ellipsis character, 201 in all.
        QCOMPARE(second["body"].toString(), QString(200, 'x') + QChar(0x2026));
    }

    void clickBringsTheChatWindowToTheFront() {
        NotificationService service(false);
        QVERIFY(service.start());
        CMainWindowDlg window;
        AddAnn(window);
        bool inFront = false;
        RunMainWindow(window, [&] {
            LookElsewhere(elsewhere);
            Receive(window, kAnn, "look at me");
            QVERIFY(service.waitForShown(1));
            CChatWindowDlg* chat = ChatWith(window, kAnn);
            // Minimized, so the click has to restore the window as well as activate it.
            chat->showMinimized();
            QTRY_VERIFY(chat->isMinimized());
            service.click(service.shown().at(0)["id"].toInt());
            // The result is kept and checked after the window has run, because a QVERIFY in here
            // would leave only the lambda.
            inFront = QTest::qWaitFor(
                [&] { return chat->isActiveWindow() && !chat->isMinimized(); }, 5000);
        });
        QVERIFY(inFront);
    }

    // No service on the bus, or no bus at all: the message is there, nothing else happens.
    void nothingWithoutAService() {
        CMainWindowDlg window;
        AddAnn(window);
        QString transcript;
        RunMainWindow(window, [&] {
            LookElsewhere(elsewhere);
            Receive(window, kAnn, "anyone there?");
            transcript = ChatWith(window, kAnn)->transcript->toPlainText();
        });
        QVERIFY(transcript.contains("anyone there?"));

        // This connection never opens, as there is no socket at that path. The check is simply
        // that Show returns normally.
        DesktopNotifications nowhere(
            QStringLiteral("Pawpalio"), QStringLiteral("pawpalio"),
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                          QStringLiteral("nowhere")));
        nowhere.Show(QStringLiteral("key"), QStringLiteral("Ann"), QStringLiteral("hello"));
        // And a service that starts later is found by the next message.
        NotificationService service(false);
        QVERIFY(service.start());
        CMainWindowDlg again;
        AddAnn(again);
        RunMainWindow(again, [&] {
            LookElsewhere(elsewhere);
            Receive(again, kAnn, "now?");
            QVERIFY(service.waitForShown(1));
        });
    }
};

int main(int argc, char** argv) {
    // Started before the QApplication because Qt connects to the session bus on first use and
    // keeps that connection. Declared first, it is also destroyed last, after the application and
    // the test.
    PrivateSessionBus bus;
    if (!bus.start()) {
        std::fputs("no private session bus (is the package dbus-daemon installed?)\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // Created after the application, since the test has a QWidget member and Qt allows no widget
    // before a QApplication.
    NotificationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NotificationsTest.moc"
