/*
 * Answers console lines as the robot would and runs the stick's program through an interpreter
 * that calls back into this object to play items and print. Execute builds the answer to one line,
 * while Step advances the program and TakeOutput hands over errors it printed in between, so the
 * owner must keep calling both. What the robot would do goes to the printer, apart from the bytes
 * meant for the connection. On a stick that needs a login, no line gets as far as the commands.
 */
#include "tools/pawpalio-aibo/VirtualAibo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "aibo/AiboLink.h"
#include "emoticons/EmoticonPackage.h"
#include "rcode/RCodeProgram.h"
#include "tools/pawpalio-aibo/VirtualStick.h"

namespace {

const std::string EMOTICON_TO_PLAY = "__cmrcode_emoticonToPlay";
const std::string CONNECTION_WATCHDOG = "__cmrcode_connectionWatchdog";

std::string Shown(const std::string& text) {
    return RenderReceivedBytes(text.data(), text.size());
}

// Pads but does not cut: 7 gives "07" and 123 stays "123".
std::string TwoDigits(int value) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", value);
    return number;
}

}  // namespace

CVirtualAibo::CVirtualAibo(Printer print, const CVirtualStick* stick, Clock clock, bool echoLines)
    : print_(std::move(print)),
      stick_(stick),
      clock_(std::move(clock)),
      echoLines_(echoLines),
      interpreter_(*this) {
    // Loading waits for the constructor's body because the interpreter may call Print, which
    // writes to output_, a member built after interpreter_. Without a stick loadError_ stays
    // empty, so RUN is accepted although nothing is interpreted.
    if (stick_ != nullptr && stick_->hasProgram()) {
        loadError_ = interpreter_.Load(stick_->program());
        output_.clear();  // the refusal is told at start, not sent to the first connection
    } else if (stick_ != nullptr) {
        loadError_ = "ERROR: there is no program to run";
    }
}

