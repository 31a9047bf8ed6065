// The program's life: loading, RUN, the slices it runs in, the console's own statements and
// lines, and the control statements (RUN, EXIT, HALT, INIT).
#include "rcode/RCodeInterpreter.h"

#include <utility>

#include "rcode/RCodeLineError.h"

// The host is held by reference, so it must outlive the interpreter. The seed of 1 matches the
// start value of Seed in the body.
RCodeInterpreter::RCodeInterpreter(IRCodeHost& host, RCodeModel model)
    : host_(host), model_(model), program_(model) {
    Reseed(1);
}

// The old program is stopped first, because next_ and the return places in the frames are indexes
// into its statements. The global variables stay until Run clears them.
std::string RCodeInterpreter::Load(std::string_view text) {
    Stop();
    const std::string problem = program_.Load(text);
    if (!problem.empty()) {
        host_.Print(problem);
    }
    return problem;
}

// Stopping comes before the checks, so a refused Run still ends the program that was running. The
// body and the queue of actions are not reset: joints, sensor flags and actions still playing
// carry over into the new run.
std::string RCodeInterpreter::Run(std::int64_t nowMs) {
    Stop();
    if (program_.empty()) {
        return "there is no program to run";
    }
    const std::int32_t battery = body_.Value(RCodeSystem::Batt_Rest);
    if (battery < MIN_BATTERY) {
        return "the battery holds " + std::to_string(battery) + " %; a program runs from " +
               std::to_string(MIN_BATTERY) + " %";
    }
    globals_.clear();
    next_ = 0;
    nowMs_ = nowMs;
    // Only the first successful Run sets this; later ones keep that moment.
    if (!bootMs_) {
        bootMs_ = nowMs;
    }
    // Drops what is left of an earlier WAIT, which Stop does not clear.
    wakeAt_ = nowMs;
    context_ = 0;
    caseMatched_ = false;
    csetDone_ = false;
    running_ = true;
    return {};
}

// Globals survive, so the console can still read them after the program has ended. Actions already
// queued are left alone and play on.
void RCodeInterpreter::Stop() {
    running_ = false;
    ClearCalls();
    waitingForAction_ = false;
    waitingForSync_ = false;
}

void RCodeInterpreter::Sync() {
    if (waitingForSync_) {
        waitingForSync_ = false;
        host_.Tell("SYNC received: the program goes on");
    }
}

void RCodeInterpreter::Connected(int aiboId) {
    // Keeps the low byte, so 0x1FF becomes 255 and the id fits AiboId's range of 0 to 255.
    aiboId_ = aiboId & 0xFF;
    body_.Store(RCodeSystem::AiboId, aiboId_);
}

std::string RCodeInterpreter::Set(const std::string& name, std::int32_t value) {
    RCodeSystem which;
    const RCodeSystemInfo* info = RCodeBody::Find(name, which);
    if (info == nullptr) {
        if (!HasRoomFor(name)) {
            return "the robot's dictionary is full";
        }
        globals_[name] = value;
        return {};
    }
    if (info->access == RCodeAccess::Robot) {
        return name + " is kept by the robot itself";
    }
    // Refuses the value where RCodeBody::Store would silently clamp it: 2 for Head_ON gives
    // "Head_ON takes 0 to 1".
    if (value < info->low || value > info->high) {
        return name + " takes " + std::to_string(info->low) + " to " + std::to_string(info->high);
    }
    StoreSystem(which, value);
    return {};
}

std::optional<std::int32_t> RCodeInterpreter::Get(const std::string& name) const {
    RCodeSystem which;
    // System names are looked up first, so a global can never hide one.
    if (RCodeBody::Find(name, which) != nullptr) {
        return SystemValue(which);
    }
    const auto found = globals_.find(name);
    return found == globals_.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
}

std::string RCodeInterpreter::ExecuteLine(std::string_view line, std::int64_t nowMs) {
    RCodeStatement statement;
    if (std::string problem = program_.ParseConsoleLine(line, statement); !problem.empty()) {
        return "ERROR: " + problem;
    }
    nowMs_ = nowMs;
    // SET does not go through Execute but through Set, with its range check; a name that is no
    // system variable becomes a global, even while a subroutine runs.
    if (statement.op == RCodeOp::Set) {
        inConsole_ = true;
        const std::int32_t value = Value(statement.values[0]);
        inConsole_ = false;
        const std::string problem = Set(statement.variable, value);
        return problem.empty() ? problem : "ERROR: " + problem;
    }
    inConsole_ = true;
    consoleError_.clear();
    // The line may move next_, for instance by a jump, so the running program's place is put back
    // afterwards.
    const int next = next_;
    Execute(statement);
    next_ = next;
    inConsole_ = false;
    return std::exchange(consoleError_, {});
}

