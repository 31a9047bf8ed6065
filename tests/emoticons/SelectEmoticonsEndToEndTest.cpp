#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/ui/LoginDlg.h"
#include "emoticons/ui/ManageEmoticonDlg.h"
#include "platform/FileUtils.h"
#include "tests/app/GuiDriver.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TcpRobotPeer.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

// A copy of the shipped data to run the program in: installing writes the catalogue only,
// but "&New..." and "&Delete" would change the emoticon folder.
bool CopyShippedData(const QString& to) {
    const std::string from = PAWPALIO_DATA_DIR "/";
    const std::string target = to.toStdString() + "/";
    return CopyTree(from + "images/", target + "images/") == 0 &&
           CopyTree(from + "emoticon/", target + "emoticon/") == 0 &&
           QFile::copy(QString::fromStdString(from + DEFAULT_ACTIONS),
                       QString::fromStdString(target + DEFAULT_ACTIONS));
}

int Row(QListWidget* list, const QString& fileName) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().startsWith(fileName + ' ')) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// Preparing the robot from the GUI and chatting with it, against a real server, an
// independent buddy and a robot's command port: tick two shipped samples for the ERS-7,
// install them on a folder, check that stick, and the buddy's trigger of the second one
// makes the robot play emoticon 1.
class SelectEmoticonsEndToEndTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    ProsodyServer prosody;

  private slots:
    void initTestCase() {
        QVERIFY2(prosody.start(), qPrintable(prosody.error()));
        QVERIFY(prosody.addUser("alice", "secret"));
        QVERIFY(prosody.addUser("bob", "secret"));
        prosody.pinCertificate();
        CJabberSession::SetWaitLimit(10000);
    }

    void installedEmoticonsAreEnactedAtOnce() {
        QTemporaryDir data;
        QTemporaryDir stick;
        QVERIFY(CopyShippedData(data.path()));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(data.path());
        TcpRobotPeer robot;
        ScriptedPrompts prompts;
        prompts.folders.push_back(stick.path().toStdString());
        CMainWindowDlg window(nullptr, robot.port());

        // Opened at once, while the packages may still be read: the list takes them when
        // they come.
        WhenModal<CManageEmoticonDlg>([](CManageEmoticonDlg* dialog) {
            auto* list = dialog->findChild<QListWidget*>("emoticonList");
            QTRY_VERIFY(list->isEnabled() && list->count() > 0);
            list->setFocus();
            for (const char* fileName : {"happy.zip", "wag.zip"}) {
                list->setCurrentRow(Row(list, fileName));
                QTest::keyClick(list, Qt::Key_Space);
            }
            QTest::mouseClick(dialog->findChild<QPushButton*>("installButton"), Qt::LeftButton);
        });
        window.OnCommand(CMainWindowDlg::ID_SELECT_EMOTICONS);
        // Only the message that says what was written where.
        QCOMPARE(prompts.texts().size(), std::size_t(1));
        QVERIFY2(
            prompts.texts()[0].starts_with("The Memory Stick in " + stick.path().toStdString()),
            prompts.texts()[0].c_str());
        QCOMPARE(prompts.folderChoices.size(), std::size_t(1));
        const ProgramRun verify = RunProgram(PAWPALIO_STICK_PATH, {"verify", stick.path()});
        QVERIFY2(verify.exitCode == 0, verify.out.constData());

        WhenModal<CLoginDlg>([&](CLoginDlg* dialog) {
            FillLogin(dialog, {QStringLiteral("localhost:%1").arg(prosody.port()), "alice",
                               "secret", false});
            Press(dialog, "okButton");
        });
        window.OnCommand(CMainWindowDlg::ID_LOGIN);
        QVERIFY(window.dispatcher().Session().IsConnected());
        SlixmppBuddy bob(prosody, "bob", "secret");
        QVERIFY(bob.login());
        // Bob agrees beforehand; Alice's request then makes them buddies.
        bob.sendRaw("<presence to='alice@localhost' type='subscribed'/>");
        window.dispatcher().Session().SetRosterItem(bob.jid(), "Bob", "Friends", true);
        QVERIFY(QTest::qWaitFor([&] {
            const auto index = window.dispatcher().Session().Roster().FindItem(bob.jid());
            return index && !window.dispatcher().Session().Roster()[*index].resources.empty();
        }));
        window.ApplyAiboSettings(AiboModel::Ers7, LinkChannel::WiFi, "127.0.0.1");
        QCOMPARE(robot.lineTexts().size(), 2);  // the program started and watched

        const auto enacted = [&](int count) {
            bob.sendMessage(window.dispatcher().OwnJid(), std::string("wag your *tail*"));
            return QTest::qWaitFor([&] {
                window.dispatcher().Tick();
                return robot.lineTexts().size() >= 2 + count;
            });
        };
        QVERIFY(enacted(1));
        QCOMPARE(robot.lineTexts().mid(2), QList<QByteArray>{"SET:__cmrcode_emoticonToPlay:01"});

        // The first package's trigger edited, and the dialog closed with Cancel: the next
        // message finds that trigger first all the same.
        WhenModal<CManageEmoticonDlg>([](CManageEmoticonDlg* dialog) {
            auto* list = dialog->findChild<QListWidget*>("emoticonList");
            list->setCurrentRow(Row(list, "happy.zip"));
            auto* edit = dialog->findChild<QLineEdit*>("triggerEdit");
            edit->setFocus();
            edit->setText("*tail*");
            QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        });
        window.OnCommand(CMainWindowDlg::ID_SELECT_EMOTICONS);
        QVERIFY(enacted(2));
        QCOMPARE(robot.lineTexts().mid(2), (QList<QByteArray>{"SET:__cmrcode_emoticonToPlay:01",
                                                              "SET:__cmrcode_emoticonToPlay:00"}));
        QDir::setCurrent(previous);
    }
};

QTEST_MAIN(SelectEmoticonsEndToEndTest)
#include "SelectEmoticonsEndToEndTest.moc"
