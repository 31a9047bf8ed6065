// The buddy tree of the real main window, logged in to a real server, with independent
// clients as buddies.

#include <QRegularExpression>
#include <QTest>

#include "app/ui/LoginDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "tests/app/GuiDriver.h"
#include "tests/app/TreeShown.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/TestServers.h"
#include "xmpp/JabberSession.h"

namespace {

constexpr int kWait = 10000;

std::string Resource(const SlixmppBuddy& buddy) {
    const std::string full = buddy.fullJid();
    return full.substr(full.rfind('/') + 1);
}

int ImageOf(const CMainWindowDlg& window, const std::string& label) {
    return CRosterTreeCtrl::ImageOf(Entry(window.RosterTree(), label));
}

}  // namespace

class MainWindowTreeIntegrationTest : public QObject {
    Q_OBJECT

    TempConfigHome home;  // before the server: pinning writes to the settings
    std::unique_ptr<XmppTestServer> serverOwner_ = MakeTestServer();
    XmppTestServer& xmpp = *serverOwner_;
    std::unique_ptr<SlixmppBuddy> bob, carol;

    void LogIn(CMainWindowDlg& window) {
        const LoginInput input{QStringLiteral("localhost:%1").arg(xmpp.port()), "alice", "secret",
                               false};
        WhenModal<CLoginDlg>([input](CLoginDlg* d) {
            FillLogin(d, input);
            Press(d, "okButton");
        });
        window.OnCommand(CMainWindowDlg::ID_LOGIN);
        QVERIFY(window.dispatcher().Session().IsConnected());
    }

    // Logs in and waits until the fetched roster and the buddies' presences are shown.
    void LogInAndWait(CMainWindowDlg& window) {
        LogIn(window);
        QTRY_VERIFY_WITH_TIMEOUT(Entry(window.RosterTree(), "Dave") != nullptr &&
                                     ImageOf(window, "Bob") == 3 && ImageOf(window, "Carol") == 3,
                                 kWait);
    }

    // Alice's other client files `user` on her roster.
    void SetItem(SlixmppBuddy& alice, const std::string& user, const std::string& name,
                 const std::string& group) {
        const std::string id = "set-" + user;
        alice.sendRaw("<iq type='set' id='" + id + "'><query xmlns='jabber:iq:roster'><item jid='" +
                      xmpp.jid(user) + "' name='" + name + "'><group>" + group +
                      "</group></item></query></iq>");
        QVERIFY(alice.waitFor([&](const BuddyStanza& s) {
            return s.kind == "iq" && s.id == QString::fromStdString(id) && s.type == "result";
        }));
    }

    // The buddy lets alice see its presence.
    void Subscribe(SlixmppBuddy& alice, SlixmppBuddy& buddy) {
        alice.sendRaw("<presence to='" + buddy.jid() + "' type='subscribe'/>");
        QVERIFY(buddy.waitFor(
            [](const BuddyStanza& s) { return s.kind == "presence" && s.type == "subscribe"; }));
        buddy.sendRaw("<presence to='" + xmpp.jid("alice") + "' type='subscribed'/>");
        QVERIFY(alice.waitForPresenceFrom(buddy.jid()));
    }

    // What alice's other client set up: Bob and Carol in Friends, both letting her see
    // their presence, Dave in Work.
    void MakeAlicesRoster() {
        SlixmppBuddy alice(xmpp, "alice", "secret");
        QVERIFY(alice.login());
        SetItem(alice, "bob", "Bob", "Friends");
        SetItem(alice, "carol", "Carol", "Friends");
        SetItem(alice, "dave", "Dave", "Work");
        for (SlixmppBuddy* buddy : {bob.get(), carol.get()}) {
            Subscribe(alice, *buddy);
        }
        alice.logout();
    }

    // The buddy's item in the window's roster copy, once the server's push has come.
    const RosterItem* Item(const CMainWindowDlg& window, const std::string& jid) {
        const std::optional<std::size_t> index = window.dispatcher().RosterCopy().FindItem(jid);
        return index ? &window.dispatcher().RosterCopy()[*index] : nullptr;
    }

