// Variables, system variables and the values and conditions statements read; the
// statements that declare, set and compute variables (GLOBAL, LOCAL, SET, LET, CLR, the
// arithmetic and RND).
#include "rcode/RCodeInterpreter.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "rcode/RCodeArithmetic.h"

bool RCodeInterpreter::ExecuteVariable(const RCodeStatement& statement) {
    const auto& v = statement.values;
    switch (statement.op) {
        case RCodeOp::Global:
        case RCodeOp::Local: {
            // The first value is worked out even when the variable exists already and keeps what
            // it has.
            const std::int32_t initial = v.empty() ? 0 : Value(v[0]);
            // LOCAL outside a routine, or typed at the console, falls to the branch below and
            // declares a global.
            if (statement.op == RCodeOp::Local && !frames_.empty() && !inConsole_) {
                if (!frames_.back().locals.contains(statement.variable)) {
                    // Room is asked for a new name alone, as declaring a local again takes nothing
                    // more. The entry is given back when PopFrame subtracts locals.size().
                    if (!StackRoom(statement, 1)) {
                        return false;
                    }
                    ++frameEntries_;
                }
                // A declaration met again keeps the value the variable has.
                frames_.back().locals.try_emplace(statement.variable, initial);
            } else if (!globals_.contains(statement.variable)) {
                return WriteGlobal(statement, statement.variable, initial);
            }
            return true;
        }
        case RCodeOp::Set:
        case RCodeOp::Let:
            // The last argument marks LET, which Write keeps from changing a latched sensor flag;
            // SET may change it.
            return Write(statement, statement.variable, statement.system, Value(v[0]),
                         statement.op == RCodeOp::Let);
        case RCodeOp::Clear:
            body_.ClearSensors();
            return true;
        case RCodeOp::Arith:
        case RCodeOp::Unary: {
            const std::int32_t a = VariableValue(statement);
            // The second operand is the statement's value for both forms, which matches
            // ExecuteStack, where a unary operator also finds its operand in b.
            const auto result = RCodeArithmetic(statement.arith, a, Value(v[0]));
            if (!result) {
                return Fail(statement, "division by zero");
            }
            return Write(statement, statement.variable, statement.system, *result);
        }
        default: {  // Random
            const std::int32_t from = Value(v[0]);
            return Write(statement, statement.variable, statement.system,
                         Random(from, Value(v[1])));
        }
    }
}

// Answers from the interpreter's own state, from the host's clock or, for the rest, from the body.
// It is const, so reading a system variable changes nothing in the interpreter.
std::int32_t RCodeInterpreter::SystemValue(RCodeSystem which) const {
    switch (which) {
        case RCodeSystem::Context:
            return context_;
        case RCodeSystem::Seed:
            return seed_;
        case RCodeSystem::Wait: {
            std::int32_t pending = 0;
            for (const Queued& action : actions_) {
                // An action that ends exactly now no longer counts as pending.
                pending += action.endsAt > nowMs_ ? 1 : 0;
            }
            return pending;
        }
        case RCodeSystem::Clock:
            // Ticks since the boot, or 0 while no boot time is set. The mask keeps 31 bits, so the
            // count starts again at 0 after 2147483647 and is never negative.
            return static_cast<std::int32_t>(((nowMs_ - bootMs_.value_or(nowMs_)) / TICK_MS) &
                                             0x7FFFFFFF);
        case RCodeSystem::Year:
        case RCodeSystem::Month:
        case RCodeSystem::Day:
        case RCodeSystem::Hour:
        case RCodeSystem::Min:
        case RCodeSystem::Sec:
        case RCodeSystem::Dow: {
            const std::time_t now =
                std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
            // Local time, taken afresh at each read, so two parts read one after the other can
            // fall on either side of a change of minute or day.
            std::tm local{};
            localtime_r(&now, &local);
            switch (which) {
                case RCodeSystem::Year:
                    // The C library counts years from 1900 and months from 0, hence the two
                    // corrections.
                    return local.tm_year + 1900;
                case RCodeSystem::Month:
                    return local.tm_mon + 1;
                case RCodeSystem::Day:
                    return local.tm_mday;
                case RCodeSystem::Hour:
                    return local.tm_hour;
                case RCodeSystem::Min:
                    return local.tm_min;
                case RCodeSystem::Sec:
                    // Clears the lowest bit: 37 becomes 36.
                    return local.tm_sec & ~1;  // the robot's clock counts 2 s steps
                default:
                    // 0 is Sunday, 6 Saturday.
                    return local.tm_wday;
            }
        }
        default:
            return body_.Value(which);
    }
}

