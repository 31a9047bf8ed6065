#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

// The R-CODE console of a robot, without the robot: what it answers to each line it
// receives and what it would do. It echoes every line (its own lines end in CR LF),
// acknowledges "!", "!!", "!!!", "END", "EXIT" and its greeting with ACK (0x06), keeps the
// variables that SET gives it and tells, through the printer, what the robot would do.
class CVirtualAibo {
  public:
    static constexpr char ACK = 0x06;

    struct Answer {
        std::string bytes;   // sent back at once
        bool close = false;  // the robot ends the connection after the answer
    };
    using Printer = std::function<void(const std::string& line)>;

    explicit CVirtualAibo(Printer print);

    // What a new connection gets; a Wi-Fi connection stops a running program.
    std::string Connected();
    void Disconnected();
    // One received line, without its line feed.
    Answer Execute(const std::string& line);

    std::optional<int> Variable(const std::string& name) const;
    bool IsProgramRunning() const { return running_; }

  private:
    void Set(const std::string& name, int value);
    void Print(const std::string& line) const;

    Printer print_;
    std::map<std::string, int> variables_;
    bool running_ = false;
};
