/*
 * Checks, by tables of examples, how addresses of the form user@domain/resource are split,
 * normalised, compared and vetted. Qt Test pairs a slot with the one of the same name plus _data,
 * runs it once for each row and hands the row over through QFETCH, which finds a column by the
 * variable's name and type. Many columns are QByteArray because some rows hold bytes that are not
 * valid UTF-8, which a QString could not carry unchanged. The functions that vet return an empty
 * string for acceptance and otherwise a message.
 */
#include <QTest>

#include "roster/Jid.h"

class JidTest : public QObject {
    Q_OBJECT

  private slots:
    // "rex@kennel" and "rex@kennel/" both give an empty resource, so the result does not tell
    // whether a slash was there.
    void splitsAtTheFirstSlash_data() {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("bare");
        QTest::addColumn<QString>("resource");
        QTest::newRow("bare") << "rex@kennel"
                              << "rex@kennel"
                              << "";
        QTest::newRow("resource") << "rex@kennel/home"
                                  << "rex@kennel"
                                  << "home";
        QTest::newRow("slash in resource") << "rex@kennel/a/b"
                                           << "rex@kennel"
                                           << "a/b";
        // Markup characters come through the split unescaped.
        QTest::newRow("resource like markup") << "b0@localhost/<b>R</b>"
                                              << "b0@localhost"
                                              << "<b>R</b>";
        // The split goes by the slash alone and needs no "@": "kennel/x/y" gives "kennel" and
        // "x/y".
        QTest::newRow("domain alone, with resource") << "kennel/x/y"
                                                     << "kennel"
                                                     << "x/y";
        QTest::newRow("empty resource") << "rex@kennel/"
                                        << "rex@kennel"
                                        << "";
    }
    void splitsAtTheFirstSlash() {
        QFETCH(QString, jid);
        QFETCH(QString, bare);
        QFETCH(QString, resource);
        const auto [b, r] = SplitJid(jid.toStdString());
        QCOMPARE(QString::fromStdString(b), bare);
        QCOMPARE(QString::fromStdString(r), resource);
    }

    void normalisesUserPartAndDomain_data() {
        QTest::addColumn<QByteArray>("jid");
        QTest::addColumn<QByteArray>("normal");
        QTest::newRow("as typed at login, resource kept")
            << QByteArray("Rex@Kennel.Test/PawPalio") << QByteArray("rex@kennel.test/PawPalio");
        QTest::newRow("domain alone") << QByteArray("KENNEL.test") << QByteArray("kennel.test");
        QTest::newRow("final dot")
            << QByteArray("rex@kennel.test.") << QByteArray("rex@kennel.test");
        QTest::newRow("final dot before the resource")
            << QByteArray("rex@kennel.test./Home") << QByteArray("rex@kennel.test/Home");
        // The bytes c3 9c are a capital U with umlaut. In the resource they stay, while in a user
        // part or domain they become c3 bc.
        QTest::newRow("resource beyond ASCII, kept")
            << QByteArray("REX@k.test/B\xc3\x9cro") << QByteArray("rex@k.test/B\xc3\x9cro");
        QTest::newRow("resource holds @ and /")
            << QByteArray("Rex@K.test/Ph@ne/Two") << QByteArray("rex@k.test/Ph@ne/Two");
        QTest::newRow("user part beyond ASCII")
            << QByteArray("J\xc3\x9cRGEN@k.test") << QByteArray("j\xc3\xbcrgen@k.test");
        // These are the full-width forms of "R" and "e". They must first be mapped to the plain
        // letters, since lowering alone would leave them full-width.
        QTest::newRow("wide letters")
            << QByteArray("\xef\xbc\xb2\xef\xbd\x85x@k.test") << QByteArray("rex@k.test");
        // An "e" followed by the combining accent U+0301 (cc 81) becomes the single character
        // U+00E9 (c3 a9), so both ways of typing it match.
        QTest::newRow("composed") << QByteArray("e\xcc\x81@k.test")
                                  << QByteArray("\xc3\xa9@k.test");
        // The literals are split because a hex escape takes in every hex digit that follows:
        // "\x9cC" would be read as one escape.
        QTest::newRow("international domain") << QByteArray(
                                                     "rex@B\xc3\x9c"
                                                     "CHER.example")
                                              << QByteArray(
                                                     "rex@b\xc3\xbc"
                                                     "cher.example");
        // The Unicode spelling is the normal form, so the "xn--" spelling is decoded to it and the
        // two compare equal.
        QTest::newRow("same domain in ACE form") << QByteArray("rex@XN--bcher-kva.example")
                                                 << QByteArray(
                                                        "rex@b\xc3\xbc"
                                                        "cher.example");
        QTest::newRow("address literal")
            << QByteArray("Rex@127.0.0.1") << QByteArray("rex@127.0.0.1");
        // The byte ff never occurs in UTF-8. Normalising still gives a result: "Re" and "K" are
        // lowered and ff is passed on.
        QTest::newRow("not UTF-8: ASCII lowered, bytes kept")
            << QByteArray("Re\xff@K.test") << QByteArray("re\xff@k.test");
        // The underscore rules this out as a host name, yet letters beyond ASCII are still lowered
        // here, unlike in the row that is not UTF-8.
        QTest::newRow("no valid domain name")
            << QByteArray("rex@Bad_\xc3\x9c.test") << QByteArray("rex@bad_\xc3\xbc.test");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }
    void normalisesUserPartAndDomain() {
        QFETCH(QByteArray, jid);
        QFETCH(QByteArray, normal);
        QCOMPARE(QByteArray::fromStdString(NormalizeJid(jid.toStdString())), normal);
        // The raw spelling must equal its normal form, so the comparison has to normalise what it
        // is given. The empty row also shows that two empty addresses count as the same.
        QVERIFY(SameJid(jid.toStdString(), normal.toStdString()));
    }

