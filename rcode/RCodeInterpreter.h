#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rcode/RCodeBody.h"
#include "rcode/RCodeProgram.h"

// What PLAY asks the robot to play.
struct RCodePlay {
    RCodePlayKind kind = RCodePlayKind::Mwcid;
    std::string name;                     // the action's name; empty for PLAY:MWCID
    const RCodeAction* action = nullptr;  // a named action of the robot's own software
    std::int64_t mwcid = -1;              // the item it plays; -1 when the robot looks it up
    RCodeArguments argumentType = RCodeArguments::None;
    std::vector<std::int32_t> arguments;
    std::string text;  // the statement with its values: "PLAY:ACTION:WALK:0:100"
};

// What a running program asks of the robot around it.
class IRCodeHost {
  public:
    virtual ~IRCodeHost() = default;
    // Starts playing, after the actions queued before it; the result is how long it plays,
    // in milliseconds.
    virtual int Play(const RCodePlay& play) = 0;
    // STOP (the playing action finishes) or QUIT (it stops at once): the queue is emptied.
    virtual void StopActions(bool atOnce) = 0;
    // A line the console prints: PRINT, GET, VDUMP and errors ("ERROR: line 12: ...").
    virtual void Print(const std::string& line) = 0;
    // What the robot does besides, for whoever watches it (VSAVE, INIT, SYNC, ...).
    virtual void Tell(const std::string& line) = 0;
    // HALT and INIT:9: the robot shuts down (and starts again).
    virtual void ShutDown(bool restart) = 0;
};

// Runs an R-CODE program a slice at a time, as the robot does between console lines: the
// host calls Step with its clock, and the program runs until it waits, ends, or has used
// the slice's statements. An endless loop or a recursion without end therefore never
// holds the host; errors stop the program with the console's ERROR line. Memory is
// bounded by the robot's own limits: its stack, its dictionary, its ONCALL table and a
// queue of actions that PLAY waits for when it is full.
class RCodeInterpreter {
  public:
    static constexpr int STEP_BUDGET = 10000;  // statements per Step
    // The robot's clock tick. A slice that used its whole budget goes on a tick later, so a
    // program that polls (WHILE:Wait:>:0 ... WEND) runs as fast as a robot, not as the PC.
    static constexpr int TICK_MS = 16;
    static constexpr std::size_t MAX_STACK = 32768;  // entries, call frames and locals included
    static constexpr std::size_t MAX_ONCALLS = 64;
    static constexpr std::size_t MAX_QUEUED = 64;  // actions waiting to play
    static constexpr int MIN_WAIT_MS = 1;
    static constexpr int MAX_WAIT_MS = 30000;
    static constexpr int MIN_BATTERY = 20;  // percent, to RUN
    static constexpr std::int64_t STOPPED = -1;
    // Step's answer while the program waits at SYNC for the console.
    static constexpr std::int64_t UNTIL_CONSOLE = std::numeric_limits<std::int64_t>::max();

    explicit RCodeInterpreter(IRCodeHost& host, RCodeModel model = RCodeModel::Ers7);

    // Replaces the program (stopping the one that ran). Empty when loaded, otherwise the
    // ERROR line, which is also printed; no program is held then.
    std::string Load(std::string_view text);
    bool HasProgram() const { return !program_.empty(); }
    const RCodeProgram& program() const { return program_; }

    // RUN: the program starts from its top with no variables. Empty when it runs, otherwise
    // why not (no program, the battery too low).
    std::string Run(std::int64_t nowMs);
    // The program ends (!, EXIT, HALT, a new connection).
    void Stop();
    bool IsRunning() const { return running_; }
    bool IsWaitingForSync() const { return running_ && waitingForSync_; }
    // The console received SYNC: a program waiting at SYNC goes on.
    void Sync();

    // The console's SET: the program's global variables, and the system variables a program
    // or a sensor sets; setting a sensor's reading or flag stands in for the sensor. Empty
    // when set, otherwise why not.
    std::string Set(const std::string& name, std::int32_t value);
    // The console's GET: a global or a system variable; nothing for a name never set.
    std::optional<std::int32_t> Get(const std::string& name) const;
    // A statement typed at the console outside EDIT ... END, run at once. Empty when it
    // ran (what it prints goes to the host), otherwise the console's ERROR line.
    std::string ExecuteLine(std::string_view line, std::int64_t nowMs);
    // INIT:3, which a Wi-Fi connection runs: the robot's id is its address's last byte.
    void Connected(int aiboId);

    // Runs at most `budget` statements. The result is when to call again: nowMs or a tick
    // later when there is more to do, a later time while the program waits, UNTIL_CONSOLE
    // while it waits at SYNC, STOPPED when it does not run.
    std::int64_t Step(std::int64_t nowMs, int budget = STEP_BUDGET);

