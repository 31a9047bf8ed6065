#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rcode/RCodeInterpreter.h"

class CVirtualStick;
struct PlayedRecord;

// The R-CODE console of a robot, without the robot: what it answers to each line it
// receives and what it would do. It echoes every line (its own lines end in CR LF),
// acknowledges "!", "!!", "!!!", "END", "EXIT" and its greeting with ACK (0x06), keeps the
// variables that SET gives it and tells, through the printer, what the robot would do.
// With a stick it runs the stick's r-code.r between lines, as the robot does, and tells
// what each item it plays is made of; a stick without NOAUTH.CFG asks for a login that
// nothing can give.
class CVirtualAibo : private IRCodeHost {
  public:
    static constexpr char ACK = 0x06;
    // What an item plays for when nothing on the stick says (motions, lights).
    static constexpr int NOMINAL_ITEM_MS = 1000;

    struct Answer {
        std::string bytes;   // sent back at once
        bool close = false;  // the robot ends the connection after the answer
    };
    using Printer = std::function<void(const std::string& line)>;
    using Clock = std::function<std::int64_t()>;  // milliseconds
    // Told the records of every item played (for playing its sounds).
    using ItemListener = std::function<void(const std::vector<PlayedRecord>& records)>;

    // stick may be null (no program: the console alone). echoLines: print every line
    // received ("> RUN") besides what the robot does.
    CVirtualAibo(Printer print, const CVirtualStick* stick = nullptr, Clock clock = {},
                 bool echoLines = true);

    // What a new connection gets; a Wi-Fi connection stops a running program.
    std::string Connected();
    void Disconnected();
    // One received line, without its line feed.
    Answer Execute(const std::string& line);
    // Runs the program for one slice; when to call again (CRCodeInterpreter::STOPPED: not
    // before the next line).
    std::int64_t Step();
    // What the console printed on its own since the last call (a program's errors), for
    // the connection.
    std::string TakeOutput();

    // The clock the program runs on.
    std::int64_t Now() const;

    void SetItemListener(ItemListener listener) { itemListener_ = std::move(listener); }
    std::optional<int> Variable(const std::string& name) const;
    bool IsProgramRunning() const;

  private:
    int PlayMwcItem(std::int32_t mcid) override;
    int PlayAction(const std::string& name) override;
    void StopAction(const std::string& statement) override;
    void Print(const std::string& line) override;

    Answer Login(const std::string& line);
    void Set(const std::string& name, int value);
    void StopProgram();

    Printer print_;
    const CVirtualStick* stick_;
    Clock clock_;
    bool echoLines_;
    ItemListener itemListener_;
    CRCodeInterpreter interpreter_;
    std::string loadError_;  // why the stick's program was refused
    std::string output_;
    bool running_ = false;  // RUN was given (the program may have ended since)
    int loginLines_ = 0;
};
