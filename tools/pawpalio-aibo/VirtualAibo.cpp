#include "tools/pawpalio-aibo/VirtualAibo.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "aibo/AiboLink.h"

namespace {

const std::string EMOTICON_TO_PLAY = "__cmrcode_emoticonToPlay";
const std::string CONNECTION_WATCHDOG = "__cmrcode_connectionWatchdog";

// A decimal R-CODE number ("07", "-3", "+12").
std::optional<int> ParseNumber(const std::string& word) {
    std::string_view digits = word;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// "SET:var:value" -> {"SET", "var", "value"}.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = line.find(':', start);
        words.push_back(line.substr(start, colon - start));
        if (colon == std::string::npos) {
            return words;
        }
        start = colon + 1;
    }
}

std::string Shown(const std::string& text) {
    return RenderReceivedBytes(text.data(), text.size());
}

}  // namespace

CVirtualAibo::CVirtualAibo(Printer print) : print_(std::move(print)) {}

void CVirtualAibo::Print(const std::string& line) const {
    if (print_) {
        print_(line);
    }
}

std::string CVirtualAibo::Connected() {
    if (running_) {
        Print("a Wi-Fi connection stops the running program");
    }
    running_ = false;
    return std::string("\r\nR-CODE virtual AIBO (pawpalio-aibo sim)\r\n") +
           "free memory: 4096 KB, program memory: 512 KB\r\n<READY>\r\n" + ACK;
}

void CVirtualAibo::Disconnected() {
    Print("the PC has gone");
}

void CVirtualAibo::Set(const std::string& name, int value) {
    variables_[name] = value;
    if (name == EMOTICON_TO_PLAY) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", value);
        Print(running_ ? std::string("enact emoticon ") + number
                       : std::string("emoticon ") + number + " waits: no program is running");
    } else if (name == CONNECTION_WATCHDOG) {
        Print(value != 0 ? "watchdog on: the PC keeps a connection"
                         : "watchdog off: the PC leaves, back to a resting posture");
    }
}

std::optional<int> CVirtualAibo::Variable(const std::string& name) const {
    const auto found = variables_.find(name);
    return found == variables_.end() ? std::nullopt : std::optional<int>(found->second);
}

CVirtualAibo::Answer CVirtualAibo::Execute(const std::string& received) {
    std::string line = received;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    Print("> " + Shown(line));
    Answer answer{line + "\r\n"};
    const std::vector<std::string> words = Words(line);
    const std::string& command = words.front();

    if (line == "!" || line == "!!" || line == "!!!") {
        running_ = false;
        Print(line == "!"    ? "emergency stop: the program halts, the robot freezes"
              : line == "!!" ? "normal stop: the program ends, the robot sits down"
                             : "emergency stop and re-initialise");
        answer.bytes += ACK;
    } else if (line == "EXIT") {
        running_ = false;
        Print("the program ends");
        answer.bytes += ACK;
    } else if (line == "END") {
        answer.bytes += ACK;  // closes an EDIT block, which is not simulated
    } else if (line == "RUN") {
        running_ = true;
        Print("the program runs from its top");
    } else if (line == "HALT") {
        running_ = false;
        Print("HALT: the program stops and the robot shuts down (connection closed)");
        answer.close = true;
    } else if (line == "@DISS") {
        answer.close = true;
    } else if (command == "SET" && words.size() == 3) {
        std::optional<int> value = ParseNumber(words[2]);
        if (!value) {
            value = Variable(words[2]);
        }
        if (value) {
            Set(words[1], *value);
        } else {
            answer.bytes += "ERROR: " + words[2] + " is neither a number nor a variable\r\n";
        }
    } else if (command == "GET" && words.size() == 2) {
        const std::optional<int> value = Variable(words[1]);
        answer.bytes +=
            value ? std::to_string(*value) + "\r\n" : "ERROR: " + words[1] + " is not defined\r\n";
    } else if (!line.empty()) {
        Print("(not simulated)");
    }
    return answer;
}
