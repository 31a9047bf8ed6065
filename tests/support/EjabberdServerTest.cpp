// The ejabberd fixture itself: what the tests of the program rely on when they run
// against it.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "platform/NestedWait.h"
#include "tests/support/EjabberdServer.h"
#include "tests/support/SlixmppBuddy.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"

namespace {

// "127.0.0.1:5222" for every TCP socket the process listens on.
QStringList ListeningSockets(qint64 pid) {
    // The process's descriptors and the kernel's TCP tables share only the socket inode number.
    // The inodes are gathered first, then matched against the tables' rows.
    QStringList inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // A descriptor of a socket is a link whose target is no real path, so QDir::System is needed;
    // QDir::Files alone would leave such links out.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains("socket:[")) {
            // For "socket:[48213]" the first section gives "48213]" and the second cuts it to
            // "48213".
            inodes << target.section('[', 1).section(']', 0, 0);
        }
    }
    QStringList sockets;
    // An IPv6 listener shows up only in the second table. A table that cannot be opened is
    // skipped.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& row : file.readAll().split('\n')) {
            const QList<QByteArray> fields = row.simplified().split(' ');
            // Field 3 is the state, where 0A means listening, and field 9 is the inode. The header
            // row fails the state test, and the empty piece after the last newline fails the size
            // test, which has to come first because the other two index into the fields.
            if (fields.size() < 10 || fields[3] != "0A" ||
                !inodes.contains(QString::fromLatin1(fields[9]))) {
                continue;
            }
            // "0100007F:1466": IPv4 in the host's (little-endian) order, port in hex.
            const QList<QByteArray> local = fields[1].split(':');
            QString address = QString::fromLatin1(local[0]);
            if (address.size() == 8) {
                // 0100007F reads as 0x0100007F: the lowest byte 7F gives 127, the next two give 0
                // and the highest gives 1, so 127.0.0.1. Port 1466 is 5222. An IPv6 address has 32
                // digits, misses this branch and stays in hex.
                const quint32 ip = address.toUInt(nullptr, 16);
                address = QStringLiteral("%1.%2.%3.%4")
                              .arg(ip & 0xff)
                              .arg((ip >> 8) & 0xff)
                              .arg((ip >> 16) & 0xff)
                              .arg(ip >> 24);
            }
            sockets << address + ":" + QString::number(local[1].toInt(nullptr, 16));
        }
    }
    return sockets;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, on one server and one settings folder.
