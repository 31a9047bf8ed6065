/*
 * Drives one TCP command channel as a state machine. A call such as Connect or SendCommand sets a
 * waiting state and then waits until a socket notification (OnConnect, OnClose or OnReceive)
 * changes state_. Received bytes go to the log and turn a busy state into Connected; a timeout or
 * a lost connection leads to Disconnected with a reason in failure_. Most waits run the event
 * loop, so other calls can come in meanwhile and state_ has to be read again after each one.
 */
#include "aibo/AiboLink.h"

#include <utility>

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "aibo/AiboSocket.h"
#include "platform/NestedWait.h"

namespace {

constexpr std::size_t MAX_ADDRESS_LENGTH = 51;
constexpr qint64 RECEIVE_BLOCK = 1024;
constexpr unsigned long RUN_PAUSE_MS = 500;

const char* const DISCONNECTED_WARNING = "* * * Trying to send data while disconnected\r\n";
const char* const BUSY_WARNING = "* * * Trying to send data while busy\r\n";
const char* const CLOSED_BY_ROBOT = "The robot closed the connection.";
const char* const ENDING = "The program is ending.";

// Whole seconds are shown as seconds, anything else as milliseconds: 5000 gives "5 s", 1500 gives
// "1500 ms".
std::string Seconds(int ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The error_code overload reports a failure instead of throwing. The closing slash lets
// PlayLocalSound append a relative path directly.
std::string CurrentFolder() {
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (error || folder.empty()) {
        return {};
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The states that received bytes turn into Connected. Disconnected is not among them, so late
// bytes cannot revive a link that was dropped.
bool IsBusy(int state) {
    return state == LinkState::Connecting || state == LinkState::AwaitingAck ||
           state == LinkState::TransferInProgress;
}

}  // namespace

std::string RenderReceivedBytes(const char* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // A plain char may be signed: 0xE9 would then be negative and widen to 0xffffffe9 in the
        // formatted text.
        const auto byte = static_cast<unsigned char>(data[i]);
        if ((byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\n') {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "<0x%02x>", byte);
            text += escaped;
        }
    }
    return text;
}

CAiboLink::CAiboLink(int port) : baseFolder_(CurrentFolder()), port_(port) {}

// Disconnect says goodbye only on a live link. ReleaseSocket then covers the socket object that
// OnClose leaves behind when it only changes the state.
CAiboLink::~CAiboLink() {
    if (state_ != LinkState::Disconnected) {
        Disconnect();
    }
    ReleaseSocket();
}

void CAiboLink::SetWaitLimits(int connectMs, int ackMs, int closingAckMs) {
    if (connectMs > 0) {
        connectLimitMs_ = connectMs;
    }
    if (ackMs > 0) {
        ackLimitMs_ = ackMs;
    }
    if (closingAckMs > 0) {
        closingAckLimitMs_ = closingAckMs;
    }
}

std::string CAiboLink::GetStatusText() const {
    std::string text = GetStateText(state_);
    if (state_ == LinkState::Disconnected && !failure_.empty()) {
        text += " " + failure_;
    }
    return text;
}

std::string CAiboLink::CommLog() const {
    return commLog_.size() <= COMM_LOG_LIMIT ? commLog_
                                             : commLog_.substr(commLog_.size() - COMM_LOG_LIMIT);
}

void CAiboLink::AppendLog(const std::string& text) {
    commLog_ += text;
    // Cut only when twice the limit is reached, so each byte is moved once on average.
    if (commLog_.size() > 2 * COMM_LOG_LIMIT) {
        commLog_.erase(0, commLog_.size() - COMM_LOG_LIMIT);
    }
}

std::string CAiboLink::GetStateText(int state) {
    switch (state) {
        case LinkState::Disconnected:
            return "Disconnected.";
        case LinkState::Connecting:
            return "Connecting...";
        case LinkState::Connected:
            return "Connected.";
        case LinkState::AwaitingAck:
            return "Awaiting command acknowledge...";
        case LinkState::TransferInProgress:
            return "Transfer in progress...";
        default:
            return "* * * Error - Unknown state * * *";
    }
}

// Returns nothing: callers read state_ afterwards, where Disconnected covers a timeout, a closed
// connection and the ending program alike.
void CAiboLink::WaitWhileState(int state, int limitMs, const std::string& timeoutText) {
    switch (WaitWhile([this, state] { return state_ == state; }, limitMs)) {
        case WaitEnd::ApplicationEnding:
            // The quit request has already reached every running loop; the link just lets go.
            state_ = LinkState::Disconnected;
            failure_ = ENDING;
            break;
        case WaitEnd::TimedOut:
            Drop(timeoutText);
            break;
        case WaitEnd::Done:
            break;
    }
}

void CAiboLink::WaitForGreeting() {
    WaitWhileState(LinkState::Connecting, connectLimitMs_,
                   "The robot did not answer within " + Seconds(connectLimitMs_) + ".");
}

void CAiboLink::WaitForAnswerWhileEnding() {
    // One deadline for the whole loop: each turn waits only for the time that remains, so several
    // wake-ups cannot stretch the limit.
    QDeadlineTimer deadline(closingAckLimitMs_);
    while (state_ == LinkState::AwaitingAck && socket_ && !deadline.hasExpired()) {
        // Emits readyRead (or disconnected) inside, which brings the state back.
        if (!socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
    }
    // Still AwaitingAck means that neither bytes nor a close came in; otherwise a notification has
    // already set the state and, for a close, the reason.
    if (state_ == LinkState::AwaitingAck) {
        Drop("The robot did not acknowledge within " + Seconds(closingAckLimitMs_) + ".");
    }
}

void CAiboLink::Drop(const std::string& reason) {
    // Released first: this detaches the notifications, so OnClose cannot replace the reason given
    // here.
    ReleaseSocket();
    state_ = LinkState::Disconnected;
    failure_ = reason;
}

int CAiboLink::Connect(const std::string& address, int port) {
    const int result = ConnectAndStart(address, port);
    // Emoticons that came in while connecting wait for RUN and the watchdog: the robot's
    // program starts afresh on RUN and would forget a variable set before it.
    const std::vector<int> queued = std::exchange(queuedEmoticons_, {});
    // Sending runs the event loop, where further calls may queue numbers, so the loop walks a
    // local list that cannot change. After a failed connect the numbers are discarded.
    if (result == ConnectResult::Connected) {
        for (int number : queued) {
            SendEmoticon(number);
        }
    }
    return result;
}

// Goes through greeting, RUN, a pause and watchdog on, in that order; each step needs the one
// before it. Failed steps release the socket on the way out, or leave it to the next connect,
// Disconnect or the destructor.
int CAiboLink::ConnectAndStart(const std::string& address, int port) {
    if (state_ != LinkState::Disconnected) {
        Disconnect();
    }
    ReleaseSocket();  // one left behind by a closed connection
    if (IsApplicationEnding()) {
        // Nobody would wait for this connection: open none.
        failure_ = ENDING;
        return ConnectResult::Failed;
    }
    state_ = LinkState::Connecting;
    failure_.clear();
    try {
        socket_ = std::make_unique<CAiboSocket>(*this);
    } catch (const std::bad_alloc&) {
        state_ = LinkState::Disconnected;
        return ConnectResult::NoSocketObject;
    }
    // Only starts the connection. One limit covers both the connecting and the greeting, as the
    // state stays Connecting until the first bytes arrive.
    socket_->connectToHost(QString::fromStdString(address), static_cast<quint16>(port));
    WaitForGreeting();

    if (state_ == LinkState::Disconnected) {
        // The state is already Disconnected, so this sends nothing; it releases the socket and
        // keeps failure_ for the status text.
        Disconnect();
        return ConnectResult::Failed;
    }
    if (state_ != LinkState::Connected) {
        Disconnect();
        return ConnectResult::WrongState;
    }
    if (SendCommand("RUN") != 0) {
        Disconnect();
        return ConnectResult::RunFailed;
    }
    // The robot's program needs a moment after RUN before it reads its variables.
    QThread::msleep(RUN_PAUSE_MS);
    if (state_ != LinkState::Connected) {
        // Lost while RUN was answered: the watchdog never went out, so this is no success.
        return ConnectResult::Failed;
    }
    if (SendCommand("SET:__cmrcode_connectionWatchdog:1") != 0) {
        Disconnect();
        return ConnectResult::WatchdogFailed;
    }
    return ConnectResult::Connected;
}

int CAiboLink::SendCommand(const std::string& text) {
    if (text.empty()) {
        return 1;
    }
    if (state_ == LinkState::Disconnected) {
        AppendLog(DISCONNECTED_WARNING);
        return 3;
    }
    // Only a warning: the command goes out all the same, so Halt is not held back by a command
    // still waiting for its answer.
    if (state_ != LinkState::Connected) {
        AppendLog(BUSY_WARNING);
    }
    // Set before the write, because OnReceive changes only a busy state and the wait below ends
    // when AwaitingAck is left.
    state_ = LinkState::AwaitingAck;
    if (socket_) {
        // The text and its line feed as two writes, each handed to the network at once.
        socket_->write(text.data(), static_cast<qint64>(text.size()));
        socket_->flush();
        socket_->write("\n", 1);
        socket_->flush();
    }
    if (IsApplicationEnding()) {
        WaitForAnswerWhileEnding();
    } else {
        WaitWhileState(LinkState::AwaitingAck, ackLimitMs_,
                       "The robot did not acknowledge within " + Seconds(ackLimitMs_) + ".");
    }
    return state_ == LinkState::Disconnected ? 3 : 0;
}

int CAiboLink::Disconnect() {
    // Noted before the command, which can itself end in Disconnected with a timeout text. That
    // text is cleared too, since leaving was asked for.
    const bool live = state_ != LinkState::Disconnected;
    if (live) {
        SendCommand("SET:__cmrcode_connectionWatchdog:0");
    }
    ReleaseSocket();
    state_ = LinkState::Disconnected;
    if (live) {
        failure_.clear();  // the link was asked to leave: no failure to tell
    }
    return 0;
}

int CAiboLink::Halt() {
    // Two lines sent as one command with one wait. SendCommand adds its own line feed, so an empty
    // line follows HALT.
    return SendCommand("!\nHALT\n");
}

int CAiboLink::SetModel(int model) {
    pendingModel_ = model;
    return 0;
}

int CAiboLink::SetChannel(int channel) {
    pendingChannel_ = channel;
    return 0;
}

int CAiboLink::SetAddress(const std::string& address) {
    pendingAddress_ = address.substr(0, MAX_ADDRESS_LENGTH);
    return 0;
}

int CAiboLink::ApplySettings() {
    // Wi-Fi needs no disconnect here, since Connect closes an existing connection itself.
    if (pendingChannel_ != LinkChannel::WiFi) {
        Disconnect();
    }
    // Taken over before Connect, so that a PlayEmoticon call arriving during its wait already sees
    // the Wi-Fi channel and queues its number. The result of Connect is not passed on; the status
    // text tells of a failure.
    model_ = pendingModel_;
    channel_ = pendingChannel_;
    address_ = pendingAddress_.substr(0, MAX_ADDRESS_LENGTH);
    if (channel_ == LinkChannel::WiFi) {
        Connect(address_, port_);
    }
    return 0;
}

void CAiboLink::ReleaseSocket() {
    if (!socket_) {
        return;
    }
    // Detached before closing, or the link's own close would arrive in OnClose and be reported as
    // the robot's.
    socket_->Detach();
    socket_->disconnectFromHost();
    // deleteLater takes over ownership from the unique_ptr, so HasSocket is false at once while
    // the object lives on until control is back in the event loop.
    if (socketCallbacks_ > 0) {
        // Its own notification is still running further up the stack.
        socket_.release()->deleteLater();
    } else {
        socket_.reset();
    }
}

namespace {

// Counts up for its lifetime, so the early return in OnReceive counts down as well. Nested
// notifications give 2, then 1, then 0. A copy would count down twice for one count up, hence none
// is allowed.
class CallbackScope {
  public:
    explicit CallbackScope(int& depth) : depth_(depth) { ++depth_; }
    ~CallbackScope() { --depth_; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

  private:
    int& depth_;
};

}  // namespace

// An empty reason changes nothing: a TCP connection alone is not enough, and the state stays
// Connecting until OnReceive gets the greeting.
void CAiboLink::OnConnect(const std::string& reason) {
    if (!reason.empty()) {
        state_ = LinkState::Disconnected;
        failure_ = reason;
    }
}

// Only the state changes, which ends any running wait. The socket object stays, as this runs
// inside its own signal.
void CAiboLink::OnClose() {
    state_ = LinkState::Disconnected;
    failure_ = CLOSED_BY_ROBOT;
}

void CAiboLink::OnReceive(CAiboSocket& socket) {
    CallbackScope scope(socketCallbacks_);
    // One notification may stand for several blocks: Qt tells only of new data.
    do {
        char block[RECEIVE_BLOCK];
        // A burst of 2500 bytes is read as 1024, 1024 and 452. The first block already ends the
        // busy state; the others only add to the log.
        const qint64 size = socket.read(block, RECEIVE_BLOCK);
        if (size < 0) {
            Disconnect();
            return;
        }
        AppendLog(RenderReceivedBytes(block, static_cast<std::size_t>(size)));
        if (IsBusy(state_)) {
            state_ = LinkState::Connected;
        }
    } while (socket.bytesAvailable() > 0);
}
