#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rcode/RCodeInterpreter.h"

class VirtualStick;
struct PlayedRecord;

// The R-CODE console of a robot, without the robot: what it answers to each line it
// receives and what it would do. It echoes every line (its own lines end in CR LF),
// acknowledges "!", "!!", "!!!", "END", "EXIT" and its greeting with ACK (0x06), runs every
// other statement it is sent at once (EDIT ... END loads a program instead) and tells,
// through the printer, what the robot would do. With a stick it runs the stick's r-code.r
// between lines, as the robot does, and tells what each item it plays is made of. A stick
// with an owner file, or without NOAUTH.CFG, asks for the owner's ID and password first.
class VirtualAibo : private IRCodeHost {
  public:
    static constexpr char ACK = 0x06;
    // What an item plays for when nothing on the stick says (motions, lights).
    static constexpr int NOMINAL_ITEM_MS = 1000;

    struct Answer {
        std::string bytes;   // sent back at once
        bool close = false;  // the robot ends the connection after the answer
    };
    // What the console keeps of one connection: the login it waits for, the program it is
    // being sent.
    struct Console {
        enum class Login { None, Id, Password };
        Login login = Login::None;
        std::string id;
        bool editing = false;  // between EDIT and END
        std::string edited;
        bool editTooLong = false;
    };
    using Printer = std::function<void(const std::string& line)>;
    using Clock = std::function<std::int64_t()>;  // milliseconds
    // Told the records of every item played (for playing its sounds).
    using ItemListener = std::function<void(const std::vector<PlayedRecord>& records)>;

    // stick may be null (no program: the console alone). echoLines: print every line
    // received ("> RUN") besides what the robot does.
    VirtualAibo(Printer print, const VirtualStick* stick = nullptr, Clock clock = {},
                bool echoLines = true);

    // What a new connection gets; a Wi-Fi connection stops a running program. aiboId: the
    // last byte of the robot's address, which the robot takes as its id.
    std::string Connected(Console& console, int aiboId = 1);
    void Disconnected();
    // One line received on the connection, without its line feed.
    Answer Execute(Console& console, const std::string& line);
    // Runs the program for one slice; when to call again (RCodeInterpreter::STOPPED: not
    // before the next line).
    std::int64_t Step();
    // What the console printed on its own since the last call (a program's PRINT lines and
    // errors), for the connection.
    std::string TakeOutput();
    // Whether the program shut the robot down (HALT, INIT:9) since the last call: the
    // connection ends.
    bool TakeShutDown();

    // The clock the program runs on.
    std::int64_t Now() const;

    void SetItemListener(ItemListener listener) { itemListener_ = std::move(listener); }
    std::optional<int> Variable(const std::string& name) const;
    bool IsProgramRunning() const;

  private:
    int Play(const RCodePlay& play) override;
    void StopActions(bool atOnce) override;
    void Print(const std::string& line) override;
    void Tell(const std::string& line) override;
    void ShutDown(bool restart) override;

    std::string Banner() const;
    Answer Login(Console& console, const std::string& line);
    Answer Edit(Console& console, const std::string& line);
    // Prints an item's records; how long the item plays.
    int TellRecords(const std::vector<PlayedRecord>& records);
    void Set(const std::string& name, int value, Answer& answer);
    void StopProgram();

    Printer print_;
    const VirtualStick* stick_;
    Clock clock_;
    bool echoLines_;
    ItemListener itemListener_;
    RCodeInterpreter interpreter_;
    std::string loadError_;  // why the program was refused
    std::string output_;
    bool running_ = false;  // RUN was given (the program may have ended since)
    bool shutDown_ = false;
};
