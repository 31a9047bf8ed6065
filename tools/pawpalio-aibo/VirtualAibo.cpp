/*
 * Simulates the command console of the robot. Execute takes one received line, follows the
 * connection's Console state (login, editing or plain commands) and returns the bytes for the PC,
 * while Tell reports to whoever watches the simulator. Programs run in the interpreter, which
 * holds this object as its host; text and shutdown requests gather in output_ and shutDown_ until
 * a Take method fetches and resets them. The caller also has to call Step for a running program to
 * go on. Login and editing belong to a Console, but the program and its load error are shared.
 */
#include "tools/pawpalio-aibo/VirtualAibo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "aibo/AiboLink.h"
#include "emoticons/EmoticonPackage.h"
#include "rcode/RCodeWords.h"
#include "tools/pawpalio-aibo/VirtualStick.h"

namespace {

const std::string EMOTICON_TO_PLAY = "__cmrcode_emoticonToPlay";
const std::string CONNECTION_WATCHDOG = "__cmrcode_connectionWatchdog";

std::string Shown(const std::string& text) {
    return RenderReceivedBytes(text.data(), text.size());
}

// Pads to two digits and never cuts: 7 gives "07" and 123 gives "123". The buffer holds the
// longest int.
std::string TwoDigits(int value) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", value);
    return number;
}

// "dictionary 8 * 32768 = 262144 (used 0.4%)", a line of the banner's memory table.
std::string MemoryLine(const char* name, int size, std::size_t count, std::size_t used) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %d * %zu = %zu (used %.1f%%)", name, size, count,
                  size * count, 100.0 * static_cast<double>(used) / static_cast<double>(count));
    return line;
}

// How long an action plays when the stick does not say: walks and turns by their length.
int NominalMs(const RCodePlay& play) {
    // A switch only changes a setting, so it takes no time.
    if (play.action != nullptr && play.action->IsSwitch()) {
        return 0;
    }
    // A missing argument counts as 0. The value is widened to 64 bits before abs, so the smallest
    // int does not overflow, and the cap of 100000 keeps the products below within an int: at most
    // 1000000 ms are added.
    auto argument = [&](std::size_t i) -> std::int64_t {
        return i < play.arguments.size()
                   ? std::min<std::int64_t>(std::abs(static_cast<std::int64_t>(play.arguments[i])),
                                            100000)
                   : 0;
    };
    switch (play.argumentType) {
        case RCodeArguments::HeadingDistance:
            // 5 ms for each mm: a distance of 1000 adds 5000 ms. The heading, argument 0, adds
            // nothing.
            return VirtualAibo::NOMINAL_ITEM_MS + static_cast<int>(argument(1) * 5);  // 200 mm/s
        case RCodeArguments::Heading:
            // 10 ms for each unit of the heading, so 90 adds 900 ms; the sign does not matter.
            return VirtualAibo::NOMINAL_ITEM_MS + static_cast<int>(argument(0) * 10);
        case RCodeArguments::HeadAngles:
            return VirtualAibo::NOMINAL_ITEM_MS / 2;
        default:
            return VirtualAibo::NOMINAL_ITEM_MS;
    }
}

}  // namespace

VirtualAibo::VirtualAibo(Printer print, const VirtualStick* stick, Clock clock, bool echoLines)
    : print_(std::move(print)),
      stick_(stick),
      clock_(std::move(clock)),
      echoLines_(echoLines),
      interpreter_(*this, stick != nullptr ? stick->model() : RCodeModel::Ers7) {
    // Three cases: a program on the stick is loaded and may leave an error; a stick without one
    // sets an error that makes RUN refuse; with no stick at all the error stays empty and RUN only
    // pretends to run something.
    if (stick_ != nullptr && stick_->hasProgram()) {
        loadError_ = interpreter_.Load(stick_->program());
        output_.clear();  // the refusal is told at start, not sent to the first connection
    } else if (stick_ != nullptr) {
        loadError_ = "ERROR: there is no program to run";
    }
}

