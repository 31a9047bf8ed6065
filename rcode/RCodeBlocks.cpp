// Blocks and labels: where each statement that jumps goes on.
#include "rcode/RCodeBlocks.h"

#include "rcode/RCodeLineError.h"

namespace {

// IF blocks are left out on purpose: Break counts only loops, so a BREAK inside an IF leaves the
// loop around it.
bool IsLoop(RCodeOp op) {
    return op == RCodeOp::While || op == RCodeOp::Repeat || op == RCodeOp::For || op == RCodeOp::Do;
}

// The word Finish names as missing. The default stands for IfThen, the only other operation that
// Add puts on the stack.
const char* Closer(RCodeOp op) {
    switch (op) {
        case RCodeOp::While:
            return "WEND";
        case RCodeOp::Repeat:
            return "UNTIL";
        case RCodeOp::For:
            return "NEXT";
        case RCodeOp::Do:
            return "LOOP";
        default:
            return "ENDIF";
    }
}

// The inverse pairing, used to check a closing statement against the innermost open block. Here
// the default stands for EndIf, as Add sends only the five closing operations to Close.
RCodeOp Opener(RCodeOp closer) {
    switch (closer) {
        case RCodeOp::Wend:
            return RCodeOp::While;
        case RCodeOp::Until:
            return RCodeOp::Repeat;
        case RCodeOp::Next:
            return RCodeOp::For;
        case RCodeOp::Loop:
            return RCodeOp::Do;
        default:
            return RCodeOp::IfThen;
    }
}

}  // namespace

bool IsRCodeStructure(RCodeOp op) {
    switch (op) {
        case RCodeOp::IfThen:
        case RCodeOp::Else:
        case RCodeOp::EndIf:
        case RCodeOp::For:
        case RCodeOp::Next:
        case RCodeOp::While:
        case RCodeOp::Wend:
        case RCodeOp::Repeat:
        case RCodeOp::Until:
        case RCodeOp::Do:
        case RCodeOp::Loop:
        case RCodeOp::Case:
            return true;
        default:
            return false;
    }
}

// Statements have to be added in program order, because blocks_ is a stack whose last entry is the
// innermost open block. Jumps forward are filled in later, when the statement that ends the block
// arrives.
std::string RCodeBlocks::Add(int index) {
    RCodeStatement& added = statements_[static_cast<std::size_t>(index)];
    switch (added.op) {
        case RCodeOp::IfThen:
        case RCodeOp::While:
        case RCodeOp::Repeat:
        case RCodeOp::For:
        case RCodeOp::Do:
            blocks_.push_back({added.op, index, -1, {}});
            return {};
        case RCodeOp::Else:
            // Only the innermost block counts: an ELSE is refused while a loop opened inside the
            // IF is still open, and so is a second ELSE for the same IF.
            if (blocks_.empty() || blocks_.back().op != RCodeOp::IfThen ||
                blocks_.back().elseIndex >= 0) {
                return RCodeLineError(added.line, "ELSE without IF ... THEN");
            }
            blocks_.back().elseIndex = index;
            // The IF's target is the first statement of the ELSE branch. With IF at 3, ELSE at 6
            // and ENDIF at 9, the IF gets 7 here and the ELSE gets 10 in Close; without the ELSE,
            // the IF itself would get 10.
            statements_[static_cast<std::size_t>(blocks_.back().index)].target = index + 1;
            return {};
        case RCodeOp::EndIf:
        case RCodeOp::Wend:
        case RCodeOp::Until:
        case RCodeOp::Next:
        case RCodeOp::Loop:
            return Close(added, index);
        case RCodeOp::Break:
        case RCodeOp::IfBreak:
            return Break(added, index);
        default:
            return {};
    }
}

std::string RCodeBlocks::Finish() const {
    if (!blocks_.empty()) {
        // With several blocks open, only the innermost is reported, at the line where it was
        // opened.
        const RCodeStatement& open = statements_[static_cast<std::size_t>(blocks_.back().index)];
        return RCodeLineError(open.line, open.words[0] + " without " + Closer(blocks_.back().op));
    }
    return {};
}

