// What a burst of chat lines costs: one dispatcher tick that delivers 1,000 queued
// messages from one buddy into his open chat window, up to the painted transcript; and the
// floor, the same lines inserted one by one into a bare QTextEdit, scrolled and painted.
//
//   bench_chat_tick tick|floor [COUNT]     prints the milliseconds

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui/MainWindowDlg.h"
#include "chat/ui/ChatWindowDlg.h"
#include "platform/NestedWait.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"

namespace {

// The roster item, the sender of each message and the window opened before the burst share this
// one address, so the delivered lines belong to a window that is already open and the timed tick
// does not have to build one.
const char* const kBuddy = "bob@localhost";

std::string Body(int i) {
    return "line " + std::to_string(i) + " of the burst, with a few words to wrap";
}

// Hands the message straight to the session's handler, with no connection behind it, then drops
// the reference Chat got when it created the message. The caller must not touch the message
// afterwards.
void Deliver(CJabberSession& session, LmMessage* message) {
    SessionHandlers::Message(nullptr, nullptr, message, &session);
    lm_message_unref(message);
}

LmMessage* RosterWithBuddy() {
    LmMessage* iq =
        lm_message_new_with_sub_type(nullptr, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_RESULT);
    LmMessageNode* query = lm_message_node_add_child(lm_message_get_node(iq), "query", nullptr);
    lm_message_node_set_attribute(query, "xmlns", "jabber:iq:roster");
    LmMessageNode* item = lm_message_node_add_child(query, "item", nullptr);
    lm_message_node_set_attribute(item, "jid", kBuddy);
    lm_message_node_set_attribute(item, "subscription", "both");
    return iq;
}

LmMessage* Chat(const std::string& body) {
    LmMessage* message = lm_message_new_with_sub_type("me@localhost", LM_MESSAGE_TYPE_MESSAGE,
                                                      LM_MESSAGE_SUB_TYPE_CHAT);
    lm_message_node_set_attribute(lm_message_get_node(message), "from",
                                  (std::string(kBuddy) + "/home").c_str());
    lm_message_node_add_child(lm_message_get_node(message), "body", body.c_str());
    return message;
}

// exec() blocks, so the work waits in a zero-delay timer that fires once the dialog's loop runs.
// The reject() at its end lets exec() return, and only then is ms read.
double Tick(int count) {
    double ms = 0;
    CMainWindowDlg window;
    QTimer::singleShot(0, &window, [&] {
        auto& session = Linked(window.dispatcher().Session());
        SessionHandlers::Iq(nullptr, nullptr, RosterWithBuddy(), &session);
        // This tick, the opening of the window and its first events come before the timer starts,
        // so the roster and the building of the window stay out of the result.
        window.dispatcher().Tick();
        window.dispatcher().OpenChatForJid(kBuddy);
        CChatWindowDlg* chat = window.ChatWindows().at(0);
        QCoreApplication::processEvents();
        for (int i = 0; i < count; ++i) {
            Deliver(session, Chat(Body(i)));
        }
        QElapsedTimer timer;
        timer.start();
        window.dispatcher().Tick();
        QCoreApplication::processEvents();
        // repaint() paints at once, where update() would only schedule it, so the painting falls
        // inside the measured time.
        chat->transcript->viewport()->repaint();
        ms = timer.nsecsElapsed() / 1e6;
        window.reject();
    });
    window.exec();
    SetApplicationEnding(false);
    return ms;
}

double Floor(int count) {
    QTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(330, 190);
    edit.show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    QTextCursor cursor(edit.document());
    // All lines go in before the view is scrolled, so the floor pays for one scroll and one forced
    // paint, not one for each line.
    for (int i = 0; i < count; ++i) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromStdString("(12:00:00) " + std::string(kBuddy) +
                                                 "/home: " + Body(i) + "\r\n"));
    }
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    edit.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // The platform plugin is chosen while QApplication is constructed, so this has to come
        // first. A value set by the caller is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TempConfigHome home;
    const std::string mode = argc > 1 ? argv[1] : "tick";
    // Text that is not a number gives 0, and both loops then insert nothing.
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::printf("%.2f\n", mode == "floor" ? Floor(count) : Tick(count));
    return 0;
}
