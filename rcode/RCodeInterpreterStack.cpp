// The stack: PUSH, POP, DUP, JT and JF, and the arithmetic and RND on it; the room the
// robot's stack has, which calls, arguments and locals share.
#include "rcode/RCodeInterpreter.h"

#include "rcode/RCodeArithmetic.h"

bool RCodeInterpreter::ExecuteStack(const RCodeStatement& statement) {
    const auto& v = statement.values;
    std::int32_t a = 0;
    std::int32_t b = 0;
    switch (statement.op) {
        case RCodeOp::Push:
            return Push(statement, Value(v[0]));
        case RCodeOp::Pop:
            if (!PopValue(statement, a)) {
                return false;
            }
            // POP without a variable just discards the value.
            return statement.variable.empty() ||
                   Write(statement, statement.variable, statement.system, a);
        case RCodeOp::Dup:
            // Popping first gives DUP the empty-stack check; the two pushes then leave the stack
            // one entry higher.
            return PopValue(statement, a) && Push(statement, a) && Push(statement, a);
        case RCodeOp::JumpIf:
            if (!PopValue(statement, a)) {
                return false;
            }
            // Number 1 jumps on a value other than zero, any other number on zero.
            if ((a != 0) == (statement.number == 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::StackRandom:
            // With one operand the range runs from 0 to that value, both included.
            return Push(statement,
                        v.size() == 2 ? Random(Value(v[0]), Value(v[1])) : Random(0, Value(v[0])));
        default: {  // StackArith: the second value popped, op, the first
            const bool unary =
                statement.arith == RCodeArith::Not || statement.arith == RCodeArith::LNot;
            // The top of the stack is the right operand: after pushing 7 and then 2, b is 2 and a
            // is 7. NOT and LNOT take b alone, and a stays 0.
            if (!PopValue(statement, b) || (!unary && !PopValue(statement, a))) {
                return false;
            }
            const auto result = RCodeArithmetic(statement.arith, a, b);
            if (!result) {
                return Fail(statement, "division by zero");
            }
            return Push(statement, *result);
        }
    }
}

// Checks the room but reserves nothing; the caller must then grow values_ or frameEntries_ by the
// same amount. Filling the stack exactly to MAX_STACK is still allowed.
bool RCodeInterpreter::StackRoom(const RCodeStatement& statement, std::size_t more) {
    if (values_.size() + frameEntries_ + more > MAX_STACK) {
        return Fail(statement,
                    "stack overflow: the robot's stack holds " + std::to_string(MAX_STACK) +
                        " entries (a recursion without end, or GO out of a subroutine?)");
    }
    return true;
}

bool RCodeInterpreter::Push(const RCodeStatement& statement, std::int32_t value) {
    if (!StackRoom(statement, 1)) {
        return false;
    }
    values_.push_back(value);
    return true;
}

bool RCodeInterpreter::PopValue(const RCodeStatement& statement, std::int32_t& value) {
    // Stops at the base of the current scope, so a subroutine cannot pop its caller's values. On
    // failure the value passed in stays unchanged.
    if (values_.size() <= ScopeBase()) {
        return Fail(statement, statement.words[0] + " finds nothing pushed" +
                                   (frames_.empty() ? "" : " in this subroutine"));
    }
    value = values_.back();
    values_.pop_back();
    return true;
}
