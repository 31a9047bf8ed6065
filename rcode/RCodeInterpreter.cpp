/*
 * Runs a loaded program statement by statement without ever blocking. Load fills program_, Run
 * resets the state, and the owner then calls Step with the current time; Step returns when it
 * wants to be called again, or STOPPED. Step fetches the statement at next_ and Execute carries it
 * out, with jumps done by overwriting next_. Variables live in globals_ or in the locals of the
 * top call frame. Waiting is only a matter of stored times: wakeAt_ for a timed WAIT,
 * actionEndsAt_ for a WAIT on the action last started.
 */
#include "rcode/RCodeInterpreter.h"

namespace {

// 32-bit results as the robot computes them: wrapped, never undefined.
std::int32_t Wrapped(std::int64_t value) {
    // Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

bool Compare(std::int32_t a, const std::string& op, std::int32_t b) {
    if (op == "=" || op == "==")
        return a == b;
    if (op == "<>" || op == "!=")
        return a != b;
    if (op == "<")
        return a < b;
    if (op == "<=")
        return a <= b;
    if (op == ">")
        return a > b;
    if (op == ">=")
        return a >= b;
    // The bit operators count as true when the result has any bit set: 6 & 3 is 2 and true, 6 & 1
    // is 0 and false. So "^" is true just when the two values differ.
    if (op == "&")
        return (a & b) != 0;
    if (op == "|")
        return (a | b) != 0;
    if (op == "^")
        return (a ^ b) != 0;
    if (op == "&&")
        return a != 0 && b != 0;
    return a != 0 || b != 0;  // "||", the only operator left after loading
}

}  // namespace

CRCodeInterpreter::CRCodeInterpreter(IRCodeHost& host) : host_(host) {}

std::string CRCodeInterpreter::Load(std::string_view text) {
    // Comes first because next_ and the return positions in frames_ are indexes into the old
    // program.
    Stop();
    const std::string problem = program_.Load(text);
    if (!problem.empty()) {
        host_.Print(problem);
    }
    return problem;
}

// Starts from a clean state, so values given with Set must come after this call. An empty program
// does not start, and Step then returns STOPPED.
void CRCodeInterpreter::Run(std::int64_t nowMs) {
    globals_.clear();
    frames_.clear();
    next_ = 0;
    wakeAt_ = nowMs;
    actionEndsAt_ = nowMs;
    waitingForAction_ = false;
    running_ = !program_.empty();
}

// The globals stay, so Get can still read them after the program has ended.
void CRCodeInterpreter::Stop() {
    running_ = false;
    frames_.clear();
}

// Writes the global even while the running routine has a local of the same name.
void CRCodeInterpreter::Set(const std::string& name, std::int32_t value) {
    globals_[name] = value;
}

std::optional<std::int32_t> CRCodeInterpreter::Get(const std::string& name) const {
    const auto found = globals_.find(name);
    return found == globals_.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
}

// Looks in the top frame only, so a called routine does not see its caller's locals. A new global
// starts at 0, and merely reading an unknown name creates it too.
std::int32_t& CRCodeInterpreter::Variable(const std::string& name) {
    if (!frames_.empty()) {
        const auto local = frames_.back().locals.find(name);
        if (local != frames_.back().locals.end()) {
            return local->second;
        }
    }
    return globals_[name];  // an undeclared name becomes a global
}

std::int32_t CRCodeInterpreter::Value(const std::string& word) {
    if (IsRCodeNumberWord(word)) {
        return *ParseRCodeNumber(word);  // checked when the program was loaded
    }
    return Variable(word);
}

// `first` is the index of the left operand; the operator and the right operand follow it.
bool CRCodeInterpreter::Condition(const RCodeStatement& statement, std::size_t first) {
    const auto& w = statement.words;
    return Compare(Value(w[first]), w[first + 1], Value(w[first + 2]));
}

// Returns false so that Execute can hand it straight on, which ends the loop in Step.
bool CRCodeInterpreter::Fail(const RCodeStatement& statement, const std::string& text) {
    host_.Print("ERROR: line " + std::to_string(statement.line) + ": " + text);
    Stop();
    return false;
}

bool CRCodeInterpreter::Call(const RCodeStatement& statement, int target) {
    if (static_cast<int>(frames_.size()) >= MAX_CALL_DEPTH) {
        return Fail(statement, "calls nested deeper than " + std::to_string(MAX_CALL_DEPTH));
    }
    // Step has already moved next_ on, so this saves the statement after the call: a CALL at index
    // 4 returns to 5. The new frame starts without locals.
    frames_.push_back({next_, {}});
    next_ = target;
    return true;
}

// The budget limits the statements per call, so an endless loop in a program still gives control
// back. When it runs out with nothing to wait for, the result is nowMs, meaning call again at
// once. The time stays the same for the whole call: a WAIT of 100 at 1000 sets wakeAt_ to 1100,
// and the next round returns that.
std::int64_t CRCodeInterpreter::Step(std::int64_t nowMs, int budget) {
    const auto& statements = program_.statements();
    for (int done = 0; running_ && done < budget; ++done) {
        if (waitingForAction_) {
            if (nowMs < actionEndsAt_) {
                return actionEndsAt_;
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
        const RCodeStatement& statement = statements[static_cast<std::size_t>(next_)];
        // Must happen before Execute: jumps overwrite next_, and Call saves it as the return
        // position.
        ++next_;
        if (!Execute(statement, nowMs)) {
            break;
        }
    }
    if (!running_) {
        return STOPPED;
    }
    // Needed when a bare WAIT was the last statement the budget allowed, as the check at the top
    // of the loop was not reached again.
    if (waitingForAction_ && nowMs < actionEndsAt_) {
        return actionEndsAt_;
    }
    return wakeAt_ > nowMs ? wakeAt_ : nowMs;
}

// Gives false only when the program has ended, through Fail or EXIT; a statement that waits gives
// true.
bool CRCodeInterpreter::Execute(const RCodeStatement& statement, std::int64_t nowMs) {
    const auto& w = statement.words;
    switch (statement.op) {
        case RCodeOp::Global:
        case RCodeOp::Local: {
            // LOCAL outside a call has no frame and declares a global. Without a third word the
            // variable starts at 0.
            Variables& scope = statement.op == RCodeOp::Local && !frames_.empty()
                                   ? frames_.back().locals
                                   : globals_;
            // A declaration met again keeps the value the variable has.
            scope.try_emplace(w[1], w.size() > 2 ? Value(w[2]) : 0);
            return true;
        }
        case RCodeOp::Set:
            Variable(w[1]) = Value(w[2]);
            return true;
        case RCodeOp::Arith: {
            // In 64 bits no operation overflows: the largest product is 2^62, and -2147483648 / -1
            // gives 2147483648, which Wrapped turns back into -2147483648.
            const std::int64_t a = Variable(w[1]);
            const std::int64_t b = Value(w[2]);
            std::int64_t result = 0;
            if (w[0] == "ADD") {
                result = a + b;
            } else if (w[0] == "SUB") {
                result = a - b;
            } else if (w[0] == "MUL") {
                result = a * b;
            } else if (b == 0) {
                return Fail(statement, "division by zero");
            } else {
                // Rounds towards zero, and the remainder takes the sign of the first operand: -7
                // and 2 give -3 and -1.
                result = w[0] == "DIV" ? a / b : a % b;
            }
            Variable(w[1]) = Wrapped(result);
            return true;
        }
        case RCodeOp::Go:
            // The call frames are left as they are, so a jump out of a routine does not count as
            // its return.
            next_ = statement.target;
            return true;
        case RCodeOp::Call:
            return Call(statement, statement.target);
        case RCodeOp::Return:
            if (frames_.empty()) {
                return Fail(statement, "RETURN without CALL");
            }
            next_ = frames_.back().returnTo;
            frames_.pop_back();
            return true;
        case RCodeOp::IfThen:
            if (!Condition(statement, 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::Else:
            next_ = statement.target;  // the THEN part ran: skip this one
            return true;
        case RCodeOp::EndIf:
        case RCodeOp::Repeat:
            return true;
        case RCodeOp::IfCall:
            return Condition(statement, 1) ? Call(statement, statement.target) : true;
        case RCodeOp::IfBreak:
            if (Condition(statement, 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::IfGo:
            if (Condition(statement, 1)) {
                next_ = statement.target;
            } else if (statement.otherTarget >= 0) {
                next_ = statement.otherTarget;
            }
            return true;
        case RCodeOp::While:
            if (!Condition(statement, 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::Wend:
            next_ = statement.target;
            return true;
        case RCodeOp::Until:
            if (!Condition(statement, 1)) {
                next_ = statement.target;
            }
            return true;
        // The counter is set before step and limit are read, so a limit that names the counter
        // sees the start value. From 5 to 3 the body is skipped with step 1, since 5 > 3, but
        // entered with step -1.
        case RCodeOp::For: {
            Variable(w[1]) = Value(w[2]);
            const std::int32_t step = w.size() > 4 ? Value(w[4]) : 1;
            const std::int32_t to = Value(w[3]);
            if (step >= 0 ? Variable(w[1]) > to : Variable(w[1]) < to) {
                next_ = statement.target;
            }
            return true;
        }
        case RCodeOp::Next: {
            const RCodeStatement& loop =
                program_.statements()[static_cast<std::size_t>(statement.otherTarget)];
            const auto& lw = loop.words;
            // Step and limit are read anew from the FOR statement in every round, so the body can
            // change them through variables.
            const std::int32_t step = lw.size() > 4 ? Value(lw[4]) : 1;
            const std::int32_t to = Value(lw[3]);
            std::int32_t& counter = Variable(lw[1]);
            const std::int64_t after = static_cast<std::int64_t>(counter) + step;
            counter = Wrapped(after);
            // Compares the unwrapped sum. With limit 2147483647 the sum 2147483648 ends the loop,
            // whereas the wrapped counter would be negative and keep it going. After a loop from 1
            // to 3 the counter is 4.
            if (step >= 0 ? after <= to : after >= to) {
                next_ = statement.target;
            }
            return true;
        }
        case RCodeOp::Break:
            next_ = statement.target;
            return true;
        case RCodeOp::Wait: {
            // A WAIT without a number lasts until the current action ends; if that time has
            // passed, the program goes on in the next round.
            if (w.size() == 1) {
                waitingForAction_ = true;
                return true;
            }
            const std::int32_t ms = Value(w[1]);
            if (ms < MIN_WAIT_MS || ms > MAX_WAIT_MS) {
                // The range is spelled out in the text, so it has to change together with
                // MIN_WAIT_MS and MAX_WAIT_MS.
                return Fail(statement, "WAIT takes 1 to 30000 ms, not " + std::to_string(ms));
            }
            wakeAt_ = nowMs + ms;
            return true;
        }
        case RCodeOp::PlayMwc:
            // The host's result is added as the playing time in milliseconds. The program runs on
            // meanwhile, and a later play statement overwrites the end time.
            actionEndsAt_ = nowMs + host_.PlayMwcItem(Value(w[2]));
            return true;
        case RCodeOp::PlayAction:
            actionEndsAt_ = nowMs + host_.PlayAction(w[2]);
            return true;
        case RCodeOp::StopAction:
            // Nothing is left to wait for, so a bare WAIT after this does not hold the program up.
            actionEndsAt_ = nowMs;
            host_.StopAction(w[0]);
            return true;
        case RCodeOp::Exit:
            Stop();
            return false;
    }
    return true;
}
