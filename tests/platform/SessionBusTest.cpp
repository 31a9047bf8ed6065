/*
 * Tests how SessionBus judges the D-Bus session address found in the environment. Each row sets up
 * the two variables and, if asked, a socket in a temporary runtime folder. It then asks Known(),
 * calls NeverAutolaunch(), and asks again. The environment belongs to the whole process, so the
 * old values are saved first and put back before anything is compared.
 */
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/SessionBus.h"

namespace {

const QString kNowhere = SessionBus::kNowhere;

// A listening socket where the user's session keeps its bus.
int BindSocket(const QString& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Cuts a path too long for the fixed-size field and still ends it with a null.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    // The caller owns the descriptor and closes it; the socket's file stays until its folder is
    // removed.
    return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

}  // namespace

class SessionBusTest : public QObject {
    Q_OBJECT

  private slots:
    void busIsKnownWithoutStartingOne_data() {
        QTest::addColumn<QString>("address");  // "<unset>" for none
        QTest::addColumn<bool>("userSocket");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("after");  // the address once autolaunching is ruled out
        QTest::newRow("none") << "<unset>" << false << false << kNowhere;
        QTest::newRow("empty") << "" << false << false << kNowhere;
        // With a socket in the runtime folder the variable may stay unset and the bus still counts
        // as known.
        QTest::newRow("the user's socket") << "<unset>" << true << true << "<unset>";
        QTest::newRow("an address")
            << "unix:path=/run/bus" << false << true << "unix:path=/run/bus";
        QTest::newRow("autolaunch") << "autolaunch:" << false << false << kNowhere;
        // The autolaunch address is removed altogether, not replaced by kNowhere, which would hide
        // the user's socket.
        QTest::newRow("autolaunch, with the user's socket")
            << "autolaunch:scope=*user" << true << true << "<unset>";
        // The address is a list split at ";". Only the autolaunch entry goes, and the others keep
        // their order and text.
        QTest::newRow("autolaunch first")
            << "autolaunch:;unix:path=/run/bus" << false << true << "unix:path=/run/bus";
        QTest::newRow("autolaunch last")
            << "unix:path=/a;tcp:host=127.0.0.1,port=9;autolaunch:" << false << true
            << "unix:path=/a;tcp:host=127.0.0.1,port=9";
        // A second call changes nothing: kNowhere stays as it is and still counts as unknown.
        QTest::newRow("nowhere") << kNowhere << false << false << kNowhere;
    }
    void busIsKnownWithoutStartingOne() {
        QFETCH(QString, address);
        QFETCH(bool, userSocket);
        QFETCH(bool, known);
        QFETCH(QString, after);
        QTemporaryDir runtime;
        const int fd = userSocket ? BindSocket(runtime.filePath("bus")) : -1;
        // Stops a row whose socket could not be bound, before the environment is touched.
        QCOMPARE(fd >= 0, userSocket);
        const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Points away from the real session, so a bus on the machine running the test cannot
        // affect the result.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        if (address == "<unset>") {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else {
            qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        }
        const bool knownBefore = SessionBus::Known();
        SessionBus::NeverAutolaunch();
        // Keeps an unset variable apart from an empty one, which would both read as an empty
        // string.
        const QString now = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                                ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")
                                : QStringLiteral("<unset>");
        const bool knownAfter = SessionBus::Known();
        // A failing QCOMPARE returns at once, so the restoring and closing come before all three.
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        if (fd >= 0) {
            close(fd);
        }
        QCOMPARE(knownBefore, known);
        QCOMPARE(now, after);
        // Ruling out autolaunch must not change the answer.
        QCOMPARE(knownAfter, known);
    }
};

QTEST_GUILESS_MAIN(SessionBusTest)
#include "SessionBusTest.moc"