// nowMs stands still for the whole slice, so a wait that begins in it cannot end before a later
// call. Waits are checked at the top of the loop, before anything runs.
std::int64_t RCodeInterpreter::Step(std::int64_t nowMs, int budget) {
    const auto& statements = program_.statements();
    nowMs_ = nowMs;
    int done = 0;
    for (; running_ && done < budget; ++done) {
        if (waitingForSync_) {
            return UNTIL_CONSOLE;
        }
        if (waitingForAction_) {
            // The end time is read afresh on each call, so a QUIT typed at the console also ends
            // this wait.
            if (nowMs < actionsEndAt_) {
                return actionsEndAt_;
            }
            waitingForAction_ = false;
        }
        if (nowMs < wakeAt_) {
            return wakeAt_;
        }
        if (next_ < 0 || next_ >= static_cast<int>(statements.size())) {
            running_ = false;  // ran off its end: the program is over
            break;
        }
        // Interrupts are looked for between statements, and not while an interrupt routine runs.
        // If one moved next_ or stopped the program, the loop starts over; that pass counts
        // against the budget too.
        if (interrupts_ == 0 && !oncalls_.empty()) {
            const int before = next_;
            CheckInterrupts();
            if (!running_ || next_ != before) {
                continue;
            }
        }
        const RCodeStatement& statement = statements[static_cast<std::size_t>(next_)];
        // Moved on before the statement runs, so that a jump can overwrite it and a PLAY that
        // finds the queue full can step back to itself.
        ++next_;
        if (!Execute(statement)) {
            break;
        }
    }
    if (!running_) {
        Stop();
        return STOPPED;
    }
    // The loop may end right after a statement that began a wait, so the waits are tested once
    // more for the answer.
    if (waitingForSync_) {
        return UNTIL_CONSOLE;
    }
    if (waitingForAction_ && nowMs < actionsEndAt_) {
        return actionsEndAt_;
    }
    if (wakeAt_ > nowMs) {
        return wakeAt_;
    }
    // With the default budget this allows 10000 statements per 16 ms, or 625000 a second.
    return done >= budget ? nowMs + TICK_MS : nowMs;
}

bool RCodeInterpreter::Execute(const RCodeStatement& statement) {
    switch (statement.op) {
        case RCodeOp::Global:
        case RCodeOp::Local:
        case RCodeOp::Set:
        case RCodeOp::Let:
        case RCodeOp::Clear:
        case RCodeOp::Arith:
        case RCodeOp::Unary:
        case RCodeOp::Random:
            return ExecuteVariable(statement);
        case RCodeOp::Push:
        case RCodeOp::Pop:
        case RCodeOp::Dup:
        case RCodeOp::JumpIf:
        case RCodeOp::StackArith:
        case RCodeOp::StackRandom:
            return ExecuteStack(statement);
        case RCodeOp::Call:
        case RCodeOp::Arg:
        case RCodeOp::Return:
        case RCodeOp::Ret:
        case RCodeOp::OnCall:
        case RCodeOp::OnCallCancel:
        case RCodeOp::Resume:
            return ExecuteCall(statement);
        case RCodeOp::Play:
        case RCodeOp::Stop:
        case RCodeOp::Quit:
        case RCodeOp::WaitAction:
        case RCodeOp::Sleep:
        case RCodeOp::Sync:
            return ExecuteAction(statement);
        case RCodeOp::None:
            return true;
        case RCodeOp::Print:
        case RCodeOp::Get:
        case RCodeOp::Dump:
        case RCodeOp::Save:
        case RCodeOp::Load:
            return ExecuteOutput(statement);
        case RCodeOp::Run:
        case RCodeOp::Exit:
        case RCodeOp::Halt:
        case RCodeOp::Init:
            return ExecuteControl(statement);
        // An op not listed above lands in ExecuteFlow, so a new one of another group needs its own
        // case.
        default:
            return ExecuteFlow(statement);
    }
}

bool RCodeInterpreter::ExecuteControl(const RCodeStatement& statement) {
    switch (statement.op) {
        case RCodeOp::Run: {
            // From its top with its variables: the stack, the calls and the ONCALLs go.
            host_.Tell("RUN: the program starts again from its top");
            ClearCalls();
            context_ = 0;
            next_ = 0;
            return true;
        }
        case RCodeOp::Exit:
            Stop();
            return false;
        // The program is stopped before the host hears of the shutdown. A console line that ends
        // here still counts as run, since consoleError_ stays empty.
        case RCodeOp::Halt:
            Stop();
            host_.ShutDown(false);
            return false;
        default:  // Init
            break;
    }
    switch (statement.number) {
        // The calls, the stack and the ONCALLs stay, and the program goes on with the next
        // statement.
        case 2:
            globals_.clear();
            context_ = 0;
            Reseed(1);
            body_.ClearSensors();
            host_.Tell("INIT:2: the variables are back to their start-up values");
            return true;
        case 3:
            Connected(statement.values.empty() ? aiboId_ : Value(statement.values[0]));
            host_.Tell("INIT:3: ready for a Wi-Fi connection, AiboId " +
                       std::to_string(body_.Value(RCodeSystem::AiboId)));
            return true;
        case 4:
            host_.Tell("INIT:4: told that the Wi-Fi connection has gone");
            return true;
        case 9:
            Stop();
            host_.ShutDown(true);
            return false;
        default:  // 0 and 1
            host_.Tell("INIT:" + std::to_string(statement.number) +
                       " is the robot's own (start-up, debug mode): nothing done");
            return true;
    }
}

// An error in a console line leaves the running program untouched. The result is false in both
// cases, so callers can return it directly.
bool RCodeInterpreter::Fail(const RCodeStatement& statement, const std::string& text) {
    if (inConsole_) {
        consoleError_ = "ERROR: " + text;
        return false;
    }
    host_.Print(RCodeLineError(statement.line, text));
    Stop();
    return false;
}

// These belong together: an interrupts_ left above 0 without its frame would keep Step from
// checking the ONCALLs again.
void RCodeInterpreter::ClearCalls() {
    frames_.clear();
    values_.clear();
    frameEntries_ = 0;
    oncalls_.clear();
    interrupts_ = 0;
}
