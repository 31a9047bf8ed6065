#include "app/Reconnector.h"

#include <algorithm>

bool Reconnector::IsFinal(XmppSession::ConnectResult connectResult) {
    // Only a connection that could not be opened or was lost on the way may go better
    // next time; the rest would fail the same way again (or give in to an attacker).
    return connectResult != XmppSession::ConnectResult::Ok &&
           connectResult != XmppSession::ConnectResult::OpenFailed;
}

std::int64_t Reconnector::DelayMs(int tries, double spread) {
    std::int64_t base = kFirstDelayMs;
    for (int i = 0; i < tries && base < kLongestDelayMs; ++i) {
        base *= 2;
    }
    base = std::min(base, kLongestDelayMs);
    const double factor = 0.9 + 0.2 * std::clamp(spread, 0.0, 1.0);
    return std::min(static_cast<std::int64_t>(static_cast<double>(base) * factor), kLongestDelayMs);
}

void Reconnector::LoggedIn(const Account& account, std::int64_t now) {
    account_ = account;
    tries_ = 0;
    quickLosses_ = 0;
    upSince_ = now;
    state_ = State::Online;
    lostReason_.clear();
    stopReason_.clear();
}

void Reconnector::Stop() {
    Forget();
    state_ = State::Off;
    tries_ = 0;
    quickLosses_ = 0;
    lostReason_.clear();
    stopReason_.clear();
}

void Reconnector::Forget() {
    // What was typed is not kept longer than needed.
    std::fill(account_.password.begin(), account_.password.end(), '\0');
    account_ = Account();
}

void Reconnector::LostForGood(const std::string& reason) {
    if (state_ != State::Online) {
        return;
    }
    lostReason_ = reason;
    stopReason_ = reason;
    Forget();
    state_ = State::Stopped;
}

void Reconnector::Lost(const std::string& reason, bool enabled, std::int64_t now, double spread) {
    if (state_ != State::Online) {
        return;
    }
    lostReason_ = reason;
    if (!enabled) {
        Forget();
        state_ = State::Off;
        return;
    }
    if (now - upSince_ >= kSteadyMs) {
        quickLosses_ = 0;
    }
    tries_ = quickLosses_++;
    failedSinceLoss_ = false;
    Schedule(now, spread);
}

void Reconnector::TryNow(std::int64_t now) {
    if (state_ == State::Waiting) {
        dueAt_ = now;
    }
}

const Reconnector::Account& Reconnector::Attempt() {
    state_ = State::Attempting;
    return account_;
}

void Reconnector::Attempted(XmppSession::ConnectResult connectResult, const std::string& text,
                            std::int64_t now, double spread) {
    if (state_ != State::Attempting) {
        return;  // stopped meanwhile
    }
    if (connectResult == XmppSession::ConnectResult::Ok) {
        // The count of quick losses goes on until this connection has lasted (see Lost).
        state_ = State::Online;
        upSince_ = now;
        return;
    }
    if (IsFinal(connectResult)) {
        Forget();
        state_ = State::Stopped;
        stopReason_ = text;
        return;
    }
    lostReason_ = text;
    // The server is out of reach, not taking logins and dropping them: the delays start
    // again from the first (unless the one just waited was it).
    if (!failedSinceLoss_) {
        failedSinceLoss_ = true;
        if (tries_ > 1) {
            tries_ = 0;
        }
    }
    Schedule(now, spread);
}

void Reconnector::Schedule(std::int64_t now, double spread) {
    dueAt_ = now + DelayMs(tries_, spread);
    ++tries_;
    state_ = State::Waiting;
}

ReconnectionText DescribeReconnection(const Reconnector& reconnector, std::int64_t now,
                                      const std::string& dueClock) {
    const std::string lost =
        reconnector.LostReason().empty() ? "The connection was lost." : reconnector.LostReason();
    switch (reconnector.state()) {
        case Reconnector::State::Waiting: {
            const std::int64_t seconds =
                std::max<std::int64_t>(0, (reconnector.DueAt() - now + 999) / 1000);
            return {"Not connected. Next try in " + std::to_string(seconds) + " s.",
                    lost + "\nNext try at " + dueClock + "."};
        }
        case Reconnector::State::Attempting:
            return {"Connecting again to " + reconnector.account().server + "...", lost};
        case Reconnector::State::Stopped:
            return {"Not connected. No more tries: log in again.",
                    reconnector.StopReason() + "\nNo more tries are made: log in again."};
        case Reconnector::State::Off:
        case Reconnector::State::Online:
            break;
    }
    return {};
}