std::string RCodeBlocks::Close(RCodeStatement& statement, int index) {
    const RCodeOp opener = Opener(statement.op);
    if (blocks_.empty() || blocks_.back().op != opener) {
        return RCodeLineError(statement.line,
                              statement.words[0] + " without its opening statement");
    }
    // Copied, since pop_back destroys the entry while its index, elseIndex and breaks are still
    // needed.
    const Block block = blocks_.back();
    blocks_.pop_back();
    RCodeStatement& open = statements_[static_cast<std::size_t>(block.index)];
    if (opener == RCodeOp::IfThen) {
        if (block.elseIndex >= 0) {
            statements_[static_cast<std::size_t>(block.elseIndex)].target = index + 1;
        } else {
            open.target = index + 1;
        }
        return {};
    }
    // With the opening statement at 2 and the closing one at 5, the opening one gets target 6. The
    // closing one gets 3 for FOR and REPEAT and 2 for WHILE and DO. Where the closing statement is
    // the program's last, 6 is one past the end.
    open.target = index + 1;  // past the loop
    // WEND, LOOP and UNTIL go back to the condition, NEXT to the body.
    statement.target =
        opener == RCodeOp::For || opener == RCodeOp::Repeat ? block.index + 1 : block.index;
    // Keeps the opening statement within reach even where target skips it, as for NEXT.
    statement.otherTarget = block.index;
    // The BREAKs waited in the block because the loop's end was unknown when they were added.
    for (int at : block.breaks) {
        statements_[static_cast<std::size_t>(at)].target = index + 1;
    }
    return {};
}

std::string RCodeBlocks::Break(const RCodeStatement& statement, int index) {
    // Counts loops from the innermost outwards. BREAK:2 in a FOR inside a WHILE is stored with the
    // WHILE and gets its target when the WEND comes. A number of 0 or less matches no loop and
    // ends in the error below.
    int left = statement.number;
    int loops = 0;
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        if (IsLoop(it->op)) {
            ++loops;
            if (--left == 0) {
                it->breaks.push_back(index);
                return {};
            }
        }
    }
    if (loops == 0) {
        return RCodeLineError(statement.line, "BREAK outside a loop");
    }
    return RCodeLineError(statement.line, "BREAK:" + std::to_string(statement.number) + " inside " +
                                              std::to_string(loops) +
                                              (loops == 1 ? " loop" : " loops"));
}

// Needs the complete label map, as a jump may lead to a label further down. It stops at the first
// unknown label, with the statements before it already resolved.
std::string ResolveRCodeLabels(std::vector<RCodeStatement>& statements,
                               const std::unordered_map<std::string, int>& labels) {
    for (RCodeStatement& statement : statements) {
        auto resolve = [&](const std::string& label, int& into) -> std::string {
            // A statement may use only one of its two labels; for an empty one the target keeps
            // its value.
            if (label.empty()) {
                return {};
            }
            const auto found = labels.find(label);
            if (found == labels.end()) {
                return RCodeLineError(statement.line, "unknown label " + label);
            }
            into = found->second;
            return {};
        };
        // Other statements are passed over, so the targets RCodeBlocks gave to blocks and BREAKs
        // stay untouched.
        switch (statement.op) {
            case RCodeOp::Go:
            case RCodeOp::Call:
            case RCodeOp::IfCall:
            case RCodeOp::IfGo:
            case RCodeOp::JumpIf:
            case RCodeOp::OnCall:
                if (std::string problem = resolve(statement.label, statement.target);
                    !problem.empty()) {
                    return problem;
                }
                if (std::string problem = resolve(statement.otherLabel, statement.otherTarget);
                    !problem.empty()) {
                    return problem;
                }
                break;
            default:
                break;
        }
    }
    return {};
}
