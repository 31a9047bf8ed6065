#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CAiboSocket;

// The robot's command port.
constexpr int AIBO_PORT = 21002;

// LinkState: where the command channel is. Stored as a plain integer so that any value
// has a text (GetStateText).
namespace LinkState {
constexpr int Disconnected = 0;
constexpr int Connecting = 1;
constexpr int Connected = 2;
constexpr int AwaitingAck = 3;
constexpr int TransferInProgress = 4;  // never entered; counts as busy
}  // namespace LinkState

// LinkChannel: how emoticons are enacted; any other value means no channel.
namespace LinkChannel {
constexpr int WiFi = 1;
constexpr int Sound = 2;
}  // namespace LinkChannel

// AiboModel: the link's numbering of the robot models (not the package bits).
namespace AiboModel {
constexpr int None = 0;
constexpr int Ers210 = 1;
constexpr int Ers31x = 2;
constexpr int Ers220 = 3;
constexpr int Ers7 = 4;
}  // namespace AiboModel

// Results of CAiboLink::Connect.
namespace ConnectResult {
constexpr int Connected = 0;
constexpr int Failed = 1;      // refused, unreachable, closed before the robot spoke
constexpr int WrongState = 2;  // the wait ended in another state than Connected
constexpr int NoSocketObject = 3;
constexpr int SocketRefused = 4;  // kept for callers; a Qt socket cannot be refused here
constexpr int RunFailed = 5;
constexpr int WatchdogFailed = 6;
}  // namespace ConnectResult

// How long the link waits for the robot. A robot that left the Wi-Fi, or a peer that
// accepts and never speaks, must not keep the link (and the program) waiting for ever.
constexpr int CONNECT_WAIT_MS = 10000;     // the connection and the robot's greeting
constexpr int ACK_WAIT_MS = 5000;          // each command's acknowledgement
constexpr int CLOSING_ACK_WAIT_MS = 2000;  // the watchdog-off answer while the program ends
// The communication log keeps this much of its newest text.
constexpr std::size_t COMM_LOG_LIMIT = 64 * 1024;

// Received bytes as the log shows them: printable ASCII, CR and LF as they are, every
// other byte as "<0x%02x>".
std::string RenderReceivedBytes(const char* data, std::size_t size);

// The one command channel to the robot: a TCP connection to the R-CODE console, one-line
// commands, any bytes from the robot taken as the acknowledgement of the last command.
// Everything runs on the GUI thread; waits run the event loop (platform/NestedWait), so
// timers, windows and the XMPP session go on meanwhile and may call the link again.
class CAiboLink {
  public:
    // port: where Connect goes from ApplySettings and PlayEmoticon (tests and tools give
    // another one).
    explicit CAiboLink(int port = AIBO_PORT);
    ~CAiboLink();
    CAiboLink(const CAiboLink&) = delete;
    CAiboLink& operator=(const CAiboLink&) = delete;

    // 0..6, see ConnectResult. Disconnects first when a connection exists.
    int Connect(const std::string& address, int port);
    // 0 written and acknowledged; 1 no text; 3 not connected, or the connection ended
    // (closed, not acknowledged in time, the application ending) before the answer came.
    int SendCommand(const std::string& text);
    // Tells the robot the PC leaves, waits for its answer, closes. Always 0.
    int Disconnect();
    // Emergency stop, then shut the robot down.
    int Halt();

    int GetState() const { return state_; }
    static std::string GetStateText(int state);
    // Why the last connection attempt or connection ended, as a sentence ("The connection
    // was refused."); empty while connected, after a disconnect asked for, or before any.
    const std::string& GetFailureText() const { return failure_; }
    // The state's text followed by the reason when the link is disconnected by a failure.
    std::string GetStatusText() const;

    // Pending values, taken over by ApplySettings.
    int SetModel(int model);
    int SetChannel(int channel);
    int SetAddress(const std::string& address);  // keeps at most 51 characters
    int ApplySettings();

    // 0 done; 1 no channel; 2 Wi-Fi connection failed; 3 sending failed.
    int PlayEmoticon(int number);
    // 0 done (also when the sound could not be played); 1 number outside 1 to 99.
    int PlayLocalSound(int soundNumber);

    int GetModel() const { return model_; }
    int GetChannel() const { return channel_; }
    const std::string& GetAddress() const { return address_; }
    // The newest COMM_LOG_LIMIT bytes of the log at most.
    std::string CommLog() const;
    bool HasSocket() const { return socket_ != nullptr; }
    // The current folder at construction, ending in "/"; empty when it was unknown.
    const std::string& BaseFolder() const { return baseFolder_; }

    // Tests shorten the waits; 0 or less keeps a value.
    void SetWaitLimits(int connectMs, int ackMs, int closingAckMs = 0);

  private:
    friend class CAiboSocket;
    // reason: empty when the connection was made, otherwise why it failed.
    void OnConnect(const std::string& reason);
    void OnClose();
    void OnReceive(CAiboSocket& socket);

    int ConnectAndStart(const std::string& address, int port);
    int SendEmoticon(int number);
    // Waits while the state is `state`, at most limitMs; at the limit the link drops the
    // connection with `timeoutText` as the reason.
    void WaitWhileState(int state, int limitMs, const std::string& timeoutText);
    void WaitForGreeting();
    // While the application ends nothing else may run: the answer is read from the socket
    // alone, for a short while.
    void WaitForAnswerWhileEnding();
    // Closes without a word to the robot and goes to state 0.
    void Drop(const std::string& reason);
    void AppendLog(const std::string& text);
    void ReleaseSocket();

    std::unique_ptr<CAiboSocket> socket_;
    int state_ = LinkState::Disconnected;
    std::string commLog_;  // may hold up to twice COMM_LOG_LIMIT; CommLog() cuts
    std::string failure_;
    int connectLimitMs_ = CONNECT_WAIT_MS;
    int ackLimitMs_ = ACK_WAIT_MS;
    int closingAckLimitMs_ = CLOSING_ACK_WAIT_MS;
    std::string baseFolder_;
    int port_;
    int model_ = AiboModel::None;
    int channel_ = LinkChannel::Sound;
    std::string address_;
    int pendingModel_ = AiboModel::None;
    int pendingChannel_ = LinkChannel::Sound;
    std::string pendingAddress_;
    int socketCallbacks_ = 0;           // > 0 while a notification of the socket is on the stack
    std::vector<int> queuedEmoticons_;  // arrived while connecting; sent once the program runs
};
