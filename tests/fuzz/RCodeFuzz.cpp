// Feeds arbitrary bytes to the R-CODE interpreter as a stick's program and runs it for a
// few slices, then as console lines: loading ends in a program or one ERROR line, running
// never passes its slice nor goes back in time, every line it prints is short, and the
// console answers a line with nothing or an ERROR line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rcode/RCodeInterpreter.h"

namespace {

struct Host : IRCodeHost {
    int Play(const RCodePlay& play) override {
        if (play.text.empty() || play.arguments.size() > 3) {
            std::abort();
        }
        return static_cast<int>(play.mwcid & 0xff);
    }
    void StopActions(bool) override {}
    void Print(const std::string& line) override {
        // A console line is short whatever the program prints (a format of one line, five
        // values of a bounded width).
        if (line.size() > 1024) {
            std::abort();
        }
    }
    void Tell(const std::string&) override {}
    void ShutDown(bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Host host;
    RCodeInterpreter interpreter(host);
    const std::string error = interpreter.Load(text);
    if (!error.empty() && (interpreter.HasProgram() || !error.starts_with("ERROR: "))) {
        std::abort();
    }
    interpreter.Run(0);
    std::int64_t now = 0;
    for (int slice = 0; slice < 8 && interpreter.IsRunning(); ++slice) {
        interpreter.Set("__cmrcode_emoticonToPlay", slice);
        interpreter.Set("Head_ON", slice & 1);
        if (interpreter.IsWaitingForSync()) {
            interpreter.Sync();
        }
        const std::int64_t next = interpreter.Step(now, 1000);
        if (next != RCodeInterpreter::STOPPED && next < now) {
            std::abort();
        }
        if (next != RCodeInterpreter::STOPPED && next != RCodeInterpreter::UNTIL_CONSOLE) {
            now = next;
        }
    }
    // The same bytes typed at the console, a line at a time.
    std::size_t start = 0;
    for (int lines = 0; start < text.size() && lines < 64; ++lines) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string problem = interpreter.ExecuteLine(text.substr(start, end - start), now);
        if (!problem.empty() && !problem.starts_with("ERROR: ")) {
            std::abort();
        }
        start = end + 1;
    }
    return 0;
}
