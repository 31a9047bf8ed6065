// Subroutines and interrupts: CALL, ARG, RETURN and RET, and ONCALL, its cancelling and
// RESUME, with the frames they keep on the stack.
#include "rcode/RCodeInterpreter.h"

#include <algorithm>
#include <utility>

namespace {

// What a call frame takes of the stack besides its arguments and locals (where to go back,
// the context, the scope).
constexpr std::size_t FRAME_ENTRIES = 4;

}  // namespace

bool RCodeInterpreter::ExecuteCall(const RCodeStatement& statement) {
    const auto& v = statement.values;
    switch (statement.op) {
        case RCodeOp::Call:
            return Call(statement, statement.target);
        case RCodeOp::Arg: {
            // An interrupt routine gets no arguments, so ARG is refused there even when the
            // routine interrupted a subroutine that still has some to take.
            if (frames_.empty() || frames_.back().interrupt) {
                return Fail(statement, "ARG outside a subroutine");
            }
            Frame& frame = frames_.back();
            if (frame.argumentsTaken >= frame.arguments.size()) {
                return Fail(statement, "ARG finds no argument left (the CALL passed " +
                                           std::to_string(frame.arguments.size()) + ")");
            }
            // Arguments come in the order they were pushed: after PUSH:5, PUSH:7 and a CALL of
            // two, the first ARG takes 5 and the second 7.
            const std::int32_t value = frame.arguments[frame.argumentsTaken++];
            // A name that is already a local is overwritten and takes no new entry. PopFrame
            // subtracts locals.size(), so the count here must grow for new names alone.
            if (!frame.locals.contains(statement.variable)) {
                ++frameEntries_;
            }
            frame.locals[statement.variable] = value;
            return true;
        }
        case RCodeOp::Return:
            // The value is read here, before Return drops the frame, so RETURN can hand back a
            // local of the subroutine.
            return Return(statement,
                          v.empty() ? std::nullopt : std::optional<std::int32_t>(Value(v[0])),
                          std::nullopt);
        case RCodeOp::Ret:
            return Return(statement, std::nullopt, Value(v[0]));
        case RCodeOp::OnCall:
            return Register(statement);
        case RCodeOp::OnCallCancel: {
            // Cancels the newest registrations first. The count is capped, so cancelling 5 when 3
            // are registered leaves none instead of wrapping the size below zero.
            const auto count =
                std::min(oncalls_.size(), static_cast<std::size_t>(statement.number));
            oncalls_.resize(oncalls_.size() - count);
            return true;
        }
        default:  // Resume
            return Resume(statement);
    }
}

// Notes what the interrupted or calling code needs back. Call must take the arguments off values_
// first, because stackBase is the height PopFrame cuts the stack down to.
RCodeInterpreter::Frame RCodeInterpreter::CallerFrame() const {
    Frame frame;
    frame.returnTo = next_;
    frame.context = context_;
    frame.caseMatched = caseMatched_;
    frame.csetDone = csetDone_;
    frame.stackBase = values_.size();
    return frame;
}

// Leaves next_ alone, since RETURN and the kinds of RESUME each choose their own place to go on.
// The CASE and CSET flags come back too, so a routine's own runs do not disturb a run the caller
// is in.
void RCodeInterpreter::RestoreCaller(const Frame& frame) {
    context_ = frame.context;
    caseMatched_ = frame.caseMatched;
    csetDone_ = frame.csetDone;
}

bool RCodeInterpreter::Call(const RCodeStatement& statement, int target) {
    const auto argc = static_cast<std::size_t>(statement.number);
    // Counts what was pushed since the scope began, so a subroutine cannot pass on values that
    // belong to its caller.
    if (values_.size() - ScopeBase() < argc) {
        return Fail(statement, "CALL passes " + std::to_string(argc) + " values but finds " +
                                   std::to_string(values_.size() - ScopeBase()) + " pushed");
    }
    // Asks room for the frame alone: the arguments move from values_ to frameEntries_. With two
    // arguments, values_ shrinks by 2 and frameEntries_ grows by 6, a net 4.
    if (!StackRoom(statement, FRAME_ENTRIES)) {
        return false;
    }
    std::vector<std::int32_t> arguments(values_.end() - static_cast<std::ptrdiff_t>(argc),
                                        values_.end());
    values_.resize(values_.size() - argc);
    Frame frame = CallerFrame();
    frame.arguments = std::move(arguments);
    frameEntries_ += FRAME_ENTRIES + argc;
    frames_.push_back(std::move(frame));
    next_ = target;
    return true;
}

void RCodeInterpreter::PopFrame() {
    const Frame& frame = frames_.back();
    // Drops what the routine pushed and left behind. The minimum keeps resize from filling up with
    // zeros if the stack is already lower.
    values_.resize(std::min(values_.size(), frame.stackBase));
    // Must mirror what Call, CheckInterrupts, ARG and LOCAL added, or the room left would drift
    // with each call.
    frameEntries_ -= FRAME_ENTRIES + frame.arguments.size() + frame.locals.size();
    if (frame.interrupt) {
        --interrupts_;
    }
    // The frame reference ends here. The pop comes before the clean-up below so that
    // frames_.size() is already the caller's depth: going from 2 to 1 removes registrations of
    // depth 2.
    frames_.pop_back();
    // Registrations made inside the routine end with it.
    std::erase_if(oncalls_, [this](const OnCall& oncall) { return oncall.depth > frames_.size(); });
}

