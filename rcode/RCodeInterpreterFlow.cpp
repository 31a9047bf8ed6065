// Where the program goes on: GO, the four IF forms, the loops, BREAK, and SWITCH, CSET and
// CASE with the context they set and test.
#include "rcode/RCodeInterpreter.h"

#include "rcode/RCodeArithmetic.h"

// A statement jumps by overwriting next_; where it is left alone, the program goes on with the
// following statement. False is returned when a write or a call fails.
bool RCodeInterpreter::ExecuteFlow(const RCodeStatement& statement) {
    const auto& v = statement.values;
    switch (statement.op) {
        case RCodeOp::IfThen:
        case RCodeOp::While:
        case RCodeOp::Until:
            if (!Holds(statement.condition)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::Go:
        case RCodeOp::Else:
        case RCodeOp::Wend:
        case RCodeOp::Break:
            next_ = statement.target;  // ELSE: the THEN part ran, skip this one
            return true;
        // Marks for other statements to jump to; nothing happens on reaching them.
        case RCodeOp::EndIf:
        case RCodeOp::Repeat:
            return true;
        case RCodeOp::IfCall:
            return Holds(statement.condition) ? Call(statement, statement.target) : true;
        case RCodeOp::IfBreak:
            if (Holds(statement.condition)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::IfGo:
            if (Holds(statement.condition)) {
                // A negative otherTarget means the IF has no ELSE label, and a failed condition
                // falls through to the next statement.
                next_ = statement.target;
            } else if (statement.otherTarget >= 0) {
                next_ = statement.otherTarget;
            }
            return true;
        case RCodeOp::Do:
            // Number 0 is a DO without a condition, 1 enters while the condition holds, and any
            // other number enters while it does not. With number 1 and a false condition, false !=
            // true, so the loop is skipped.
            if (statement.number != 0 && Holds(statement.condition) != (statement.number == 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::Loop:
            // The mirror of DO: it jumps back in the cases where DO would enter.
            if (statement.number == 0 || Holds(statement.condition) == (statement.number == 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::For: {
            const std::int32_t from = Value(v[0]);
            // The counter is set before step and limit are read, so a limit that names the counter
            // sees the new value.
            if (!Write(statement, statement.variable, statement.system, from)) {
                return false;
            }
            const std::int32_t step = v.size() > 2 ? Value(v[2]) : 1;
            const std::int32_t to = Value(v[1]);
            // A step of 0 counts as upwards. From 5 to 1 runs with step -1 and is skipped with
            // step 1.
            if (step >= 0 ? from > to : from < to) {
                next_ = statement.target;
            }
            return true;
        }
        case RCodeOp::Next: {
            const RCodeStatement& loop =
                program_.statements()[static_cast<std::size_t>(statement.otherTarget)];
            const auto& lv = loop.values;
            // Step and limit are read anew in each round, so changes the body makes to them take
            // effect.
            const std::int32_t step = lv.size() > 2 ? Value(lv[2]) : 1;
            const std::int32_t to = Value(lv[1]);
            const std::int32_t counter = VariableValue(loop);
            // Added in 64 bits and tested unwrapped: at 2147483647 with step 1 the sum exceeds any
            // limit and the loop ends, where a wrapped counter would run on.
            const std::int64_t after = static_cast<std::int64_t>(counter) + step;
            if (!Write(loop, loop.variable, loop.system, RCodeWrapped(after))) {
                return false;
            }
            if (step >= 0 ? after <= to : after >= to) {
                next_ = statement.target;
            }
            return true;
        }
        case RCodeOp::Switch:
            context_ = Value(v[0]);
            return true;
        case RCodeOp::ContextSet:
            // The first CSET of a run opens it again. After one has held, the rest of the run is
            // passed over without testing their conditions.
            if (statement.runStart) {
                csetDone_ = false;
            }
            if (!csetDone_ && Holds(statement.condition)) {
                context_ = Value(v[0]);
                csetDone_ = true;
            }
            return true;
        default: {  // Case
            if (statement.runStart) {
                caseMatched_ = false;
            }
            // With context 2, CASE:1 is skipped, CASE:2 runs and sets caseMatched_, and a
            // CASE:ELSE after them is skipped. The context is read at each row, so a statement
            // that changes it affects the rows that follow.
            const bool matches = statement.caseElse ? !caseMatched_ : context_ == Value(v[0]);
            if (matches && !statement.caseElse) {
                caseMatched_ = true;
            }
            if (!matches) {
                next_ = statement.target;
            }
            return true;
        }
    }
}
