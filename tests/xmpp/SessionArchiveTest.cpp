// The session and the user's message archive, stanza by stanza: the query as it goes out,
// the records that come for it gathered into its page (and none that the account did not
// send, or beyond what was asked), the end that hands the page on, and the archive's ids
// of live lines trusted only from the user's own archive.
#include <QTest>

#include <utility>

#include "tests/support/StanzaXml.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/JabberSession.h"
#include "xmpp/SessionHandlers.h"
#include "xmpp/SessionState.h"

namespace {

// A record of the archive for the query, as servers send them.
std::string Record(const std::string& query, const std::string& id, const std::string& body,
                   const std::string& from = "",
                   const std::string& message =
                       "from='bob@localhost/home' to='alice@localhost' "
                       "id='m1' type='chat'") {
    return "<message to='alice@localhost/pawpalio'" + (from.empty() ? "" : " from='" + from + "'") +
           "><result xmlns='urn:xmpp:mam:2' queryid='" + query + "' id='" + id +
           "'><forwarded xmlns='urn:xmpp:forward:0'><delay xmlns='urn:xmpp:delay' "
           "stamp='2024-05-01T18:30:00.250Z'/><message xmlns='jabber:client' " +
           message + ">" + (body.empty() ? "" : "<body>" + body + "</body>") +
           "</message></forwarded></result></message>";
}

std::string End(const std::string& query, const std::string& first, bool complete) {
    return "<iq type='result' id='" + query + "'><fin xmlns='urn:xmpp:mam:2'" +
           (complete ? " complete='true'" : "") +
           "><set xmlns='http://jabber.org/protocol/rsm'><first index='0'>" + first +
           "</first><last>Z</last></set></fin></iq>";
}

}  // namespace

class SessionArchiveTest : public QObject {
    Q_OBJECT

    TempConfigHome home;
    std::unique_ptr<CJabberSession> session;
    std::vector<std::string> sent;

    void Receive(const std::string& xml) { QVERIFY(HandleStanzas(*session, xml)); }

  private slots:
    void init() {
        session = std::make_unique<CJabberSession>();
        session->SetOutlet([this](LmMessage* stanza) {
            sent.push_back(StanzaText(stanza));
            lm_message_unref(stanza);
        });
        State().ownBareJid = "alice@localhost";
        State().server = "localhost";
        sent.clear();
    }
    void cleanup() { session.reset(); }

