// What a roster of many buddies costs the main window: the server's roster result going
// through the session's iq handler, the tick that copies the list and fills the tree, the
// layout and painting of the filled tree, a second fetch over the filled tree, and one
// presence change. For comparison, the result handled with a callback that copies the
// whole list after every item.
//
//   bench_roster_tree [sizes...]     (default: 1000 5000 20000)

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/MainWindowDlg.h"
#include "platform/NestedWait.h"
#include "roster/ui/RosterTreeCtrl.h"
#include "tests/support/LinkedSession.h"
#include "tests/support/TempConfigHome.h"
#include "xmpp/SessionHandlers.h"

namespace {

// The number is padded to five digits, so Jid(7) is "buddy00007@localhost". Roster items and the
// presence's sender both take their address from here, which is what makes them match.
std::string Jid(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "buddy%05d@localhost", i);
    return text;
}

// <iq type='result'><query xmlns='jabber:iq:roster'><item .../>...</query></iq>
LmMessage* RosterResult(int n) {
    // The caller owns the returned message and must unref it.
    LmMessage* iq =
        lm_message_new_with_sub_type(nullptr, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_RESULT);
    LmMessageNode* query = lm_message_node_add_child(lm_message_get_node(iq), "query", nullptr);
    lm_message_node_set_attribute(query, "xmlns", "jabber:iq:roster");
    for (int i = 0; i < n; ++i) {
        LmMessageNode* item = lm_message_node_add_child(query, "item", nullptr);
        lm_message_node_set_attribute(item, "jid", Jid(i).c_str());
        // Names count down while addresses count up: with n = 1000, buddy00000 is "Buddy 1000" and
        // buddy00999 is "Buddy 1", so the two orders are opposite.
        lm_message_node_set_attribute(item, "name", ("Buddy " + std::to_string(n - i)).c_str());
        lm_message_node_set_attribute(item, "subscription", "both");
        // The remainder spreads the items over ten groups; the check at the end of Measure counts
        // on that, so n must be at least 10.
        const std::string group = "Group " + std::to_string(i % 10);
        lm_message_node_add_child(item, "group", group.c_str());
    }
    return iq;
}

LmMessage* Presence(const std::string& from) {
    LmMessage* presence = lm_message_new(nullptr, LM_MESSAGE_TYPE_PRESENCE);
    lm_message_node_set_attribute(lm_message_get_node(presence), "from", from.c_str());
    return presence;
}

RosterList g_everyCopy;
// Each call replaces the previous copy, so the full cost of copying the list is paid every time
// the callback runs.
int CopyEveryTime(RosterList* list) {
    g_everyCopy = *list;
    return 0;
}

double Ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

struct Figures {
    // everyCopy stays -1 when the baseline is not run, and the table then shows -1.0.
    double result = 0, tick = 0, paint = 0, refetch = 0, presence = 0, everyCopy = -1;
};

Figures Measure(int n, bool withBaseline) {
    Figures f;
    CMainWindowDlg window;
    // The zero timer fires once exec() below runs the event loop, so the steps are measured with
    // the window open. The captured locals outlive the lambda's run because reject() ends exec()
    // before Measure returns.
    QTimer::singleShot(0, &window, [&] {
        auto& session = Linked(window.dispatcher().Session());
        LmMessage* result = RosterResult(n);
        QElapsedTimer timer;

        timer.start();
        SessionHandlers::Iq(nullptr, nullptr, result, &session);
        f.result = Ms(timer);

        timer.restart();
        window.dispatcher().Tick();
        f.tick = Ms(timer);

        timer.restart();
        window.RosterTree()->repaint();
        QCoreApplication::processEvents();
        f.paint = Ms(timer);

        // The same message is handled again, so it must not be unreffed before the last use. This
        // figure covers handler and tick together, where the first fetch has them apart.
        timer.restart();
        SessionHandlers::Iq(nullptr, nullptr, result, &session);
        window.dispatcher().Tick();
        f.refetch = Ms(timer);

        // Built before the timer restarts, so its cost is not counted. For n = 1000 the sender is
        // buddy00500@localhost/home, a buddy from the middle of the roster.
        LmMessage* presence = Presence(Jid(n / 2) + "/home");
        timer.restart();
        SessionHandlers::Presence(nullptr, nullptr, presence, &session);
        window.dispatcher().Tick();
        f.presence = Ms(timer);
        lm_message_unref(presence);

        if (withBaseline) {
            // No tick follows here, so this figure compares with the result column alone. The
            // window's own callback is put back afterwards.
            session.SetRosterCallback(&CopyEveryTime);
            timer.restart();
            SessionHandlers::Iq(nullptr, nullptr, result, &session);
            f.everyCopy = Ms(timer);
            session.SetRosterCallback(
                [&window](RosterList* list) { return window.dispatcher().OnRosterChanged(list); });
        }
        lm_message_unref(result);
        // A mismatch is only reported on stderr; the figures are still returned and printed.
        if (window.RosterTree()->topLevelItemCount() != 10 ||
            window.dispatcher().RosterCopy().count() != size_t(n)) {
            std::fprintf(stderr, "the tree was not filled\n");
        }
        window.reject();
    });
    window.exec();
    SetApplicationEnding(false);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must come before QApplication is constructed, which picks the platform plugin. A value
        // already set is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TempConfigHome home;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {1000, 5000, 20000};
    }
    std::printf("%8s %12s %12s %12s %12s %12s %16s\n", "items", "result ms", "tick ms", "paint ms",
                "refetch ms", "presence ms", "copy-each ms");
    for (const int n : sizes) {
        // Copying the whole list per item grows with the square of n, so 5000 still runs the
        // baseline and 20000 does not.
        const Figures f = Measure(n, n <= 5000);
        std::printf("%8d %12.1f %12.1f %12.1f %12.1f %12.2f %16.1f\n", n, f.result, f.tick, f.paint,
                    f.refetch, f.presence, f.everyCopy);
    }
    return 0;
}
