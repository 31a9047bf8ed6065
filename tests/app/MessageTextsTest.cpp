/*
 * Checks the exact wording of the texts shown for account creation, login, logout and certificate
 * fingerprints. The text functions are called directly with result numbers cast to the session's
 * enums, so no session or server is involved. Where many results share a slot, a _data function
 * fills a table and the slot runs once for each row.
 */
#include <QTest>

#include "app/MessageTexts.h"

namespace {

// The results by their numbers, which the failure texts show.
using Connected = XmppSession::ConnectResult;
using Registered = XmppSession::RegisterResult;

}  // namespace

class MessageTextsTest : public QObject {
    Q_OBJECT

  private slots:
    void accountCreation_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        const QString resources = QStringLiteral(
            "Cannot register account: application out of resources.  Please restart Pawpalio, "
            "or contact customer support.");
        QTest::newRow("0") << 0 << "Account created successfully.";
        QTest::newRow("2") << 2 << "Cannot connect to server 'jabber.example:5300'";
        QTest::newRow("6")
            << 6 << "Cannot register account while logged on.  Please log out and try again.";
        QTest::newRow("8") << 8 << "Server error: The user name is taken";
        // Unlike result 8, which puts the server's own words on the same line, this one puts them
        // on a second line.
        QTest::newRow("11: no registration")
            << 11 << "This server does not allow creating accounts here.\nThe user name is taken";
        // These results share one text, so a result that gets wording of its own has to leave this
        // list and get a row above.
        for (const int other : {1, 3, 4, 7, 9, 10, 12}) {
            QTest::newRow(qPrintable(QString::number(other))) << other << resources;
        }
    }

    void accountCreation() {
        QFETCH(int, result);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(AccountCreationText(
                     Registered(result), "jabber.example:5300", "The user name is taken")),
                 text);
    }

    void serverErrorWithoutText() {
        QCOMPARE(AccountCreationText(Registered::ServerError, "s", ""),
                 std::string("Server error: "));
    }

    void relogin_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("text");
        QTest::newRow("default port")
            << true << 5222
            << "You are already logged in to server 'jabber.example'.  Logout and connect to "
               "another server?";
        QTest::newRow("other port")
            << true << 5300
            << "You are already logged in to server 'jabber.example:5300'.  Logout and connect "
               "to another server?";
        // With known false neither name nor port may show, although relogin still passes
        // "jabber.example" and 0.
        QTest::newRow("unknown") << false << 0
                                 << "You are already logged in.  Logout and connect to another "
                                    "server?";
    }

    void relogin() {
        QFETCH(bool, known);
        QFETCH(int, port);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(ReloginQuestion(known, "jabber.example", port)), text);
    }

    void loginFailures() {
        QCOMPARE(LoginFailureText(Connected(3), "s"),
                 std::string("Unable to log in - Incorrect login or password"));
        QCOMPARE(LoginFailureText(Connected(2), "s"), std::string("Unable to log in - error 2"));
        QCOMPARE(LoginFailureText(Connected(4), "s"), std::string("Unable to log in - error 4"));
        // Only the quoted server name is checked here, so the wording around it can change freely.
        QVERIFY(LoginFailureText(Connected(6), "jabber.example").find("'jabber.example'") !=
                std::string::npos);
        // The session's reason names the methods the server asks for.
        QCOMPARE(
            LoginFailureText(Connected(7), "s", "The server 's' offers ... (it asks for SCRAM)."),
            std::string("The server 's' offers ... (it asks for SCRAM)."));
        // Without a reason from the session, a general sentence naming the server takes its place.
        QCOMPARE(LoginFailureText(Connected(7), "s"),
                 std::string("The server 's' offers no login method Pawpalio supports."));
        QCOMPARE(LogoutFailureText(1), std::string("Unable to log out - error 1"));
    }

    void fingerprintInPairs() {
        const std::string hex(64, 'a');
        const std::string shown = ShowFingerprint("sha256:" + hex);
        // A line shows 16 of the 32 bytes: 16 pairs and 15 colons make 47 characters. The loop
        // writes pairs at 0, 3, up to 45 and leaves the colons at 2, 5, up to 44.
        std::string line(47, ':');
        for (std::size_t i = 0; i < line.size(); i += 3) {
            line[i] = line[i + 1] = 'A';
        }
        // The "sha256:" prefix is gone, and the digits are in upper case.
        QCOMPARE(shown, line + "\r\n" + line);
    }
};

QTEST_GUILESS_MAIN(MessageTextsTest)
#include "MessageTextsTest.moc"
