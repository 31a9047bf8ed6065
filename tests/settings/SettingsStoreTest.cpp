/*
 * Runs the settings store, the server history and the server text splitter through Qt Test, and
 * checks both what they return and what ends up stored. The usual path is to write through
 * SettingsStore or Registry, then read back through the other or through a new object, so a value
 * has to survive storage. A TempConfigHome is declared first in the tests that touch settings,
 * before anything reads or writes them. The history and server text tests are table driven, with a
 * data slot that feeds rows to the test of the same name.
 */
#include <QFile>
#include <QTest>

#include "settings/ServerHistory.h"
#include "settings/ServerText.h"
#include "settings/SettingsStore.h"
#include "tests/support/TempConfigHome.h"

// Lets QTest carry ServerSlots in data columns; addColumn and QFETCH need the type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(ServerSlots)

namespace {

// Fills slots from the first one on and leaves the rest empty, so Slots({"a"}) equals a history
// with one entry. The index is not checked here: pass no more texts than ServerSlots has slots. An
// empty text stands for a gap.
ServerSlots Slots(std::initializer_list<const char*> texts) {
    ServerSlots s;
    std::size_t i = 0;
    for (const char* t : texts) {
        s[i++] = t;
    }
    return s;
}

// Appends, so values stored earlier stay in the file beside the hand-written ones. The QFile
// closes when the function returns, which puts the text on disk before the caller loads settings.
// A failed QVERIFY leaves only this helper, not the calling test.
void AppendToSettingsFile(const QByteArray& text) {
    QFile file(QString::fromStdString(Registry::FilePath()));
    QVERIFY(file.open(QIODevice::Append));
    file.write(text);
}

}  // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT

  private slots:
    void firstRunGivesDefaults() {
        TempConfigHome home;
        const MainWindowSettings s = SettingsStore::LoadSettings();
        QVERIFY(!s.StartMinimized && !s.HideWhenMinimized && !s.ConnectOnStartup &&
                !s.RememberPassword);
        QVERIFY(s.Username.empty());
        QVERIFY(s.ShowNotifications && s.ReconnectAutomatically && s.KeepHistory);
        // With nothing stored the result is nullopt, which differs from the single zero byte that
        // storing no password leaves behind.
        QVERIFY(!SettingsStore::ReadPassword());
        QCOMPARE(SettingsStore::ReadServerHistory(), ServerSlots{});
    }

    void flagsAreStoredAsZeroOrOneAndReadAsNonZero() {
        TempConfigHome home;
        {
            // The inner scope ends this Registry before LoadSettings reads the values.
            Registry reg;
            reg.WriteInt("Settings", "StartMinimized", 7);
            reg.WriteInt("Settings", "RememberPassword", -1);
        }
        MainWindowSettings s = SettingsStore::LoadSettings();
        QVERIFY(s.StartMinimized && s.RememberPassword && !s.HideWhenMinimized);

        SettingsStore::SaveSettings(true, false);
        // The first argument is RememberPassword and the second ConnectOnStartup; giving them
        // opposite values would expose a swap.
        const LoginSettings login = SettingsStore::StoreLogin(false, true, "alice");
        QCOMPARE(login.Username, std::string("alice"));
        QVERIFY(login.ConnectOnStartup && !login.RememberPassword);
        // Reads the raw numbers: the earlier 7 has become 1 and the -1 has become 0, so saving
        // normalises what loading merely accepts as non-zero.
        const Registry reg;
        QCOMPARE(reg.ReadInt("Settings", "StartMinimized"), std::optional<std::int32_t>(1));
        QCOMPARE(reg.ReadInt("Settings", "HideWhenMinimized"), std::optional<std::int32_t>(0));
        QCOMPARE(reg.ReadInt("Settings", "ConnectOnStartup"), std::optional<std::int32_t>(1));
        QCOMPARE(reg.ReadInt("Settings", "RememberPassword"), std::optional<std::int32_t>(0));
    }

    void desktopSwitchesAreOnUntilSwitchedOff() {
        TempConfigHome home;
        // One switch is off while the other is on, then the reverse, so neither can be mistaken
        // for the other and switching back on is covered too.
        SettingsStore::SaveDesktopSettings(false, true);
        MainWindowSettings s = SettingsStore::LoadSettings();
        QVERIFY(!s.ShowNotifications && s.ReconnectAutomatically);
        SettingsStore::SaveDesktopSettings(true, false);
        s = SettingsStore::LoadSettings();
        QVERIFY(s.ShowNotifications && !s.ReconnectAutomatically);
        QCOMPARE(Registry().ReadInt("Settings", "ReconnectAutomatically"),
                 std::optional<std::int32_t>(0));
    }

    void passwordIsTheRecordOrOneZeroByte() {
        TempConfigHome home;
        // Parentheses matter: they give 256 bytes of 0xA5, where braces would list elements.
        const Bytes record(256, 0xA5);
        SettingsStore::StorePassword(record);
        QCOMPARE(SettingsStore::ReadPassword(), std::optional<Bytes>(record));
        SettingsStore::StorePassword(std::nullopt);
        QCOMPARE(SettingsStore::ReadPassword(), std::optional<Bytes>(Bytes{0}));
    }

    void damagedValuesFallBackOneByOne() {
        TempConfigHome home;
        SettingsStore::StoreLogin(true, false, "keep");
        SettingsStore::WriteServerHistory(Slots({"a.example", "b.example"}));
        // Hand edits: a word for a number, a list for a text, a text for a binary value.
        AppendToSettingsFile(
            "\n[Settings]\nStartMinimized=yes\nHideWhenMinimized=1\nPassword=secret\n"
            "[Jabber%20servers]\nserver3=x, y\n");
        // The appended text reopens groups the store has already written. Each bad value must cost
        // only itself: HideWhenMinimized=1 sits right after the unreadable StartMinimized and
        // still counts.
        const MainWindowSettings s = SettingsStore::LoadSettings();
        QVERIFY(!s.StartMinimized);
        QVERIFY(s.HideWhenMinimized);
        QVERIFY(s.RememberPassword);
        QCOMPARE(s.Username, std::string("keep"));
        QVERIFY(!SettingsStore::ReadPassword());
        // The list given for server3 reads as an empty slot, while slots 1 and 2 keep their
        // servers.
        QCOMPARE(SettingsStore::ReadServerHistory(), Slots({"a.example", "b.example"}));
    }

    void historyWriteLeavesOnlyFilledSlots() {
        TempConfigHome home;
        SettingsStore::WriteServerHistory(Slots({"1", "2", "3", "4", "5"}));
        // Overwrites five full slots with gaps at 1 and 3, so server1 and server3 must be removed
        // rather than left with old text.
        SettingsStore::WriteServerHistory(Slots({"", "two", "", "four", "five"}));
        const Registry reg;
        auto names = reg.ValueNames("Jabber servers");
        // Sorted because the test relies on no particular order of names.
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (std::vector<std::string>{"server2", "server4", "server5"}));
        QCOMPARE(SettingsStore::ReadServerHistory(), Slots({"", "two", "", "four", "five"}));
    }

    void historyAdd_data() {
        QTest::addColumn<ServerSlots>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<ServerSlots>("after");
        QTest::newRow("first") << ServerSlots{} << "a" << Slots({"a"});
        QTest::newRow("new goes on top") << Slots({"a", "b"}) << "c" << Slots({"c", "a", "b"});
        QTest::newRow("slot 3 moves up, others keep order")
            << Slots({"a", "b", "c", "d", "e"}) << "c" << Slots({"c", "a", "b", "d", "e"});
        QTest::newRow("sixth drops the oldest")
            << Slots({"a", "b", "c", "d", "e"}) << "f" << Slots({"f", "a", "b", "c", "d"});
        // The match ignores case but the newly typed spelling is kept: slot 2 moves to the top in
        // lower case and "a" shifts down.
        QTest::newRow("letter case is ignored")
            << Slots({"a", "Jabber.Example:5223"}) << "jabber.example:5223"
            << Slots({"jabber.example:5223", "a"});
        QTest::newRow("slot 5 again")
            << Slots({"a", "b", "c", "d", "e"}) << "e" << Slots({"e", "a", "b", "c", "d"});
        QTest::newRow("259 characters are kept")
            << Slots({"a"}) << QString(259, u'h') << Slots({std::string(259, 'h').c_str(), "a"});
        QTest::newRow("260 characters are not")
            << Slots({"a"}) << QString(260, u'h') << Slots({"a"});
    }

    void historyAdd() {
        QFETCH(ServerSlots, before);
        QFETCH(QString, added);
        QFETCH(ServerSlots, after);
        TempConfigHome home;
        SettingsStore::WriteServerHistory(before);
        // Constructed after the write, since the next check expects it to hold the stored slots.
        ServerHistory history;
        QCOMPARE(history.Slots(), before);
        history.Add(added.toStdString());
        QCOMPARE(history.Slots(), after);
    }

    void historyResetKeepsOnlyTheDefault() {
        TempConfigHome home;
        SettingsStore::WriteServerHistory(Slots({"a", "b", "c"}));
        ServerHistory history;
        history.Reset("default.example");
        QCOMPARE(history.Slots(), Slots({"default.example"}));
        // Reset also reaches storage: server2 and server3 are gone, not just blank in memory.
        QCOMPARE(Registry().ValueNames("Jabber servers"), std::vector<std::string>{"server1"});
        QCOMPARE(SettingsStore::ReadServerHistory(), Slots({"default.example"}));
    }

    // Forgetting one server takes its slot out (the rest move up, the history is written);
    // what the history names no more, by host and in any letter case, is what was forgotten.
    void historyForget_data() {
        QTest::addColumn<ServerSlots>("before");
        QTest::addColumn<QString>("forgotten");
        QTest::addColumn<ServerSlots>("after");
        QTest::addColumn<QStringList>("gone");
        QTest::newRow("the middle one") << Slots({"a", "b.example:5223", "c"}) << "B.example:5223"
                                        << Slots({"a", "c"}) << QStringList{"b.example"};
        QTest::newRow("the last of five") << Slots({"a", "b", "c", "d", "e"}) << "e"
                                          << Slots({"a", "b", "c", "d"}) << QStringList{"e"};
        // Only the entry with the port goes. "A" names the same host in another case, so no host
        // counts as forgotten.
        QTest::newRow("the host stays under another port")
            << Slots({"a:5223", "A"}) << "a:5223" << Slots({"A"}) << QStringList{};
        QTest::newRow("not in the history") << Slots({"a"}) << "b" << Slots({"a"}) << QStringList{};
    }
    void historyForget() {
        QFETCH(ServerSlots, before);
        QFETCH(QString, forgotten);
        QFETCH(ServerSlots, after);
        QFETCH(QStringList, gone);
        TempConfigHome home;
        SettingsStore::WriteServerHistory(before);
        ServerHistory history;
        // Forget returns true exactly when it removed something, so a row with equal before and
        // after expects false.
        QCOMPARE(history.Forget(forgotten.toStdString()), before != after);
        QCOMPARE(history.Slots(), after);
        QCOMPARE(SettingsStore::ReadServerHistory(), after);
        QStringList hosts;
        // Compares the earlier slots with the current history, so it has to run after Forget.
        for (const std::string& host : history.Forgotten(before)) {
            hosts << QString::fromStdString(host);
        }
        QCOMPARE(hosts, gone);
    }

    void serverText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        // Without a colon the port is 5222; with one, text that is not wholly a number up to 65535
        // gives 0, never the default.
        QTest::newRow("no port") << "jabber.example"
                                 << "jabber.example" << 5222;
        QTest::newRow("port") << "localhost:5300"
                              << "localhost" << 5300;
        QTest::newRow("leading zeros") << "h:005300"
                                       << "h" << 5300;
        QTest::newRow("not a number") << "h:abc"
                                      << "h" << 0;
        QTest::newRow("trailing letters") << "h:52x"
                                          << "h" << 0;
        QTest::newRow("empty port") << "h:"
                                    << "h" << 0;
        QTest::newRow("highest port") << "h:65535"
                                      << "h" << 65535;
        QTest::newRow("beyond the range") << "h:65536"
                                          << "h" << 0;
        QTest::newRow("huge") << "h:99999999999999999999"
                              << "h" << 0;
        // The port text is "1:2", which is no number, hence 0.
        QTest::newRow("first colon splits") << "h:1:2"
                                            << "h" << 0;
        QTest::newRow("no server") << ":5300"
                                   << "" << 5300;
    }

    void serverText() {
        QFETCH(QString, text);
        QFETCH(QString, server);
        QFETCH(int, port);
        const ServerAddress a = SplitServerText(text.toStdString());
        QCOMPARE(QString::fromStdString(a.server), server);
        QCOMPARE(a.port, port);
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"