// Accounts and pinned certificates therefore carry over from one test to the next.
class EjabberdServerTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    // Declared after home, so the server is made once the temporary settings exist and is
    // destroyed before they go.
    EjabberdServer ejabberd;

  private slots:
    void initTestCase() {
        QVERIFY2(ejabberd.start(), qPrintable(ejabberd.error()));
        QVERIFY(ejabberd.addUser("alice", "secret"));
        QVERIFY(ejabberd.addUser("bob", "secret"));
        // The limit is static: set once here, it holds for the sessions of the later tests too.
        CJabberSession::SetWaitLimit(10000);
    }

    // Nothing but its own port on 127.0.0.1: no distribution, no port mapper.
    void listensOnLoopbackOnly() {
        // The whole list is compared, so one more listener, IPv6 included, fails the test just as
        // a missing one does.
        QCOMPARE(ListeningSockets(ejabberd.processId()),
                 QStringList{QStringLiteral("127.0.0.1:%1").arg(ejabberd.port())});
    }

    // This has to run before any test that pins the certificate: the first login has the right
    // password and must still fail on the certificate alone. Once pinned, a wrong password gets as
    // far as AuthFailed, which shows that the two checks are separate.
    void loginNeedsTheCertificateAndTheAccount() {
        CJabberSession session;
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "alice", "secret"),
                 CJabberSession::ConnectResult::UntrustedCertificate);
        QCOMPARE(session.CertificateFingerprint(), ejabberd.fingerprint());
        ejabberd.pinCertificate();
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "alice", "wrong"),
                 CJabberSession::ConnectResult::AuthFailed);
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "alice", "secret"),
                 CJabberSession::ConnectResult::Ok);
        session.Disconnect();
    }

    // ejabberd's own limit would refuse the second registration from one address.
    void registersAccountsInARow() {
        // Pinned again although an earlier test did so, which lets this test also be run by
        // itself.
        ejabberd.pinCertificate();
        CJabberSession session;
        std::string errorText;
        for (const char* user : {"rex", "max", "spot"}) {
            QCOMPARE(
                session.RegisterAccount(ejabberd.host(), ejabberd.port(), user, "bone", errorText),
                XmppSession::RegisterResult::Ok);
        }
        // The name "rex" is taken by now, so a second registration is refused even with another
        // password. The login below shows that the session can still be used after that refusal.
        QCOMPARE(
            session.RegisterAccount(ejabberd.host(), ejabberd.port(), "rex", "other", errorText),
            XmppSession::RegisterResult::ServerError);
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "spot", "bone"),
                 XmppSession::ConnectResult::Ok);
        session.Disconnect();
    }

    void buddyReachesTheSession() {
        ejabberd.pinCertificate();
        CJabberSession session;
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        session.SendPresence(PresenceAvailable, "");
        SlixmppBuddy bob(ejabberd, "bob", "secret");
        QVERIFY(bob.login());
        bob.sendMessage(ejabberd.jid("alice") + "/pawpalio", std::string("sit"));
        SessionEvent event;
        // The wait goes on while PopEvent returns nonzero. The first event popped ends it, so the
        // message must be the first thing the session queues.
        QCOMPARE(WaitWhile([&] { return session.PopEvent(event) != 0; }, 5000), WaitEnd::Done);
        QCOMPARE(event.body, std::string("sit"));
        session.Disconnect();
    }

    // What the session sent, stanza by stanza, though pieces of data may hold several.
    void listsReceivedStanzas() {
        ejabberd.pinCertificate();
        CJabberSession session;
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "alice", "secret"),
                 XmppSession::ConnectResult::Ok);
        QCOMPARE(session.SetRosterItem("max@localhost", "Max", "Dogs", true), 0);
        static const QRegularExpression about("max@localhost|roster_2");
        QStringList seen;
        // The stanzas reach the server's record some time after the call returns, so the list is
        // read afresh until three match. The exact count is compared afterwards, because the wait
        // also ends with more than three.
        QVERIFY(QTest::qWaitFor(
            [&] {
                seen = ejabberd.receivedStanzas().filter(about);
                return seen.size() >= 3;
            },
            5000));
        QCOMPARE(seen.size(), 3);
        // One roster call leads to three stanzas in a fixed order: the roster request, then
        // subscribe, then subscribed. The filter keeps the login's own stanzas out, and a stanza
        // that matches both alternatives counts once.
        QVERIFY2(seen[0].startsWith("<iq ") && seen[0].contains("id='roster_2'"),
                 qPrintable(seen.join(' ')));
        QVERIFY2(seen[1].contains("type='subscribe'"), qPrintable(seen[1]));
        QVERIFY2(seen[2].contains("type='subscribed'"), qPrintable(seen[2]));
        session.Disconnect();
    }

    // Bob was added in initTestCase, before the kill, so this login succeeds only if the account
    // outlived the process. The server is left running for whatever test is added after this one.
    void restartKeepsTheAccounts() {
        ejabberd.pinCertificate();
        ejabberd.kill();
        QVERIFY(!ejabberd.isRunning());
        QVERIFY2(ejabberd.restart(), qPrintable(ejabberd.error()));
        CJabberSession session;
        QCOMPARE(session.Connect(ejabberd.host(), ejabberd.port(), "bob", "secret"),
                 XmppSession::ConnectResult::Ok);
        session.Disconnect();
    }
};

// The guiless main makes a QCoreApplication: the waits get their event loop and no display is
// needed.
QTEST_GUILESS_MAIN(EjabberdServerTest)

#include "EjabberdServerTest.moc"
