// The actions: PLAY with the queue of actions it fills, STOP and QUIT, the WAITs, SYNC.
#include "rcode/RCodeInterpreter.h"

#include <algorithm>

namespace {

// An action plays for 10 minutes at most, whatever the host says.
constexpr int MAX_ACTION_MS = 10 * 60 * 1000;

}  // namespace

// An action starts no earlier than the one before it ends, so end times never decrease and the
// search can stop at the first unfinished one. nowMs_ must be current.
void RCodeInterpreter::PruneActions() {
    while (!actions_.empty() && actions_.front().endsAt <= nowMs_) {
        actions_.pop_front();
    }
}

bool RCodeInterpreter::ExecuteAction(const RCodeStatement& statement) {
    switch (statement.op) {
        case RCodeOp::Play: {
            PruneActions();
            // The playing action counts towards the limit of 64 as well.
            if (actions_.size() >= MAX_QUEUED) {
                if (inConsole_) {
                    return Fail(statement, "the robot's queue of actions is full");
                }
                // The queue is full: PLAY waits for a place in it and comes again.
                --next_;
                // After pruning, the first action ends later than now, so Step sleeps until a
                // place is free and then runs this same PLAY again.
                wakeAt_ = actions_.front().endsAt;
                return true;
            }
            RCodePlay play;
            play.kind = statement.play;
            play.action = statement.action;
            std::size_t first = 0;
            if (statement.play == RCodePlayKind::Mwcid) {
                play.mwcid = Value(statement.values[0]);
                // The first value is the item itself, not an argument for it.
                first = 1;
            } else {
                play.name = statement.words[2];
            }
            if (statement.action != nullptr) {
                play.mwcid = statement.action->Mwcid(model_);
                play.argumentType = statement.action->arguments;
            } else if (statement.play == RCodePlayKind::TypedAction) {
                play.argumentType = static_cast<RCodeArguments>(statement.number);
            }
            play.text = "PLAY:" + statement.words[1] + ":" +
                        (play.name.empty() ? std::to_string(play.mwcid) : play.name);
            if (statement.play == RCodePlayKind::TypedAction) {
                play.text += ":" + std::to_string(statement.number);
            }
            for (std::size_t i = first; i < statement.values.size(); ++i) {
                play.arguments.push_back(Value(statement.values[i]));
                play.text += ":" + std::to_string(play.arguments.back());
            }
            if (statement.action != nullptr) {
                // The body takes the final pose as soon as the action is queued, not when it has
                // played.
                body_.Apply(*statement.action, play.arguments);
            }
            const int duration = std::clamp(host_.Play(play), 0, MAX_ACTION_MS);
            // At 1000 with the last action ending at 3000, a 500 ms action runs from 3000 to 3500;
            // with the queue idle at 4000, it runs from 4000 to 4500.
            const std::int64_t start = std::max(nowMs_, actionsEndAt_);
            actions_.push_back({start, start + duration});
            actionsEndAt_ = start + duration;
            return true;
        }
        case RCodeOp::Stop:
        case RCodeOp::Quit: {
            PruneActions();
            const bool atOnce = statement.op == RCodeOp::Quit;
            if (!atOnce && !actions_.empty() && actions_.front().startsAt <= nowMs_) {
                actions_.resize(1);  // the playing action finishes
                actionsEndAt_ = actions_.front().endsAt;
            } else {
                actions_.clear();
                // Setting the end to now lets a program that waits for the actions go on at its
                // next Step.
                actionsEndAt_ = nowMs_;
            }
            host_.StopActions(atOnce);
            return true;
        }
        case RCodeOp::Sleep: {
            const std::int32_t ms = Value(statement.values[0]);
            if (ms == 0) {  // WAIT:0 waits for the actions, as WAIT does
                // With nothing left to play the flag stays false, and the program continues in the
                // same slice.
                waitingForAction_ = actionsEndAt_ > nowMs_;
                return true;
            }
            if (ms < MIN_WAIT_MS || ms > MAX_WAIT_MS) {
                return Fail(statement, "WAIT takes 1 to 30000 ms, not " + std::to_string(ms));
            }
            // Only the time is noted here; Step returns it to the host at its next check.
            wakeAt_ = nowMs_ + ms;
            return true;
        }
        case RCodeOp::WaitAction:
            waitingForAction_ = actionsEndAt_ > nowMs_;
            return true;
        default:  // Sync
            // Step answers UNTIL_CONSOLE from here on, until Sync or Stop clears the flag.
            waitingForSync_ = true;
            host_.Tell("SYNC: the program waits for the PC to send SYNC");
            return true;
    }
}