    // F2 on the entry, the new name typed, Enter.
    static void Rename(CRosterTreeCtrl* tree, QTreeWidgetItem* entry, const QString& name) {
        tree->setCurrentItem(entry);
        QTest::keyClick(tree, Qt::Key_F2);
        QVERIFY(tree->LabelEdit() != nullptr);
        tree->LabelEdit()->setText(name);
        QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(xmpp.start(), qPrintable(xmpp.error()));
        for (const char* user : {"alice", "bob", "carol", "dave", "eve", "frank"}) {
            QVERIFY(xmpp.addUser(user, "secret"));
        }
        xmpp.pinCertificate();
        CJabberSession::SetWaitLimit(kWait);
        bob = std::make_unique<SlixmppBuddy>(xmpp, "bob", "secret");
        carol = std::make_unique<SlixmppBuddy>(xmpp, "carol", "secret");
        QVERIFY(bob->login());
        QVERIFY(carol->login());
        MakeAlicesRoster();
    }

    void fetchedRosterAndPresenceChanges() {
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            QCOMPARE(Shown(window.RosterTree()),
                     (QStringList{"Friends: Bob=3, Carol=3", "Work: Dave=4"}));
            QCOMPARE(window.RosterTree()->BuddyCount(), std::size_t(3));
            // A presence changes the image of the entry that is there.
            QTreeWidgetItem* entry = Entry(window.RosterTree(), "Bob");
            bob->sendRaw("<presence><show>away</show><status>walking</status></presence>");
            QTRY_COMPARE_WITH_TIMEOUT(ImageOf(window, "Bob"), 5, kWait);
            QCOMPARE(Entry(window.RosterTree(), "Bob"), entry);
            bob->sendRaw("<presence/>");
            QTRY_COMPARE_WITH_TIMEOUT(ImageOf(window, "Bob"), 3, kWait);
            QCOMPARE(Entry(window.RosterTree(), "Bob"), entry);
        });
        QCOMPARE(prompts.shown.size(), std::size_t(0));
    }

    void twoResourcesGiveTwoEntriesWhileBothAreThere() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            SlixmppBuddy bobsPhone(xmpp, "bob", "secret");
            QVERIFY(bobsPhone.login());
            const std::string first = "Bob/" + Resource(*bob);
            const std::string second = "Bob/" + Resource(bobsPhone);
            QTRY_VERIFY_WITH_TIMEOUT(ImageOf(window, first) == 3 && ImageOf(window, second) == 3,
                                     kWait);
            QCOMPARE(Entry(window.RosterTree(), first)->parent()->text(0),
                     QStringLiteral("Friends"));
            bobsPhone.sendRaw("<presence><show>dnd</show></presence>");
            QTRY_COMPARE_WITH_TIMEOUT(ImageOf(window, second), 7, kWait);
            // With his phone gone he is one buddy again, online through the other device.
            bobsPhone.logout();
            QTRY_COMPARE_WITH_TIMEOUT(ImageOf(window, "Bob"), 3, kWait);
            QCOMPARE(Entry(window.RosterTree(), second), nullptr);
            QCOMPARE(Entry(window.RosterTree(), first), nullptr);
        });
    }

    void strangerAskingIsYellow() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            SlixmppBuddy eve(xmpp, "eve", "secret");
            QVERIFY(eve.login());
            eve.sendRaw("<presence to='" + xmpp.jid("alice") + "' type='subscribe'/>");
            QTRY_VERIFY_WITH_TIMEOUT(Entry(window.RosterTree(), eve.jid()) != nullptr, kWait);
            QCOMPARE(Entry(window.RosterTree(), eve.jid())->parent()->text(0),
                     QStringLiteral("Requesting"));
            QCOMPARE(ImageOf(window, eve.jid()), 10);
            // Refused: the question is answered, the server forgets the request.
            window.dispatcher().Session().SendUnsubscribed(eve.jid());
            QVERIFY(eve.waitFor([](const BuddyStanza& s) {
                return s.kind == "presence" && s.type == "unsubscribed";
            }));
        });
    }

    // Roster data only comes from the account itself.
    void forgedPushChangesNothing() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            const QStringList before = Shown(window.RosterTree());
            bob->sendRaw("<iq type='set' id='push1' to='" + xmpp.jid("alice") +
                         "/pawpalio'><query xmlns='jabber:iq:roster'><item jid='" +
                         xmpp.jid("dave") + "' subscription='remove'/><item jid='" +
                         "mallory@localhost' name='Mallory'><group>Evil</group></item>" +
                         "</query></iq>");
            // Stanzas from one sender keep their order: once this shows, the push was read.
            bob->sendRaw("<presence><show>xa</show></presence>");
            QTRY_COMPARE_WITH_TIMEOUT(ImageOf(window, "Bob"), 6, kWait);
            QTest::qWait(250);  // one more tick
            QStringList expected = before;
            expected[0].replace("Bob=3", "Bob=6");
            QCOMPARE(Shown(window.RosterTree()), expected);
            QVERIFY(!window.dispatcher().RosterCopy().FindItem("mallory@localhost"));
            bob->sendRaw("<presence/>");
        });
    }

    void logoutEmptiesTheTreeAndLoginRebuildsIt() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            window.OnCommand(CMainWindowDlg::ID_LOGOUT);
            QTRY_COMPARE_WITH_TIMEOUT(window.RosterTree()->topLevelItemCount(), 0, kWait);
            QCOMPARE(window.RosterTree()->GroupCount(), std::size_t(0));
            QCOMPARE(window.RosterTree()->BuddyCount(), std::size_t(0));
            LogInAndWait(window);
            QCOMPARE(Shown(window.RosterTree()),
                     (QStringList{"Friends: Bob=3, Carol=3", "Work: Dave=4"}));
        });
    }

    // F2 saves a buddy's new name on the server's roster: the entry shows it at once, the
    // chat and the buddy's presence go on by the JID, alice's other clients see the name,
    // and it is there after the next login; an empty name brings the JID back. Then Delete
    // takes the renamed buddy off the roster (Frank is on it for this test alone).
    void aRenameIsSavedOnTheServer() {
        SlixmppBuddy frank(xmpp, "frank", "secret");
        QVERIFY(frank.login());
        {
            SlixmppBuddy alice(xmpp, "alice", "secret");
            QVERIFY(alice.login());
            SetItem(alice, "frank", "Frank", "Friends");
            Subscribe(alice, frank);
            alice.logout();
        }
        ScriptedPrompts prompts;
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            CRosterTreeCtrl* tree = window.RosterTree();
            QTRY_COMPARE_WITH_TIMEOUT(ImageOf(window, "Frank"), 3, kWait);
            QTreeWidgetItem* entry = tree->BuddyEntry(frank.jid());
            Rename(tree, entry, "Franky");
            QCOMPARE(entry->text(0), QStringLiteral("Franky"));
            QTRY_VERIFY_WITH_TIMEOUT(Item(window, frank.jid())->name == "Franky", kWait);
            QCOMPARE(Item(window, frank.jid())->group, std::string("Friends"));

            window.findChild<QPushButton*>("chatButton")->click();
            QCOMPARE(window.ChatWindows().size(), std::size_t(1));
            QCOMPARE(window.ChatWindows()[0]->peerJid, frank.jid());
            frank.sendRaw("<presence><show>dnd</show></presence>");
            QTRY_COMPARE_WITH_TIMEOUT(CRosterTreeCtrl::ImageOf(entry), 7, kWait);
            QCOMPARE(tree->BuddyEntry(frank.jid()), entry);
            const QRect r = tree->visualItemRect(entry);
            QCOMPARE(tree->ToolTipAt(QPoint(r.left() + 11, r.center().y())),
                     QStringLiteral("Do Not Disturb"));

            {
                SlixmppBuddy elsewhere(xmpp, "alice", "secret");
                QVERIFY(elsewhere.login());
                elsewhere.sendRaw(
                    "<iq type='get' id='fetch'><query xmlns='jabber:iq:roster'/></iq>");
                const auto roster = elsewhere.waitFor([](const BuddyStanza& s) {
                    return s.kind == "iq" && s.id == "fetch" && s.type == "result";
                });
                QVERIFY(roster.has_value());
                QVERIFY2(roster->xml.contains("Franky"), qPrintable(roster->xml));
                elsewhere.logout();
            }

            window.OnCommand(CMainWindowDlg::ID_LOGOUT);
            QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 0, kWait);
            LogInAndWait(window);
            QTRY_VERIFY_WITH_TIMEOUT(Entry(tree, "Franky") != nullptr, kWait);
            QCOMPARE(Entry(tree, "Franky")->parent()->text(0), QStringLiteral("Friends"));

            Rename(tree, tree->BuddyEntry(frank.jid()), "");
            QCOMPARE(tree->BuddyEntry(frank.jid())->text(0), QString::fromStdString(frank.jid()));
            QTRY_VERIFY_WITH_TIMEOUT(Item(window, frank.jid())->name == frank.jid(), kWait);

            tree->setCurrentItem(tree->BuddyEntry(frank.jid()));
            QTest::keyClick(tree, Qt::Key_Delete);
            QTRY_VERIFY_WITH_TIMEOUT(Item(window, frank.jid()) == nullptr, kWait);
            QCOMPARE(tree->BuddyEntry(frank.jid()), nullptr);
        });
        QVERIFY(prompts.shown.empty());
    }

    // Dragged into another group, a buddy is filed there on the server: the group it left
    // empty goes at once, and after the next login the buddy is where it was put.
    void aDragIsSavedOnTheServer() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            CRosterTreeCtrl* tree = window.RosterTree();
            tree->MoveBuddyNode(Entry(tree, "Dave"), Entry(tree, "Bob"));
            QCOMPARE(Shown(tree), QStringList{"Friends: Bob=3, Carol=3, Dave=4"});
            const std::string dave = xmpp.jid("dave");
            QTRY_VERIFY_WITH_TIMEOUT(Item(window, dave)->group == "Friends", kWait);
            QCOMPARE(Item(window, dave)->name, std::string("Dave"));
            window.OnCommand(CMainWindowDlg::ID_LOGOUT);
            QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 0, kWait);
            LogInAndWait(window);
            QCOMPARE(Shown(tree), QStringList{"Friends: Bob=3, Carol=3, Dave=4"});
            // Back in Work for the tests after this one.
            QCOMPARE(window.MoveBuddy(dave, "Work"), 0);
            QTRY_COMPARE_WITH_TIMEOUT(
                Shown(tree), (QStringList{"Friends: Bob=3, Carol=3", "Work: Dave=4"}), kWait);
        });
    }

    // A group's new name goes to every buddy in it: the server files them there, and the
    // old group goes.
    void aGroupRenameIsSavedOnTheServer() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            CRosterTreeCtrl* tree = window.RosterTree();
            tree->setCurrentItem(tree->GroupEntry("Work"));
            QTest::keyClick(tree, Qt::Key_F2);
            tree->LabelEdit()->setText("Office");
            QTest::keyClick(tree->LabelEdit(), Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(
                Shown(tree), (QStringList{"Friends: Bob=3, Carol=3", "Office: Dave=4"}), kWait);
            QCOMPARE(Item(window, xmpp.jid("dave"))->group, std::string("Office"));
            // Back to Work for the tests after this one.
            QCOMPARE(window.RenameGroup("Office", "Work"), 0);
            QTRY_COMPARE_WITH_TIMEOUT(
                Shown(tree), (QStringList{"Friends: Bob=3, Carol=3", "Work: Dave=4"}), kWait);
        });
    }

    // Last: it takes Carol off alice's roster.
    void deleteKeyRemovesTheBuddy() {
        CMainWindowDlg window;
        RunMainWindow(window, [&] {
            LogInAndWait(window);
            const qsizetype mark = xmpp.receivedStanzas().size();
            carol->clearReceived();
            window.RosterTree()->setCurrentItem(Entry(window.RosterTree(), "Carol"));
            QTest::keyClick(window.RosterTree(), Qt::Key_Delete);
            QCOMPARE(Entry(window.RosterTree(), "Carol"), nullptr);
            QVERIFY(window.isVisible());
            // The server confirms with a push; the roster and the tree stay without her,
            // and she learns that alice no longer follows her.
            QTRY_VERIFY_WITH_TIMEOUT(!window.dispatcher().RosterCopy().FindItem(carol->jid()),
                                     kWait);
            QVERIFY(carol->waitFor([&](const BuddyStanza& s) {
                return s.kind == "presence" && s.type == "unsubscribe" &&
                       s.from.startsWith(QString::fromStdString(xmpp.jid("alice")));
            }));
            // A server may write its log a moment after the fact.
            QStringList sent;
            QVERIFY(QTest::qWaitFor([&] {
                static const QRegularExpression about("unsubscribed|remove1");
                sent = xmpp.receivedStanzas().mid(mark).filter(about);
                return sent.size() >= 2;
            }));
            QCOMPARE(sent.size(), 2);
            QVERIFY2(sent[0].contains("type='unsubscribed'"), qPrintable(sent.join('\n')));
            QVERIFY(sent[1].contains("id='remove1'"));
            QTest::qWait(250);
            QCOMPARE(Shown(window.RosterTree()), (QStringList{"Friends: Bob=3", "Work: Dave=4"}));
        });
    }
};

QTEST_MAIN(MainWindowTreeIntegrationTest)
#include "MainWindowTreeIntegrationTest.moc"