std::int64_t CVirtualAibo::Now() const {
    if (clock_) {
        return clock_();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The printer gets the line made readable, the connection gets it raw. Only lines that begin with
// "ERROR:" go to the connection, and they are kept even when there is no printer.
void CVirtualAibo::Print(const std::string& line) {
    if (print_) {
        print_(Shown(line));
    }
    if (line.rfind("ERROR:", 0) == 0) {
        output_ += line + "\r\n";
    }
}

std::string CVirtualAibo::TakeOutput() {
    // Emptied as it is read, so that each error is sent once.
    return std::exchange(output_, {});
}

void CVirtualAibo::StopProgram() {
    running_ = false;
    interpreter_.Stop();
}

std::string CVirtualAibo::Connected() {
    loginLines_ = 0;
    // Asked before StopProgram, after which the answer would be no.
    if (IsProgramRunning()) {
        Print("a Wi-Fi connection stops the running program");
    }
    StopProgram();
    const std::string banner =
        "\r\nR-CODE virtual AIBO (pawpalio-aibo sim)\r\nfree memory: 4096 KB, program memory: 512 "
        "KB\r\n";
    if (stick_ != nullptr && stick_->needsLogin()) {
        Print(
            "the stick has no OPEN-R/APP/PC/AMS/NOAUTH.CFG: the robot asks for an ID and a "
            "password, which Pawpalio cannot give (a stick for PC control has an empty "
            "NOAUTH.CFG)");
        return banner + "ID authentication is on\r\nID:";
    }
    return banner + "<READY>\r\n" + ACK;
}

void CVirtualAibo::Disconnected() {
    Print("the PC has gone");
}

// The first line after connecting is taken as the ID and echoed, the second as the password and
// refused without an echo. The count starts again in Connected.
CVirtualAibo::Answer CVirtualAibo::Login(const std::string& line) {
    if (++loginLines_ == 1) {
        return {line + "\r\nPassword:"};
    }
    Print("login refused");
    return {"\r\nERROR: login incorrect\r\n", true};
}

void CVirtualAibo::Set(const std::string& name, int value) {
    interpreter_.Set(name, value);
    if (name == EMOTICON_TO_PLAY) {
        const std::string number = TwoDigits(value);
        Print(IsProgramRunning() ? "enact emoticon " + number
                                 : "emoticon " + number + " waits: no program is running");
    } else if (name == CONNECTION_WATCHDOG) {
        Print(value != 0 ? "watchdog on: the PC keeps a connection"
                         : "watchdog off: the PC leaves, back to a resting posture");
    }
}

std::optional<int> CVirtualAibo::Variable(const std::string& name) const {
    const auto value = interpreter_.Get(name);
    return value ? std::optional<int>(*value) : std::nullopt;
}

// The interpreter knows when a loaded program has ended by itself. Without one, running_ only
// remembers that RUN was given and no stop has followed.
bool CVirtualAibo::IsProgramRunning() const {
    return interpreter_.HasProgram() ? interpreter_.IsRunning() : running_;
}

std::int64_t CVirtualAibo::Step() {
    const bool wasRunning = interpreter_.IsRunning();
    const std::int64_t next = interpreter_.Step(Now());
    // Only an end reached within this slice is told. A program stopped by a command was no longer
    // running on entry, and its command has printed its own line.
    if (wasRunning && !interpreter_.IsRunning()) {
        running_ = false;
        Print("r-code.r has ended");
    }
    return next;
}

CVirtualAibo::Answer CVirtualAibo::Execute(const std::string& received) {
    std::string line = received;
    // The caller cuts at the line feed, so a line ended by CR LF arrives as "RUN\r" and would
    // match no command.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (echoLines_ && print_) {
        print_("> " + Shown(line));
    }
    // Comes before the commands: even "!" counts as an ID or a password here.
    if (stick_ != nullptr && stick_->needsLogin()) {
        return Login(line);
    }
    Answer answer{line + "\r\n"};
    const std::vector<std::string> words = SplitRCodeWords(line);
    const std::string& command = words.front();

    if (line == "!" || line == "!!" || line == "!!!") {
        StopProgram();
        Print(line == "!"    ? "emergency stop: the program halts, the robot freezes"
              : line == "!!" ? "normal stop: the program ends, the robot sits down"
                             : "emergency stop and re-initialise");
        answer.bytes += ACK;
    } else if (line == "EXIT") {
        StopProgram();
        Print("the program ends");
        answer.bytes += ACK;
    } else if (line == "END") {
        answer.bytes += ACK;  // closes an EDIT block, which is not simulated
    } else if (line == "RUN") {
        interpreter_.Run(Now());
        running_ = true;
        // The refusal goes straight into the answer. The printed line starts with "nothing runs",
        // not "ERROR:", so Print does not queue it for the connection a second time.
        if (!loadError_.empty()) {
            running_ = false;
            answer.bytes += loadError_ + "\r\n";
            Print("nothing runs: " + loadError_);
        } else {
            Print(interpreter_.HasProgram() ? "r-code.r runs from its top"
                                            : "the program runs from its top");
        }
    } else if (line == "HALT") {
        StopProgram();
        Print("HALT: the program stops and the robot shuts down (connection closed)");
        // The caller closes the connection once the echoed line is sent; no ACK is added.
        answer.close = true;
    } else if (line == "@DISS") {
        answer.close = true;
    } else if (command == "SET" && words.size() == 3) {
        // The third word may be a number or the name of a variable, whose present value is then
        // copied. An unknown name leaves value empty and leads to the error.
        std::optional<int> value;
        if (IsRCodeNumberWord(words[2])) {
            const auto number = ParseRCodeNumber(words[2]);
            value = number ? std::optional<int>(*number) : std::nullopt;
        } else {
            value = Variable(words[2]);
        }
        if (value && IsRCodeName(words[1])) {
            Set(words[1], *value);
        } else {
            answer.bytes += "ERROR: " + words[2] + " is neither a number nor a variable\r\n";
        }
    } else if (command == "GET" && words.size() == 2) {
        const std::optional<int> value = Variable(words[1]);
        // With x at 7, "GET x" is answered by the echo and then "7", each ending in CR LF.
        answer.bytes +=
            value ? std::to_string(*value) + "\r\n" : "ERROR: " + words[1] + " is not defined\r\n";
    } else if (!line.empty()) {
        Print("(not simulated)");
    }
    return answer;
}

// Returns how long the item plays, in milliseconds: 0 if it does not exist, the longest of its
// sounds if it has any on the stick, otherwise NOMINAL_ITEM_MS. Sounds of 700 and 1200 ms give
// 1200; the repeat count is printed but not multiplied in.
int CVirtualAibo::PlayMwcItem(std::int32_t mcid) {
    std::string title = "PLAY:MWCID:" + std::to_string(mcid);
    if (mcid >= FIRST_MCID) {
        title += " (emoticon " + TwoDigits(mcid - FIRST_MCID) + ")";
    }
    std::vector<PlayedRecord> records;
    // Negative numbers are sorted out before the cast, which would turn -1 into 4294967295.
    if (stick_ == nullptr || mcid < 0 || !stick_->Item(static_cast<std::uint32_t>(mcid), records)) {
        const std::string file = stick_ != nullptr && !stick_->mwcName().empty()
                                     ? stick_->mwcName()
                                     : std::string("the stick's MWC file");
        Print(title + ": " + file + " has no such item");
        return 0;
    }
    Print(title + ", " + std::to_string(records.size()) + " records:");
    int durationMs = 0;
    bool timed = false;
    for (const PlayedRecord& record : records) {
        Print("  " + record.type + " " + record.agent + " (" + AgentCodeText(record.agentCode) +
              "), repeat " + std::to_string(record.repeat) + ": " + record.dataName + " " +
              record.where);
        if (record.entry != nullptr && record.type == "AUDIO") {
            const auto* data = record.archive->bytes.data() + record.entry->offset;
            durationMs =
                std::max(durationMs, CVirtualStick::WaveDurationMs(data, record.entry->size));
            // Set even if the wave's length cannot be read, in which case that sound adds 0 and
            // not the nominal time.
            timed = true;
        }
    }
    if (itemListener_) {
        // The vector is local to this call, so a listener that needs the records later must copy
        // them.
        itemListener_(records);
    }
    return timed ? durationMs : NOMINAL_ITEM_MS;
}

int CVirtualAibo::PlayAction(const std::string& name) {
    Print("PLAY:ACTION:" + name + " (a named action of the robot's own software)");
    return NOMINAL_ITEM_MS;
}

void CVirtualAibo::StopAction(const std::string& statement) {
    Print(statement + ": the playing action ends");
}
