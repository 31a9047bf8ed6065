#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rcode/RCodeProgram.h"

// What a running program asks of the robot around it.
class IRCodeHost {
  public:
    virtual ~IRCodeHost() = default;
    // Start playing; the result is how long the item plays, in milliseconds.
    virtual int PlayMwcItem(std::int32_t mcid) = 0;
    virtual int PlayAction(const std::string& name) = 0;
    // STOP or QUIT: the playing action ends.
    virtual void StopAction(const std::string& statement) = 0;
    // A line the console prints ("ERROR: line 12: ...").
    virtual void Print(const std::string& line) = 0;
};

// Runs an R-CODE program a slice at a time, as the robot does between console lines: the
// host calls Step with its clock, and the program runs until it waits, ends, or has used
// the slice's statements. An endless loop or a recursion without end therefore never
// holds the host; errors stop the program with the console's ERROR line.
class CRCodeInterpreter {
  public:
    static constexpr int STEP_BUDGET = 10000;  // statements per Step
    static constexpr int MAX_CALL_DEPTH = 64;
    static constexpr int MIN_WAIT_MS = 1;
    static constexpr int MAX_WAIT_MS = 30000;
    static constexpr std::int64_t STOPPED = -1;

    explicit CRCodeInterpreter(IRCodeHost& host);

    // Replaces the program (stopping the one that ran). Empty when loaded, otherwise the
    // ERROR line, which is also printed; no program is held then.
    std::string Load(std::string_view text);
    bool HasProgram() const { return !program_.empty(); }

    // RUN: the program starts from its top with no variables.
    void Run(std::int64_t nowMs);
    // The program ends (!, EXIT, HALT, a new connection).
    void Stop();
    bool IsRunning() const { return running_; }

    // The console's SET and GET: the program's global variables.
    void Set(const std::string& name, std::int32_t value);
    std::optional<std::int32_t> Get(const std::string& name) const;

    // Runs at most `budget` statements. The result is when to call again: nowMs when there
    // is more to do, a later time while the program waits, STOPPED when it does not run.
    std::int64_t Step(std::int64_t nowMs, int budget = STEP_BUDGET);

  private:
    using Variables = std::unordered_map<std::string, std::int32_t>;
    struct Frame {
        int returnTo;
        Variables locals;
    };

    // false: the program stopped with an error.
    bool Execute(const RCodeStatement& statement, std::int64_t nowMs);
    std::int32_t Value(const std::string& word);
    std::int32_t& Variable(const std::string& name);
    bool Condition(const RCodeStatement& statement, std::size_t first);
    bool Call(const RCodeStatement& statement, int target);
    bool Fail(const RCodeStatement& statement, const std::string& text);

    IRCodeHost& host_;
    CRCodeProgram program_;
    Variables globals_;
    std::vector<Frame> frames_;
    bool running_ = false;
    int next_ = 0;                   // index of the next statement
    std::int64_t wakeAt_ = 0;        // WAIT:ms sleeps until then
    std::int64_t actionEndsAt_ = 0;  // WAIT without time waits until then
    bool waitingForAction_ = false;
};