bool RCodeInterpreter::Return(const RCodeStatement& statement, std::optional<std::int32_t> value,
                              std::optional<std::int32_t> context) {
    if (frames_.empty()) {
        return Fail(statement, statement.words[0] + " without CALL");
    }
    const Frame& frame = frames_.back();
    if (frame.interrupt) {
        return Fail(statement,
                    statement.words[0] + " inside an interrupt routine (RESUME ends it)");
    }
    if (frame.argumentsTaken < frame.arguments.size()) {
        return Fail(statement, "the subroutine took " + std::to_string(frame.argumentsTaken) +
                                   " of its " + std::to_string(frame.arguments.size()) +
                                   " arguments (ARG takes each)");
    }
    // Everything needed from the frame is read before PopFrame destroys it.
    next_ = frame.returnTo;
    RestoreCaller(frame);
    // A context of 0 from RET means the caller keeps its own, restored just above.
    if (context && *context != 0) {
        context_ = *context;
    }
    PopFrame();
    // Pushed after the frame is gone; earlier, PopFrame would cut the value off with the routine's
    // leftovers.
    return !value || Push(statement, *value);
}

bool RCodeInterpreter::Register(const RCodeStatement& statement) {
    // The index comes from the address, so the statement must be the element inside the program's
    // own vector, not a copy.
    const int index = static_cast<int>(&statement - program_.statements().data());
    for (const OnCall& oncall : oncalls_) {
        // The same ONCALL met at another depth, as in a recursion, is a registration of its own.
        if (oncall.statement == index && oncall.depth == frames_.size()) {
            return true;  // met again (a loop, a resume to this line): registered already
        }
    }
    if (oncalls_.size() >= MAX_ONCALLS) {
        return Fail(statement, "more than " + std::to_string(MAX_ONCALLS) +
                                   " ONCALL registrations (ONCALL:-n cancels them)");
    }
    oncalls_.push_back({nextSerial_++, index, frames_.size()});
    return true;
}

void RCodeInterpreter::CheckInterrupts() {
    const auto& statements = program_.statements();
    // Registrations are tried oldest first, and the first whose condition holds starts its
    // routine; the others wait for a later check.
    for (const OnCall& oncall : oncalls_) {
        const RCodeStatement& registration = statements[static_cast<std::size_t>(oncall.statement)];
        if (!Holds(registration.condition)) {
            continue;
        }
        if (!StackRoom(registration, FRAME_ENTRIES)) {
            return;
        }
        Frame frame = CallerFrame();
        frame.interrupt = true;
        frame.oncallSerial = oncall.serial;
        frame.oncallStatement = oncall.statement;
        frame.oncallDepth = oncall.depth;
        // A registration of seven words carries its resume type in number; any other gets 0, a
        // plain return to the interrupted place.
        frame.resumeType = registration.words.size() == 7 ? registration.number : 0;
        frame.resumeTarget = registration.otherTarget;
        frameEntries_ += FRAME_ENTRIES;
        frames_.push_back(std::move(frame));
        ++interrupts_;
        next_ = registration.target;
        return;
    }
}

bool RCodeInterpreter::Resume(const RCodeStatement& statement) {
    if (frames_.empty() || !frames_.back().interrupt) {
        return Fail(statement, "RESUME outside an interrupt routine");
    }
    // A copy, because PopFrame destroys the original while its fields are still needed below.
    const Frame frame = frames_.back();
    const int type = frame.resumeType;
    if (type <= 1) {
        RestoreCaller(frame);
        PopFrame();
        next_ = type == 0 ? frame.returnTo : frame.resumeTarget;
        return true;
    }
    // 2 and 3 go back to the ONCALL's level, 4 and 5 start the program again.
    const std::size_t depth = type <= 3 ? frame.oncallDepth : 0;
    // Unwinds the interrupt frame and the subroutines above the target level, without restoring
    // their contexts. For an ONCALL made at depth 1 and an interrupt at depth 3, the fourth frame
    // down to the second are popped.
    while (frames_.size() > depth) {
        PopFrame();
    }
    // PopFrame cuts back to a frame's base, so values pushed outside any subroutine would
    // otherwise remain.
    if (depth == 0) {
        values_.clear();
    }
    const bool keepSameLevel = type == 3 || type == 5;
    // Forgets registrations made after the one that fired, but 3 and 5 keep those of the target
    // level. If serial 2 of 1, 2 and 3 fired, all at that level, type 2 drops 3 and type 3 keeps
    // it.
    std::erase_if(oncalls_, [&](const OnCall& oncall) {
        return oncall.serial > frame.oncallSerial && !(keepSameLevel && oncall.depth == depth);
    });
    // Type 2 runs the ONCALL line itself again, which Register accepts as already registered.
    next_ = type == 2 ? frame.oncallStatement : type == 4 ? 0 : frame.resumeTarget;
    return true;
}
