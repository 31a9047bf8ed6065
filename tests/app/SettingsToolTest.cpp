// pawpalio-settings, read back through what the program itself reads at start.
#include <QFile>
#include <QProcess>
#include <QTest>

#include "app/RememberedPassword.h"
#include "settings/ServerHistory.h"
#include "settings/SettingsStore.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/CertificatePins.h"
#include "xmpp/JabberSession.h"

namespace {

// The pin is compared through NormalisedFingerprint below, so the test does not depend on how the
// store spells it.
const char* const kFingerprint =
    "SHA256:9400E0AB12CD34EF56AB78CD90EF12AB34CD56EF78AB90CD12EF34AB56CD78EF";

// The tool's exit code, the password written to its standard input.
int RunTool(const QStringList& arguments, const QByteArray& input) {
    QProcess tool;
    tool.start(PAWPALIO_SETTINGS_TOOL, arguments);
    tool.write(input);
    // Closing the channel gives the tool its end of input; in the "no password" row that end is
    // all it gets.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit) {
        // A tool that cannot start, crashes or runs past 30 seconds gives -1, which matches
        // neither 0 nor the refusal codes 64 and 1.
        return -1;
    }
    return tool.exitCode();
}

QStringList Arguments(const QString& aiboPort = "4444") {
    return {"--server",   "localhost:5999", "--user",    "demo",        "--pin",
            kFingerprint, "--aibo-address", "127.0.0.1", "--aibo-port", aiboPort};
}

}  // namespace

class SettingsToolTest : public QObject {
    Q_OBJECT

  private slots:
    void writesWhatTheProgramLogsInAndLinksWith() {
        TempConfigHome home;
        QCOMPARE(RunTool(Arguments(), "s3cret pass\n"), 0);

        const MainWindowSettings s = SettingsStore::LoadSettings();
        QVERIFY(s.ConnectOnStartup && s.RememberPassword);
        QCOMPARE(s.Username, std::string("demo"));
        // The line break that ends the input is not part of the password, while the blank inside
        // it is.
        QCOMPARE(RememberedPassword::Read(CJabberSession()), std::string("s3cret pass"));
        // The server history keeps the port, but the pin is looked up by host name alone.
        QCOMPARE(ServerHistory().Slots()[0], std::string("localhost:5999"));
        QCOMPARE(CertificatePins::Pinned("localhost"), NormalisedFingerprint(kFingerprint));
        const std::optional<StoredAiboLink> link = SettingsStore::LoadAiboLink();
        QVERIFY(link);
        QCOMPARE(link->model, 4);    // ERS-7
        QCOMPARE(link->channel, 1);  // Wi-Fi
        QCOMPARE(link->address, std::string("127.0.0.1"));
        QCOMPARE(SettingsStore::LoadAiboPort(0), 4444);
    }

    void refusesWithoutWritingAnything_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QStringList missing = Arguments();
        // The value goes first, while "--pin" can still be found: index 5, then 4. The other way
        // round, indexOf would give -1 and the removal would hit index 0, "--server".
        missing.removeAt(missing.indexOf("--pin") + 1);
        missing.removeAt(missing.indexOf("--pin"));
        QStringList twice = Arguments();
        // Renames the entry at index 4, so "--user" stands at 2 and 4 and the list keeps its ten
        // entries.
        twice[twice.indexOf("--pin")] = "--user";
        // Refused arguments end with 64, a password that cannot be used with 1.
        QTest::newRow("option missing") << missing << QByteArray("pw\n") << 64;
        QTest::newRow("option twice") << twice << QByteArray("pw\n") << 64;
        QTest::newRow("unknown option") << (Arguments() << "--colour"
                                                        << "red")
                                        << QByteArray("pw\n") << 64;
        QTest::newRow("value missing") << (Arguments() << "--user") << QByteArray("pw\n") << 64;
        // 0 and 65536 lie just outside the port range 1 to 65535; "21OO2" below has two letters O
        // in place of zeros.
        QTest::newRow("robot port 0") << Arguments("0") << QByteArray("pw\n") << 64;
        QTest::newRow("robot port too big") << Arguments("65536") << QByteArray("pw\n") << 64;
        QTest::newRow("robot port not a number") << Arguments("21OO2") << QByteArray("pw\n") << 64;
        QTest::newRow("no password") << Arguments() << QByteArray() << 1;
        QTest::newRow("empty password") << Arguments() << QByteArray("\n") << 1;
        QTest::newRow("password too long") << Arguments() << QByteArray(255, 'p') << 1;
    }
    void refusesWithoutWritingAnything() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        TempConfigHome home;
        QCOMPARE(RunTool(arguments, input), exitCode);
        // The home is new for each row, so a settings file here could come only from this run.
        QVERIFY(!QFile::exists(home.settingsFile()));
    }
};

QTEST_GUILESS_MAIN(SettingsToolTest)
#include "SettingsToolTest.moc"
