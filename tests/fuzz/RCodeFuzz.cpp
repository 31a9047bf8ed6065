// Feeds arbitrary bytes to the R-CODE interpreter as a stick's program and runs it for a
// few slices: loading ends in a program or one ERROR line, running never passes its slice,
// and everything it prints is an ERROR line that names a line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rcode/RCodeInterpreter.h"

namespace {

struct Host : IRCodeHost {
    int PlayMwcItem(std::int32_t mcid) override { return static_cast<int>(mcid & 0xff); }
    int PlayAction(const std::string&) override { return 10; }
    void StopAction(const std::string&) override {}
    void Print(const std::string& line) override {
        if (!line.starts_with("ERROR: ")) {
            std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Host host;
    CRCodeInterpreter interpreter(host);
    const std::string error =
        interpreter.Load(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!error.empty() && (interpreter.HasProgram() || !error.starts_with("ERROR: "))) {
        std::abort();
    }
    interpreter.Run(0);
    std::int64_t now = 0;
    for (int slice = 0; slice < 8 && interpreter.IsRunning(); ++slice) {
        interpreter.Set("__cmrcode_emoticonToPlay", slice);
        const std::int64_t next = interpreter.Step(now, 1000);
        if (next != CRCodeInterpreter::STOPPED && next < now) {
            std::abort();
        }
        now = next == CRCodeInterpreter::STOPPED ? now : next;
    }
    return 0;
}