std::int64_t VirtualAibo::Now() const {
    // A clock passed in replaces the real one. Otherwise steady time is used, which does not jump
    // when the system's clock is set.
    if (clock_) {
        return clock_();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Goes both ways: rendered for the local display, and unchanged with a line end into output_ for
// the PC. Tell does the first half only.
void VirtualAibo::Print(const std::string& line) {
    if (print_) {
        print_(Shown(line));
    }
    output_ += line + "\r\n";
}

void VirtualAibo::Tell(const std::string& line) {
    if (print_) {
        print_(Shown(line));
    }
}

void VirtualAibo::ShutDown(bool restart) {
    running_ = false;
    // Only a note; the connection is closed when Execute fetches it with TakeShutDown after the
    // line.
    shutDown_ = true;
    Tell(restart ? "INIT:9: the robot shuts down and starts again (connection closed)"
                 : "HALT: the program stops and the robot shuts down (connection closed)");
}

std::string VirtualAibo::TakeOutput() {
    // Reading empties the buffer, so no text is sent twice.
    return std::exchange(output_, {});
}

bool VirtualAibo::TakeShutDown() {
    return std::exchange(shutDown_, false);
}

// Clears both signs of a running program: the flag used when none is loaded, and the interpreter's
// own state.
void VirtualAibo::StopProgram() {
    running_ = false;
    interpreter_.Stop();
}

// Starts with an empty line and ends with <READY>; the callers append ACK. The names and
// statements in use come from the loaded program, while the other tables are shown as unused.
std::string VirtualAibo::Banner() const {
    const std::string rule(44, '=');
    const RCodeProgram& program = interpreter_.program();
    const std::vector<std::string> lines = {
        rule,
        std::string("R-CODE virtual AIBO (pawpalio-aibo sim), ") +
            RCodeModelName(stick_ != nullptr ? stick_->model() : RCodeModel::Ers7),
        rule,
        MemoryLine("string_buf", 1, 256 * 1024, 0),
        MemoryLine("dictionary", 8, RCodeProgram::MAX_NAMES, program.names()),
        MemoryLine("stack", 4, RCodeInterpreter::MAX_STACK, 0),
        MemoryLine("statement", 24, RCodeProgram::MAX_STATEMENTS, program.statements().size()),
        MemoryLine("on_call", 12, RCodeInterpreter::MAX_ONCALLS, 0),
        rule,
        "free mem. 4194304",
        rule,
        "<READY>",
    };
    std::string banner = "\r\n";
    for (const std::string& line : lines) {
        banner += line + "\r\n";
    }
    return banner;
}

std::string VirtualAibo::Connected(Console& console, int aiboId) {
    // Drops whatever an earlier connection left, such as a half-typed login or an open EDIT.
    console = {};
    // Has to be asked before StopProgram, which would make the answer false.
    if (IsProgramRunning()) {
        Tell("a Wi-Fi connection stops the running program");
    }
    StopProgram();
    interpreter_.Connected(aiboId);
    if (stick_ != nullptr && stick_->needsLogin()) {
        if (!stick_->ownerFile().empty()) {
            Tell(stick_->ownerFile() +
                 " is on the stick: the robot asks for its owner's ID and password, which "
                 "Pawpalio cannot give (a stick for PC control has no owner file and an empty "
                 "NOAUTH.CFG)");
        } else {
            Tell(
                "the stick has no OPEN-R/APP/PC/AMS/NOAUTH.CFG: the robot asks for an ID and a "
                "password, which Pawpalio cannot give (a stick for PC control has an empty "
                "NOAUTH.CFG)");
        }
        // The banner and ACK are held back until Login has accepted the owner.
        console.login = Console::Login::Id;
        return "\r\nThis AIBO takes commands from its owner only.\r\nID: ";
    }
    return Banner() + ACK;
}

void VirtualAibo::Disconnected() {
    Tell("the PC has gone");
}

// Takes two lines in turn, the ID and then the password, and keeps the first in the console
// meanwhile. It is reached only after Connected has asked for a login, which happens only with a
// stick, so stick_ is not null here. The ID is echoed, the password is not.
VirtualAibo::Answer VirtualAibo::Login(Console& console, const std::string& line) {
    if (console.login == Console::Login::Id) {
        console.id = line;
        console.login = Console::Login::Password;
        return {line + "\r\nPassword: "};
    }
    if (stick_->IsOwner(console.id, line)) {
        console.login = Console::Login::None;
        Tell("the owner " + console.id + " has logged in");
        return {"\r\n" + Banner() + ACK};
    }
    Tell("login refused");
    // The true closes the connection: there is no second try on it.
    return {"\r\nERROR: wrong ID or password\r\n", true};
}

// Collects lines until one is exactly END, and only then replaces the program. Each line is
// echoed, but ACK comes with END alone.
VirtualAibo::Answer VirtualAibo::Edit(Console& console, const std::string& line) {
    Answer answer{line + "\r\n"};
    if (line != "END") {
        // The lines are kept as they come, up to what the robot's memory holds.
        if (console.edited.size() + line.size() + 1 > RCodeProgram::MAX_SIZE) {
            console.editTooLong = true;
        } else {
            console.edited += line + "\n";
        }
        return answer;
    }
    console.editing = false;
    answer.bytes += ACK;
    StopProgram();
    if (console.editTooLong) {
        loadError_ = "ERROR: the program has more than " + std::to_string(RCodeProgram::MAX_SIZE) +
                     " bytes; the robot holds " + std::to_string(RCodeProgram::MAX_SIZE);
        // Loading nothing removes the old program, so that it is not run in place of the refused
        // one. loadError_ makes a later RUN answer with the reason.
        interpreter_.Load({});
        Print(loadError_);
    } else {
        loadError_ = interpreter_.Load(console.edited);
    }
    if (loadError_.empty()) {
        Tell("END: a program of " + std::to_string(interpreter_.program().statements().size()) +
             " statements is loaded; RUN runs it");
    }
    console.edited.clear();
    // Fetched after ACK was added, so the PC reads the echo, then ACK, then a load error if there
    // was one.
    answer.bytes += TakeOutput();
    return answer;
}

// The interpreter stores the value first, and a refusal ends here with an error for the PC.
// Success sends nothing back. Two names get a message on the local display; others are stored
// without one.
void VirtualAibo::Set(const std::string& name, int value, Answer& answer) {
    if (const std::string problem = interpreter_.Set(name, value); !problem.empty()) {
        answer.bytes += "ERROR: " + problem + "\r\n";
        return;
    }
    if (name == EMOTICON_TO_PLAY) {
        const std::string number = TwoDigits(value);
        // The value is set in either case; the message only tells whether a program is there to
        // act on it.
        Tell(IsProgramRunning() ? "enact emoticon " + number
                                : "emoticon " + number + " waits: no program is running");
    } else if (name == CONNECTION_WATCHDOG) {
        Tell(value != 0 ? "watchdog on: the PC keeps a connection"
                        : "watchdog off: the PC leaves, back to a resting posture");
    }
}

std::optional<int> VirtualAibo::Variable(const std::string& name) const {
    const auto value = interpreter_.Get(name);
    return value ? std::optional<int>(*value) : std::nullopt;
}

// With a loaded program the interpreter knows; without one, running_ remembers that RUN was given.
bool VirtualAibo::IsProgramRunning() const {
    return interpreter_.HasProgram() ? interpreter_.IsRunning() : running_;
}

std::int64_t VirtualAibo::Step() {
    // The state before the step is kept so that the end is told once, at the step in which it
    // happens, and not at each step after it.
    const bool wasRunning = interpreter_.IsRunning();
    const std::int64_t next = interpreter_.Step(Now());
    if (wasRunning && !interpreter_.IsRunning()) {
        running_ = false;
        Tell("the program has ended");
    }
    return next;
}

// One trailing CR is removed, then the order decides: login first, editing second, commands last.
// So nothing is executed before the owner is known, and a HALT typed during EDIT is a line of the
// new program. An empty line is only echoed.
VirtualAibo::Answer VirtualAibo::Execute(Console& console, const std::string& received) {
    std::string line = received;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // While a password is awaited the line itself is kept off the local display.
    if (echoLines_ && print_) {
        print_(console.login == Console::Login::Password ? "> (a password, not shown)"
                                                         : "> " + Shown(line));
    }
    if (console.login != Console::Login::None) {
        return Login(console, line);
    }
    if (console.editing) {
        return Edit(console, line);
    }
    Answer answer{line + "\r\n"};
    // The words serve SET, GET and the test for an empty line. The commands without arguments are
    // compared with the whole line, so "RUN" with a space after it goes to the interpreter
    // instead.
    const std::vector<std::string> words = SplitRCodeLine(line).words;
    const std::string command = words.empty() ? std::string() : words.front();

    if (line == "!" || line == "!!" || line == "!!!") {
        // The three forms do the same here and differ only in the message.
        StopProgram();
        Tell(line == "!"    ? "emergency stop: the program halts, the robot freezes"
             : line == "!!" ? "normal stop: the program ends, the robot sits down"
                            : "emergency stop and re-initialise");
        answer.bytes += ACK;
    } else if (line == "EXIT") {
        StopProgram();
        Tell("the program ends");
        answer.bytes += ACK;
    } else if (line == "END") {
        answer.bytes += ACK;  // no EDIT to end
    } else if (line == "EDIT") {
        // The program stops as soon as EDIT arrives, not at END. No ACK is sent yet; Edit adds it.
        StopProgram();
        console.editing = true;
        console.editTooLong = false;
        console.edited.clear();
        Tell("EDIT: the lines up to END are the new program");
    } else if (line == "RUN") {
        // Checked first: after a refused load there may be no program, and the next branch would
        // then claim that one runs.
        if (!loadError_.empty()) {
            running_ = false;
            answer.bytes += loadError_ + "\r\n";
            Tell("nothing runs: " + loadError_);
        } else if (!interpreter_.HasProgram()) {
            // Nothing is loaded and nothing was refused, so the flag alone stands for the program.
            running_ = true;
            Tell("the program runs from its top");
        } else if (const std::string problem = interpreter_.Run(Now()); !problem.empty()) {
            answer.bytes += "ERROR: " + problem + "\r\n";
            Tell("nothing runs: " + problem);
        } else {
            running_ = true;
            Tell(stick_ != nullptr && stick_->hasProgram() ? "r-code.r runs from its top"
                                                           : "the program runs from its top");
        }
    } else if (line == "HALT") {
        StopProgram();
        Tell("HALT: the program stops and the robot shuts down (connection closed)");
        answer.close = true;
    } else if (line == "@DISS") {
        answer.close = true;
    } else if (line == "SYNC") {
        // Passed on only when the program waits for it; an early SYNC is reported and not
        // remembered.
        if (interpreter_.IsWaitingForSync()) {
            interpreter_.Sync();
        } else {
            Tell("SYNC: no program waits for it");
        }
    } else if (command == "SET" && words.size() == 3) {
        std::optional<int> value;
        // Tried in the order number, constant, variable. A word that looks like a number but
        // cannot be parsed leaves the value empty and is not looked up as a variable.
        if (IsRCodeNumberWord(words[2])) {
            const auto number = ParseRCodeNumber(words[2]);
            value = number ? std::optional<int>(*number) : std::nullopt;
        } else if (const auto constant = RCodeConstant(words[2])) {
            value = *constant;
        } else {
            value = Variable(words[2]);
        }
        if (value && IsRCodeName(words[1])) {
            Set(words[1], *value, answer);
        } else {
            answer.bytes += "ERROR: " + words[2] + " is neither a number nor a variable\r\n";
        }
    } else if (command == "GET" && words.size() == 2) {
        const std::optional<int> value = Variable(words[1]);
        answer.bytes +=
            value ? std::to_string(*value) + "\r\n" : "ERROR: " + words[1] + " is not defined\r\n";
    } else if (!words.empty()) {
        // Any other line is run at once as a statement.
        const std::string problem = interpreter_.ExecuteLine(line, Now());
        // What the line printed comes before its error in the answer.
        answer.bytes += TakeOutput();
        if (!problem.empty()) {
            answer.bytes += problem + "\r\n";
            Tell(problem);
        }
        // True if the line shut the robot down; fetching it also resets the flag for the next
        // connection.
        answer.close = TakeShutDown();
    }
    return answer;
}

// Lists the records and returns how long the item plays: its longest sound. Waves of 1200 and 800
// ms give 1200. Without an AUDIO record that has data the nominal time is used; `timed` keeps that
// case apart from a sound of length 0.
int VirtualAibo::TellRecords(const std::vector<PlayedRecord>& records) {
    int durationMs = 0;
    bool timed = false;
    for (const PlayedRecord& record : records) {
        Tell("  " + record.type + " " + record.agent + " (" + AgentCodeText(record.agentCode) +
             "), repeat " + std::to_string(record.repeat) + ": " + record.dataName + " " +
             record.where);
        if (record.entry != nullptr && record.type == "AUDIO") {
            const auto* data = record.archive->bytes.data() + record.entry->offset;
            durationMs =
                std::max(durationMs, VirtualStick::WaveDurationMs(data, record.entry->size));
            timed = true;
        }
    }
    // Called once for the whole item, after its records have been listed.
    if (itemListener_) {
        itemListener_(records);
    }
    return timed ? durationMs : NOMINAL_ITEM_MS;
}

int VirtualAibo::Play(const RCodePlay& play) {
    std::vector<PlayedRecord> records;
    // The range is checked before the cast, which would otherwise turn a negative or too large
    // number into some other item's. Item fills `records` when the stick has it.
    const bool onStick = stick_ != nullptr && play.mwcid >= 0 && play.mwcid <= 0xFFFFFFFF &&
                         stick_->Item(static_cast<std::uint32_t>(play.mwcid), records);
    const std::string count = onStick ? ", " + std::to_string(records.size()) + " records:" : "";
    int durationMs = NominalMs(play);
    if (play.kind == RCodePlayKind::Mwcid) {
        std::string title = play.text;
        if (play.mwcid >= FIRST_MCID) {
            // The emoticon's number is the distance from FIRST_MCID: FIRST_MCID + 7 is shown as
            // 07.
            title += " (emoticon " + TwoDigits(static_cast<int>(play.mwcid - FIRST_MCID)) + ")";
        }
        if (!onStick) {
            const std::string file = stick_ != nullptr && !stick_->mwcName().empty()
                                         ? stick_->mwcName()
                                         : std::string("the stick's MWC file");
            Tell(title + ": " + file + " has no such item");
            // An item that is not there takes no time, so nothing waits for it. Actions below play
            // even when the stick lacks them.
            return 0;
        }
        Tell(title + count);
    } else {
        std::string detail;
        if (play.kind == RCodePlayKind::UserAction) {
            detail = "a user action";
        } else if (play.action != nullptr && play.action->IsSwitch()) {
            detail = play.action->motion == RCodeMotion::CliffDetectionOn ? "cliff detection on"
                                                                          : "cliff detection off";
        } else if (play.kind == RCodePlayKind::TypedAction) {
            detail = "argument type " + std::to_string(static_cast<int>(play.argumentType));
        } else {
            detail = "MWCID " + std::to_string(play.mwcid);
        }
        const std::string arguments = DescribeRCodeArguments(play.argumentType, play.arguments);
        if (!arguments.empty()) {
            detail += (detail.empty() ? "" : ": ") + arguments;
        }
        if (play.argumentType == RCodeArguments::Target) {
            detail += "; no camera here, nothing is found";
        }
        Tell(play.text + (detail.empty() ? "" : " (" + detail + ")") + count);
    }
    // Comes after the headline so that the indented records stand beneath it. Their sounds set the
    // duration if the item is on the stick; otherwise the estimate from the arguments does.
    return onStick ? TellRecords(records) : durationMs;
}

// Only tells what the robot would do; no state of this object changes.
void VirtualAibo::StopActions(bool atOnce) {
    Tell(atOnce ? "QUIT: the robot stops at once, its posture undefined"
                : "STOP: the playing action finishes, the queued ones are dropped");
}