    // Lowering the whole address before comparing would pass the first check and break the second.
    void resourceCaseCounts() {
        QVERIFY(SameJid("Rex@Kennel.test/home", "rex@kennel.TEST/home"));
        QVERIFY(!SameJid("rex@kennel.test/Home", "rex@kennel.test/home"));
        QVERIFY(!SameJid("rex@kennel.test", "max@kennel.test"));
    }

    // The second column holds a fragment of the expected message. An empty user part is accepted
    // here, so a caller that needs a name must ask for it separately, as the "no user" row for
    // buddy addresses expects.
    void refusesWhatAUserPartCannotHold_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("problem");  // empty: accepted
        QTest::newRow("plain") << QByteArray("dave") << "";
        QTest::newRow("empty") << QByteArray("") << "";
        QTest::newRow("dots, digits, dashes") << QByteArray("d.ave-2_x") << "";
        QTest::newRow("letters beyond ASCII") << QByteArray("j\xc3\xbcrgen") << "";
        QTest::newRow("at") << QByteArray("dave@localhost") << "\"@\"";
        QTest::newRow("slash") << QByteArray("da/ve") << "character \"/\"";
        QTest::newRow("colon") << QByteArray("da:ve") << "character \":\"";
        QTest::newRow("quote") << QByteArray("da've") << "character \"'\"";
        QTest::newRow("angle") << QByteArray("<dave>") << "character \"<\"";
        QTest::newRow("space") << QByteArray("da ve") << "spaces";
        QTest::newRow("tab") << QByteArray("da\tve") << "spaces";
        QTest::newRow("no-break space") << QByteArray("da\xc2\xa0ve") << "spaces";
        QTest::newRow("control") << QByteArray("da\x01ve") << "control characters";
        // The bytes e2 80 ae are U+202E, which reverses the direction of the text after it. It is
        // reported with the control characters though it is not an ASCII one.
        QTest::newRow("direction override")
            << QByteArray("da\xe2\x80\xaeve") << "control characters";
        QTest::newRow("not UTF-8") << QByteArray("da\xffve") << "UTF-8";
        // The limit is inclusive: 1023 bytes pass and 1024 do not.
        QTest::newRow("1023 bytes") << QByteArray(1023, 'a') << "";
        QTest::newRow("1024 bytes") << QByteArray(1024, 'a') << "1023 bytes";
    }
    void refusesWhatAUserPartCannotHold() {
        QFETCH(QByteArray, user);
        QFETCH(QString, problem);
        const QString found = QString::fromStdString(LocalPartProblem(user.toStdString()));
        // Acceptance needs an exact comparison: contains() with an empty string is true for any
        // text, so a wrong refusal would go unnoticed.
        if (problem.isEmpty()) {
            QCOMPARE(found, QString());
        } else {
            QVERIFY2(found.contains(problem), qPrintable(found));
        }
    }

    void refusesWhatNoBuddyAddressCanBe_data() {
        QTest::addColumn<QByteArray>("jid");
        QTest::addColumn<QString>("problem");  // empty: accepted
        QTest::newRow("plain") << QByteArray("bob@example.org") << "";
        // The foreign address is written with "%" so that one "@" is left to part user from
        // server. The row with two "@" expects a message that names "%".
        QTest::newRow("gateway, % for @") << QByteArray("bob%hotmail.com@msn.example.org") << "";
        QTest::newRow("one label") << QByteArray("bob@localhost") << "";
        // One dot at the end is allowed, while a leading dot or two in a row leave an empty part
        // and are refused.
        QTest::newRow("final dot") << QByteArray("bob@example.org.") << "";
        QTest::newRow("international") << QByteArray("j\xc3\xbcrgen@b\xc3\xbc\x63her.de") << "";
        // Colons pass inside brackets, but "example.org:5222" is refused for its colon.
        QTest::newRow("address in brackets") << QByteArray("bob@[::1]") << "";
        QTest::newRow("no server") << QByteArray("bob") << "user name, \"@\" and the server's name";
        QTest::newRow("resource") << QByteArray("bob@example.org/home") << "without a resource";
        QTest::newRow("no user") << QByteArray("@example.org") << "user name before";
        QTest::newRow("nothing after @") << QByteArray("bob@") << "server's name after";
        QTest::newRow("two @") << QByteArray("bob@hotmail.com@msn.example.org") << "\"%\"";
        QTest::newRow("space in the user") << QByteArray("bob smith@example.org") << "spaces";
        QTest::newRow("space in the server") << QByteArray("bob@example .org") << "spaces";
        QTest::newRow("colon in the server")
            << QByteArray("bob@example.org:5222") << "character \":\"";
        QTest::newRow("empty part") << QByteArray("bob@example..org") << "empty part";
        QTest::newRow("leading dot") << QByteArray("bob@.org") << "empty part";
        QTest::newRow("control") << QByteArray("bob@exa\x01mple.org") << "control characters";
        // The server part has the byte limit too, apart from the user part: here "bob" is short
        // and the server has 1024 bytes.
        QTest::newRow("long server") << QByteArray("bob@" + QByteArray(1024, 'a')) << "1023 bytes";
    }
    void refusesWhatNoBuddyAddressCanBe() {
        QFETCH(QByteArray, jid);
        QFETCH(QString, problem);
        const QString found = QString::fromStdString(BuddyJidProblem(jid.toStdString()));
        if (problem.isEmpty()) {
            QCOMPARE(found, QString());
        } else {
            QVERIFY2(found.contains(problem), qPrintable(found));
        }
    }
};

// Provides a main() with a QCoreApplication, so the test runs without a display. The .moc include
// below is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(JidTest)
#include "JidTest.moc"