  private:
    using Variables = std::unordered_map<std::string, std::int32_t>;
    struct Frame {
        bool interrupt = false;
        int returnTo = 0;
        std::int32_t context = 0;  // the caller's, back on RETURN
        bool caseMatched = false;
        bool csetDone = false;
        std::size_t stackBase = 0;  // the caller's entries lie below
        std::vector<std::int32_t> arguments;
        std::size_t argumentsTaken = 0;
        Variables locals;
        // An interrupt's: what RESUME does.
        int oncallSerial = 0;
        int oncallStatement = -1;
        std::size_t oncallDepth = 0;
        int resumeType = 0;
        int resumeTarget = -1;
    };
    struct OnCall {
        int serial;
        int statement;      // the ONCALL line
        std::size_t depth;  // frames below it when it was made
    };
    struct Queued {
        std::int64_t startsAt;
        std::int64_t endsAt;
    };

    // Each runs a statement of its group; false: the program stopped (an error, EXIT, HALT).
    bool Execute(const RCodeStatement& statement);
    bool ExecuteControl(const RCodeStatement& statement);
    bool ExecuteVariable(const RCodeStatement& statement);
    bool ExecuteStack(const RCodeStatement& statement);
    bool ExecuteFlow(const RCodeStatement& statement);
    bool ExecuteCall(const RCodeStatement& statement);
    bool ExecuteAction(const RCodeStatement& statement);
    bool ExecuteOutput(const RCodeStatement& statement);
    // Reports an error: a program prints its ERROR line and stops; a console line answers
    // with it. false.
    bool Fail(const RCodeStatement& statement, const std::string& text);
    // The stack, the calls and the ONCALLs go.
    void ClearCalls();

    // Variables and values.
    std::int32_t Value(const RCodeOperand& operand);
    std::int32_t SystemValue(RCodeSystem which) const;
    std::int32_t ReadVariable(const std::string& name);
    // The variable the statement names, a system variable too.
    std::int32_t VariableValue(const RCodeStatement& statement);
    // The running subroutine's local of that name, or null.
    std::int32_t* FindLocal(const std::string& name);
    // Writes a variable or a system variable; SET's special effects unless `plain` (LET).
    bool Write(const RCodeStatement& statement, const std::string& name, RCodeSystem system,
               std::int32_t value, bool plain = false);
    // A system variable that a program or the console may set (Context, Seed, a flag, ...).
    void StoreSystem(RCodeSystem which, std::int32_t value);
    // Whether the dictionary takes a global of that name; console lines cannot fill memory
    // with names either.
    bool HasRoomFor(const std::string& name) const;
    bool WriteGlobal(const RCodeStatement& statement, const std::string& name, std::int32_t value);
    bool Holds(const std::vector<RCodeTerm>& condition);
    std::int32_t Random(std::int32_t from, std::int32_t to);
    void Reseed(std::int32_t seed);

    // The stack.
    bool Push(const RCodeStatement& statement, std::int32_t value);
    bool PopValue(const RCodeStatement& statement, std::int32_t& value);
    bool StackRoom(const RCodeStatement& statement, std::size_t more);
    std::size_t ScopeBase() const { return frames_.empty() ? 0 : frames_.back().stackBase; }

    // Subroutines and interrupts.
    // A frame that keeps the caller's place, its context and where its stack begins.
    Frame CallerFrame() const;
    // The caller's context and its CASE and CSET runs, back.
    void RestoreCaller(const Frame& frame);
    bool Call(const RCodeStatement& statement, int target);
    bool Return(const RCodeStatement& statement, std::optional<std::int32_t> value,
                std::optional<std::int32_t> context);
    bool Resume(const RCodeStatement& statement);
    void PopFrame();
    void CheckInterrupts();
    bool Register(const RCodeStatement& statement);

    // The actions that have ended leave the queue.
    void PruneActions();

    IRCodeHost& host_;
    RCodeModel model_;
    RCodeProgram program_;
    RCodeBody body_;
    Variables globals_;
    std::vector<Frame> frames_;
    std::vector<std::int32_t> values_;  // the stack's entries
    std::size_t frameEntries_ = 0;      // what frames, their arguments and locals take of it
    std::vector<OnCall> oncalls_;
    int nextSerial_ = 1;
    int interrupts_ = 0;  // interrupt routines running (at most one)
    std::unordered_map<std::string, std::int32_t> saved_;  // VSAVE's files
    std::mt19937 random_;
    std::int32_t seed_ = 1;
    std::int32_t context_ = 0;
    bool caseMatched_ = false;
    bool csetDone_ = false;
    bool running_ = false;
    bool inConsole_ = false;  // a console line runs
    std::string consoleError_;
    int next_ = 0;  // index of the next statement
    std::int64_t nowMs_ = 0;
    std::optional<std::int64_t> bootMs_;
    std::int64_t wakeAt_ = 0;  // WAIT:ms sleeps until then
    std::deque<Queued> actions_;
    std::int64_t actionsEndAt_ = 0;  // when the last queued action ends
    bool waitingForAction_ = false;
    bool waitingForSync_ = false;
    int aiboId_ = 0;
};