std::int32_t* RCodeInterpreter::FindLocal(const std::string& name) {
    // The console sees globals alone, even while the program stands inside a subroutine.
    if (inConsole_ || frames_.empty()) {
        return nullptr;
    }
    // Looks in the innermost frame only: a caller's locals are hidden, and the name then means the
    // global.
    const auto local = frames_.back().locals.find(name);
    return local == frames_.back().locals.end() ? nullptr : &local->second;
}

std::int32_t RCodeInterpreter::ReadVariable(const std::string& name) {
    if (const std::int32_t* local = FindLocal(name)) {
        return *local;
    }
    // A look from the console must not add names to the robot's dictionary, so an unknown one
    // reads as 0 and is not created.
    if (inConsole_) {
        const auto global = globals_.find(name);
        return global == globals_.end() ? 0 : global->second;
    }
    return globals_[name];  // an undeclared name becomes a global
}

// Not const, because reading an undeclared variable can create it.
std::int32_t RCodeInterpreter::Value(const RCodeOperand& operand) {
    switch (operand.kind) {
        case RCodeOperand::Kind::Constant:
            return operand.value;
        case RCodeOperand::Kind::System:
            return SystemValue(operand.system);
        case RCodeOperand::Kind::Variable:
            break;
    }
    return ReadVariable(operand.name);
}

std::int32_t RCodeInterpreter::VariableValue(const RCodeStatement& statement) {
    // RCodeSystem::Count is no system variable; it marks a name as an ordinary one.
    return statement.system == RCodeSystem::Count ? ReadVariable(statement.variable)
                                                  : SystemValue(statement.system);
}

// The common way to store a statement's result: a system variable by its access, else a local of
// the innermost frame, else a global. True means that the program may go on, not that the value
// was stored.
bool RCodeInterpreter::Write(const RCodeStatement& statement, const std::string& name,
                             RCodeSystem system, std::int32_t value, bool plain) {
    if (system == RCodeSystem::Count) {
        if (std::int32_t* local = FindLocal(name)) {
            *local = value;
            return true;
        }
        return WriteGlobal(statement, name, value);
    }
    const RCodeSystemInfo& info = RCodeBody::About(system);
    // A statement without a line number gets no prefix.
    const std::string where =
        statement.line > 0 ? "line " + std::to_string(statement.line) + ": " : std::string();
    if (info.access == RCodeAccess::Robot || info.access == RCodeAccess::Reading) {
        host_.Tell(where + name + " is the robot's own reading; " + statement.words[0] +
                   " leaves it as it is");
        return true;
    }
    if (plain && info.access == RCodeAccess::Latched) {
        host_.Tell(where + "LET leaves the sensor flag " + name + " as it is (SET lowers it)");
        return true;
    }
    StoreSystem(system, value);
    return true;
}

void RCodeInterpreter::StoreSystem(RCodeSystem which, std::int32_t value) {
    if (which == RCodeSystem::Context) {
        context_ = value;
    } else if (which == RCodeSystem::Seed) {
        // Setting the seed also restarts the generator, so the same seed gives the same numbers
        // again.
        Reseed(value);
    } else {
        body_.Store(which, value);
    }
}

bool RCodeInterpreter::WriteGlobal(const RCodeStatement& statement, const std::string& name,
                                   std::int32_t value) {
    // A full dictionary refuses new names but still takes new values for those it holds.
    if (!HasRoomFor(name)) {
        return Fail(statement, "the robot's dictionary is full");
    }
    globals_[name] = value;
    return true;
}

bool RCodeInterpreter::HasRoomFor(const std::string& name) const {
    return globals_.contains(name) || globals_.size() < RCodeProgram::MAX_NAMES;
}

// Works strictly from left to right, without AND binding tighter: true OR false AND false is (true
// OR false) AND false, so false. The terms are read to the end even when the outcome is settled.
// An empty condition does not hold.
bool RCodeInterpreter::Holds(const std::vector<RCodeTerm>& condition) {
    bool holds = false;
    for (std::size_t i = 0; i < condition.size(); ++i) {
        const RCodeTerm& term = condition[i];
        const bool value = RCodeCompares(Value(term.left), term.compare, Value(term.right));
        holds = i == 0 ? value : term.orWithBefore ? holds || value : holds && value;
    }
    return holds;
}

void RCodeInterpreter::Reseed(std::int32_t seed) {
    seed_ = seed;
    random_.seed(static_cast<std::uint32_t>(seed));
}

std::int32_t RCodeInterpreter::Random(std::int32_t from, std::int32_t to) {
    // The bounds may come in either order.
    if (from > to) {
        std::swap(from, to);
    }
    // Both ends are included, so 3 to 5 is a range of 3. The width is taken in 64 bits because the
    // full 32-bit span has 4294967296 values, and it is at least 1, so the remainder below never
    // divides by zero.
    const std::uint64_t range =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(to) - from) + 1;
    return RCodeWrapped(from + static_cast<std::int64_t>(random_() % range));
}