    // A form with the conversation and its bounds (whole seconds, widened), and a page of
    // a result set before an id, or the last page.
    void queryAsksForAPageBackwards() {
        ArchiveQuery query;
        query.with = "bob@localhost";
        query.startMs = 1714588200500;  // 2024-05-01T18:30:00.5Z
        query.endMs = 1714591800250;
        query.before = "A7";
        query.max = 50;
        const std::string id = session->QueryArchive(query);
        QVERIFY(!id.empty());
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0],
                 "<iq id='" + id + "' type='set'><query xmlns='urn:xmpp:mam:2' queryid='" + id +
                     "'><x xmlns='jabber:x:data' type='submit'><field type='hidden' "
                     "var='FORM_TYPE'><value>urn:xmpp:mam:2</value></field><field "
                     "var='with'><value>bob@localhost</value></field><field "
                     "var='start'><value>2024-05-01T18:30:00Z</value></field><field "
                     "var='end'><value>2024-05-01T19:30:01Z</value></field></x><set "
                     "xmlns='http://jabber.org/protocol/rsm'><max>50</max><before>A7</before></set>"
                     "</query></iq>");
        sent.clear();
        QVERIFY(!session->QueryArchive({"", 0, 0, "", 10}).empty());
        QVERIFY(sent.at(0).find("<max>10</max><before/>") != std::string::npos);
        QVERIFY(sent.at(0).find("var='start'") == std::string::npos);
        QVERIFY(session->QueryArchive({"", 0, 0, "", 0}).empty());  // no page of nothing
    }

    // The records of the query, from the account (with or without its address), make its
    // page in order; a record from anyone else, for another query or beyond the page's size
    // is not taken; the end hands the page on with its first id and whether it was the first.
    void recordsMakeTheirQuerysPage() {
        const std::string id = session->QueryArchive({"", 0, 0, "", 3});
        Receive(Record(id, "A1", "hello"));
        Receive(Record(id, "A2", "forged", "bob@localhost"));
        Receive(Record("another", "A3", "not ours"));
        Receive(Record(id, "A4", "", "alice@localhost"));  // a chat state: no body
        Receive(Record(id, "A5", "mine", "alice@localhost",
                       "from='alice@localhost/phone' to='bob@localhost' id='p1' type='chat'"));
        Receive(Record(id, "A6", "one too many"));
        ArchiveAnswer answer;
        QCOMPARE(session->PopArchiveAnswer(answer), 1);  // not before its end
        Receive(End(id, "A1", true));
        QCOMPARE(session->PopArchiveAnswer(answer), 0);
        QCOMPARE(answer.queryId, id);
        QVERIFY(!answer.refused);
        QCOMPARE(answer.page.first, std::string("A1"));
        QVERIFY(answer.page.complete);
        QCOMPARE(answer.page.records.size(), std::size_t(3));
        const ArchiveRecord& first = answer.page.records[0];
        QCOMPARE(first.archiveId, std::string("A1"));
        QCOMPARE(first.from, std::string("bob@localhost/home"));
        QCOMPARE(first.to, std::string("alice@localhost"));
        QCOMPARE(first.stanzaId, std::string("m1"));
        QCOMPARE(first.body, std::string("hello"));
        QCOMPARE(first.sentMs, std::int64_t(1714588200250));
        QCOMPARE(answer.page.records[1].body, std::string());
        QCOMPARE(answer.page.records[2].from, std::string("alice@localhost/phone"));
        // Nothing lines up as a line of the conversation meanwhile.
        SessionEvent line;
        QCOMPARE(session->PopEvent(line), 1);
        // Records after the end belong to no query.
        Receive(Record(id, "A7", "late"));
        Receive(End(id, "A7", false));
        QCOMPARE(session->PopArchiveAnswer(answer), 1);
    }

    // An archive that refuses the query ends it with nothing; an end from someone else is
    // no end.
    void refusedQueriesEndEmpty() {
        const std::string id = session->QueryArchive({"", 0, 0, "", 10});
        Receive(Record(id, "A1", "hello"));
        Receive("<iq type='error' from='mallory@localhost' id='" + id + "'/>");
        ArchiveAnswer answer;
        QCOMPARE(session->PopArchiveAnswer(answer), 1);
        Receive("<iq type='error' id='" + id +
                "'><error type='cancel'><feature-not-implemented "
                "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
        QCOMPARE(session->PopArchiveAnswer(answer), 0);
        QVERIFY(answer.refused);
        QVERIFY(answer.page.records.empty());
    }

    // A live line carries the id the user's own archive gave it, and no other.
    void liveLinesCarryTheOwnArchivesId_data() {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("archiveId");
        QTest::newRow("own") << "<stanza-id xmlns='urn:xmpp:sid:0' by='alice@localhost' id='A9'/>"
                             << "A9";
        QTest::newRow("a room's, then own")
            << "<stanza-id xmlns='urn:xmpp:sid:0' by='room@muc.localhost' id='R1'/>"
               "<stanza-id xmlns='urn:xmpp:sid:0' by='Alice@LOCALHOST' id='A9'/>"
            << "A9";
        QTest::newRow("someone else's") << "<stanza-id xmlns='urn:xmpp:sid:0' "
                                           "by='bob@localhost' id='B1'/>"
                                        << "";
        QTest::newRow("another namespace")
            << "<stanza-id xmlns='urn:xmpp:sid:1' by='alice@localhost' id='A9'/>"
            << "";
    }
    void liveLinesCarryTheOwnArchivesId() {
        QFETCH(QString, ids);
        QFETCH(QString, archiveId);
        Receive(
            "<message from='bob@localhost/home' to='alice@localhost/pawpalio' type='chat' "
            "id='m1'><body>hi</body>" +
            ids.toStdString() + "</message>");
        SessionEvent line;
        QCOMPARE(session->PopEvent(line), 0);
        QCOMPARE(QString::fromStdString(line.archiveId), archiveId);
        QCOMPARE(line.id, std::string("m1"));
    }
};

QTEST_GUILESS_MAIN(SessionArchiveTest)
#include "SessionArchiveTest.moc"
