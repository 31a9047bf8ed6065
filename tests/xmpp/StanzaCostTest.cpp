// What one stanza may cost: its elements and its bytes of text and attribute values, at
// every depth, against the bounds (small ones here, so that the stanzas stay small).
#include <QTest>

#include "xmpp/StanzaCost.h"

class StanzaCostTest : public QObject {
    Q_OBJECT

  private slots:
    void boundsCountEverything_data() {
        QTest::addColumn<int>("children");    // each with a grandchild
        QTest::addColumn<int>("bodyBytes");   // the text of the first grandchild
        QTest::addColumn<int>("valueBytes");  // an attribute of the last child
        QTest::addColumn<QString>("said");
        // 1 + 2 * children elements, bounded at 9; bytes bounded at 100.
        QTest::newRow("within both") << 4 << 90 << 10 << "";
        QTest::newRow("one element more") << 5 << 0 << 0 << "more than 9 elements";
        QTest::newRow("text deep down") << 1 << 101 << 0 << "more than 0 MiB";
        QTest::newRow("an attribute's value") << 2 << 90 << 11 << "more than 0 MiB";
    }
    void boundsCountEverything() {
        QFETCH(int, children);
        QFETCH(int, bodyBytes);
        QFETCH(int, valueBytes);
        QFETCH(QString, said);
        LmMessage* message = lm_message_new(nullptr, LM_MESSAGE_TYPE_MESSAGE);
        // Below the stanza's own element, whose attributes the library fills.
        LmMessageNode* root =
            lm_message_node_add_child(lm_message_get_node(message), "top", nullptr);
        for (int i = 0; i < children; ++i) {
            LmMessageNode* child = lm_message_node_add_child(root, "x", nullptr);
            const std::string text(i == 0 ? bodyBytes : 0, 't');
            lm_message_node_add_child(child, "y", text.empty() ? nullptr : text.c_str());
            if (i == children - 1 && valueBytes > 0) {
                lm_message_node_set_attribute(child, "v", std::string(valueBytes, 'v').c_str());
            }
        }
        const std::string reason = StanzaCost::TooCostly(root, 9, 100);
        lm_message_unref(message);
        if (said.isEmpty()) {
            QCOMPARE(reason, std::string());
        } else {
            QVERIFY2(QString::fromStdString(reason).contains(said), reason.c_str());
        }
    }
};

QTEST_GUILESS_MAIN(StanzaCostTest)
#include "StanzaCostTest.moc"
