/*
 * Drives the AIBO Configuration dialog through its controls, found by object name, and checks what
 * it shows, what it returns and what reaches the link. Owner records each call from the dialog and
 * hands it on to a CAiboLink when it has one, so a test can check both the call and its effect.
 * TcpRobotPeer plays the robot for the connecting test. Status texts change while the event loop
 * runs, hence the waiting comparisons; the modal dialog is operated by a callback queued before it
 * opens.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "aibo/AiboLink.h"
#include "aibo/ui/AiboConfigDlg.h"
#include "aibo/ui/AiboLinkSettings.h"
#include "aibo/ui/AiboSettingsOwner.h"
#include "tests/support/TcpRobotPeer.h"

namespace {

// The main window's part, as it will do it: applies to its link and records the calls.
struct Owner : IAiboSettingsOwner {
    explicit Owner(CAiboLink* link) : link(link) {}
    void ApplyAiboSettings(int model, int channel, const std::string& address) override {
        calls.push_back({model, channel, address});
        // A null link leaves just the recording. The call below needs its leading "::", because
        // the member of the same name hides the free function.
        if (link != nullptr) {
            ::ApplyAiboSettings(*link, model, channel, address);
        }
    }
    CAiboLink* link;
    std::vector<AiboLinkSettings> calls;
};

template <typename T>
T* Child(QWidget& dialog, const char* name) {
    T* child = dialog.findChild<T*>(name);
    if (child == nullptr) {
        // qFatal ends the whole run, so callers can use the result without a null check. A renamed
        // control shows up here, with its name.
        qFatal("no control %s", name);
    }
    return child;
}

QStringList Items(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->itemText(i);
    }
    return items;
}

QString Status(QWidget& dialog) {
    return Child<QLineEdit>(dialog, "statusEdit")->text();
}

// Presses a button of the modal dialog once it is open.
void WhenOpen(const std::function<void(QWidget&)>& act) {
    // Has to be called before the modal dialog opens: the timer fires in the dialog's own event
    // loop, when it is the active modal widget. The callback is copied, as it runs after WhenOpen
    // has returned. It has to close the dialog, or the call that opened it would not return.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog != nullptr);
        act(*dialog);
    });
}

}  // namespace

class AiboConfigDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void opensWithTheGivenValues_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shownModel");
        QTest::addColumn<QString>("shownChannel");
        QTest::addColumn<QString>("shownAddress");
        // Models 1 to 4 are ERS-210, ERS-31x, ERS-220 and ERS-7. The list shows them in another
        // order, so a model number is not a list index.
        QTest::newRow("ERS-210, Sound") << 1 << 2 << "10.0.0.7"
                                        << "ERS-210"
                                        << "Sound"
                                        << "10.0.0.7";
        QTest::newRow("ERS-31x, Wi-Fi") << 2 << 1 << ""
                                        << "ERS-31x"
                                        << "Wi-Fi"
                                        << "192.168.1.1";
        QTest::newRow("ERS-220, none") << 3 << 0 << "aibo.local"
                                       << "ERS-220"
                                       << "Wi-Fi"
                                       << "aibo.local";
        QTest::newRow("ERS-7") << 4 << 2 << ""
                               << "ERS-7"
                               << "Sound"
                               << "192.168.1.1";
        // Neither number is known: the dialog falls back to ERS-7 and Wi-Fi, and an empty address
        // shows the default one. Channel 0, in the ERS-220 row, falls back to Wi-Fi too.
        QTest::newRow("unknown values") << 0 << 9 << ""
                                        << "ERS-7"
                                        << "Wi-Fi"
                                        << "192.168.1.1";
    }
    void opensWithTheGivenValues() {
        QFETCH(int, model);
        QFETCH(int, channel);
        QFETCH(QString, address);
        QFETCH(QString, shownModel);
        QFETCH(QString, shownChannel);
        QFETCH(QString, shownAddress);
        CAiboConfigDlg dialog(model, channel, address.toStdString(), nullptr, nullptr);
        QCOMPARE(dialog.windowTitle(), QString("AIBO Configuration"));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            labels << label->text();
        }
        // The whole list is compared, so an additional QLabel anywhere in the dialog fails this
        // check as well.
        QCOMPARE(labels, QStringList({"Aibo Model :", "Communication Channel :",
                                      "Aibo IP address :", "Communication Status :"}));
        QCOMPARE(Child<QPushButton>(dialog, "connectWiFiButton")->text(), QString("Connect Wi-Fi"));
        QCOMPARE(Child<QPushButton>(dialog, "okButton")->text(), QString("OK"));
        QCOMPARE(Child<QPushButton>(dialog, "cancelButton")->text(), QString("Cancel"));
        auto* models = Child<QComboBox>(dialog, "modelCombo");
        auto* channels = Child<QComboBox>(dialog, "channelCombo");
        QCOMPARE(Items(models), QStringList({"ERS-7", "ERS-31x", "ERS-220", "ERS-210"}));
        QCOMPARE(Items(channels), QStringList({"Wi-Fi", "Sound"}));
        QVERIFY(!models->isEnabled());
        QVERIFY(channels->isEditable());
        QCOMPARE(models->currentText(), shownModel);
        QCOMPARE(channels->currentText(), shownChannel);
        QCOMPARE(Child<QLineEdit>(dialog, "addressEdit")->text(), shownAddress);
        QVERIFY(Child<QLineEdit>(dialog, "statusEdit")->isReadOnly());
        auto* timer = Child<QTimer>(dialog, "STATUS_TIMER");
        // The dialog has not been shown yet: the timer has to run from construction on.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 500);
    }

    void okReadsTheControls_data() {
        QTest::addColumn<QString>("channelText");
        QTest::addColumn<int>("channel");
        QTest::newRow("Wi-Fi") << "Wi-Fi" << 1;
        QTest::newRow("Sound") << "Sound" << 2;
        // Text outside the list gives channel 0, and the match is exact: "sound" is not "Sound".
        QTest::newRow("typed text") << "Bluetooth" << 0;
        QTest::newRow("other case") << "sound" << 0;
    }
    void okReadsTheControls() {
        QFETCH(QString, channelText);
        QFETCH(int, channel);
        // Starts on Wi-Fi, so a result of 2 or 0 can only come from the text typed below.
        CAiboConfigDlg dialog(3, 1, "", nullptr, nullptr);
        dialog.show();
        auto* channels = Child<QComboBox>(dialog, "channelCombo");
        channels->setFocus();
        // With everything selected, the typing replaces the old text; otherwise it would be added
        // to "Wi-Fi".
        channels->lineEdit()->selectAll();
        QTest::keyClicks(channels->lineEdit(), channelText);
        QTest::keyClick(channels->lineEdit(), Qt::Key_Return);  // Enter is OK
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.model(), 3);
        QCOMPARE(dialog.channel(), channel);
        // The dialog was given an empty address, so OK returns the default that the field showed.
        QCOMPARE(dialog.address(), std::string("192.168.1.1"));
        QCOMPARE(channels->count(), 2);  // the typed text did not join the list
    }

    // The status field follows the link while "Connect Wi-Fi" waits for the robot.
    void connectWiFiAppliesAtOnceAndShowsTheState() {
        TcpRobotPeer robot;
        // Without a greeting the link stays at "Connecting...", which gives the test time to see
        // that state; the greeting is sent by hand further down.
        robot.setGreeting({});
        CAiboLink link(robot.port());
        Owner owner(&link);
        CAiboConfigDlg dialog(4, 1, "127.0.0.1", &link, &owner);
        dialog.show();
        QStringList seen;
        // Both timers are set before the QTRY_COMPARE below because its event loop is what fires
        // them. The first clicks; the second waits for "Connecting..." and only then lets the
        // robot greet, so the state cannot pass unseen.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(Child<QPushButton>(dialog, "connectWiFiButton"), Qt::LeftButton);
        });
        QTimer::singleShot(50, [&] {
            if (QTest::qWaitFor([&] { return Status(dialog) == "Connecting..."; })) {
                seen << Status(dialog);
            }
            robot.sendToAll(TcpRobotPeer::defaultGreeting());
        });
        QTRY_COMPARE(Status(dialog), QString("Connected."));
        QCOMPARE(seen, QStringList({"Connecting..."}));
        // One click makes one call, with the values the controls hold, although OK was never
        // pressed.
        QCOMPARE(owner.calls.size(), 1u);
        QCOMPARE(owner.calls[0].aiboChannel, 1);
        QCOMPARE(owner.calls[0].aiboAddress, std::string("127.0.0.1"));

        // Sound and "Connect Wi-Fi": the link leaves the robot.
        Child<QComboBox>(dialog, "channelCombo")->setCurrentText("Sound");
        QTest::mouseClick(Child<QPushButton>(dialog, "connectWiFiButton"), Qt::LeftButton);
        // Only the end is compared, so whatever the robot received earlier does not matter.
        QVERIFY(robot.received().endsWith("SET:__cmrcode_connectionWatchdog:0\n"));
        QTRY_COMPARE(Status(dialog), QString("Disconnected."));
        // "Connect Wi-Fi" applies the values but leaves the dialog open.
        QVERIFY(dialog.isVisible());
    }

    // After a failed connect the status says why.
    void failedConnectShowsTheReason() {
        CAiboLink link(TcpRobotPeer::unusedPort());
        Owner owner(&link);
        CAiboConfigDlg dialog(4, 1, "127.0.0.1", &link, &owner);
        dialog.show();
        QTest::mouseClick(Child<QPushButton>(dialog, "connectWiFiButton"), Qt::LeftButton);
        // The reason follows "Disconnected." in the same field; after leaving the robot on
        // purpose, as in the test above, that word stands alone.
        QTRY_COMPARE(Status(dialog), QString("Disconnected. The connection was refused."));
    }

    void connectWiFiNeedsALink() {
        Owner owner(nullptr);
        CAiboConfigDlg dialog(4, 2, "", nullptr, &owner);
        QTest::mouseClick(Child<QPushButton>(dialog, "connectWiFiButton"), Qt::LeftButton);
        // An owner alone is not enough: without a link the click must not even reach
        // ApplyAiboSettings.
        QVERIFY(owner.calls.empty());
        CAiboLink link;
        CAiboConfigDlg ownerless(4, 2, "", &link, nullptr);
        QTest::mouseClick(Child<QPushButton>(ownerless, "connectWiFiButton"), Qt::LeftButton);
        QCOMPARE(link.GetChannel(), LinkChannel::Sound);
    }

    void selectAiboLinkStoresAndAppliesOnOkOnly() {
        CAiboLink link;
        Owner owner(&link);
        AiboLinkSettings settings;
        // The starting values, which the cancelled dialog has to leave as they are.
        QCOMPARE(settings.aiboModel, AiboModel::Ers7);
        QCOMPARE(settings.aiboChannel, LinkChannel::Sound);

        // The controls are changed before Cancel, so that an edit slipping through would show in
        // settings or in owner.calls.
        WhenOpen([](QWidget& dialog) {
            Child<QComboBox>(dialog, "channelCombo")->setCurrentText("Typed");
            Child<QLineEdit>(dialog, "addressEdit")->setText("10.1.2.3");
            Child<QPushButton>(dialog, "cancelButton")->click();
        });
        QVERIFY(!SelectAiboLink(nullptr, link, owner, settings));
        QCOMPARE(settings.aiboChannel, LinkChannel::Sound);
        QCOMPARE(settings.aiboAddress, std::string());
        QVERIFY(owner.calls.empty());

        WhenOpen([](QWidget& dialog) {
            QCOMPARE(Child<QLineEdit>(dialog, "addressEdit")->text(), QString("192.168.1.1"));
            Child<QComboBox>(dialog, "channelCombo")->setCurrentText("Typed");
            Child<QLineEdit>(dialog, "addressEdit")->setText("10.1.2.3");
            Child<QPushButton>(dialog, "okButton")->click();
        });
        QVERIFY(SelectAiboLink(nullptr, link, owner, settings));
        QCOMPARE(settings.aiboModel, AiboModel::Ers7);
        // "Typed" is no entry of the channel list, so OK stores channel 0, as in
        // okReadsTheControls.
        QCOMPARE(settings.aiboChannel, 0);
        QCOMPARE(settings.aiboAddress, std::string("10.1.2.3"));
        QCOMPARE(owner.calls.size(), 1u);
        // Applied: no channel now, so emoticons are neither sent nor played.
        QCOMPARE(link.GetChannel(), 0);
        QCOMPARE(link.GetAddress(), std::string("10.1.2.3"));
        // With channel 0 the link reports 1 instead of playing.
        QCOMPARE(link.PlayEmoticon(0), 1);
    }
};

// Makes the QApplication that the widgets need and runs the private slots, each with a "_data"
// partner once per row. The .moc file is included below because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(AiboConfigDlgTest)
#include "AiboConfigDlgTest.moc"
