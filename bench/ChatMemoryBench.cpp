// What a chat window holds after a long session: LINES lines shown in one open window, each
// kept in the history first as the dispatcher keeps them (a tick's thousand in one go),
// beside the floor: the same history written, and the window given only the lines it keeps
// in view. Prints the process's resident memory in MiB once the lines are shown, then the
// lines the window's transcript holds.
//
//   bench_chat_memory window|floor|unbounded [LINES]     (LINES: 100000)
//
// "unbounded" is a window without a history, which keeps every line it was given.

#include <QApplication>
#include <QDateTime>
#include <QTextDocument>
#include <QTextEdit>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ConversationHistory.h"
#include "bench/ResidentMemory.h"
#include "chat/EnactPolicy.h"
#include "chat/ui/ChatTranscript.h"
#include "chat/ui/ChatWindowDlg.h"
#include "chat/ui/ChatWindowOwner.h"
#include "tests/support/TempConfigHome.h"

namespace {

const std::string kBuddy = "bob@localhost";
constexpr int kTick = 1000;

class Owner : public IChatWindowOwner {
  public:
    explicit Owner(IChatHistory* history) : history_(history) {}
    int RemoveChatWindow(const std::string&) override { return 0; }
    EnactPolicy& EnactChoices() override { return policy_; }
    IChatHistory* History() override { return history_; }

  private:
    IChatHistory* history_;
    EnactPolicy policy_;
};

std::vector<ChatLine> Tick(int first, int count, std::int64_t startMs) {
    std::vector<ChatLine> lines;
    for (int i = first; i < first + count; ++i) {
        ChatLine line;
        line.bareJid = kBuddy;
        line.from = kBuddy + "/home";
        line.text = "line " + std::to_string(i) + " of a long talk, with a few words :-) in it";
        line.sentMs = startMs + i;
        line.shownAt = static_cast<std::time_t>(line.sentMs / 1000);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    if ((mode != "window" && mode != "floor" && mode != "unbounded") || count <= 0) {
        std::fprintf(stderr, "usage: bench_chat_memory window|floor|unbounded [LINES]\n");
        return 2;
    }
    QApplication app(argc, argv);
    TempConfigHome home;
    ConversationHistory history({});
    if (mode != "unbounded" && !history.Open("me@localhost")) {
        std::fprintf(stderr, "no history\n");
        return 1;
    }
    Owner owner(mode == "unbounded" ? nullptr : &history);
    CChatWindowDlg window(&owner);
    window.peerJid = kBuddy;
    window.Create(kBuddy);
    QCoreApplication::processEvents();

    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - count;
    // The floor is given the lines the bounded window keeps: those of its last stretch.
    const int shownFrom = mode == "floor" ? count - ChatTranscript::kMostLines : 0;
    for (int first = 0; first < count; first += kTick) {
        std::vector<ChatLine> lines = Tick(first, std::min(kTick, count - first), start);
        if (mode != "unbounded") {
            history.Record(lines, start + first);
        }
        for (const ChatLine& line : lines) {
            if (line.sentMs - start >= shownFrom) {
                window.ShowLine(line);
            }
        }
        QCoreApplication::processEvents();
    }
    window.transcript->viewport()->repaint();
    QCoreApplication::processEvents();
    // What the allocator keeps for later counts as given back.
    malloc_trim(0);
    std::printf("%.1f\n%d\n", ResidentKiB() / 1024.0,
                window.transcript->document()->blockCount() - 1);
    return 0;
}
