#pragma once

#include <QBasicTimer>
#include <QObject>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "aibo/AiboLink.h"
#include "aibo/LinkSettings.h"
#include "app/Conversation.h"
#include "app/ConversationHistory.h"
#include "app/Reconnector.h"
#include "app/UserQuestions.h"
#include "chat/ChatLines.h"
#include "chat/EnactPolicy.h"
#include "emoticons/EmoticonStore.h"
#include "emoticons/PackageScan.h"
#include "history/ArchiveCatchUp.h"
#include "platform/Prompts.h"
#include "roster/RosterList.h"
#include "settings/ServerHistory.h"
#include "settings/SettingsStore.h"
#include "xmpp/XmppSession.h"

// The program's controller, without any window: it owns the session, the robot link, the
// emoticon store, the enact policy and the reconnector, and every 200 ms its tick brings
// the roster, incoming and outgoing chat lines, the title and the robot together. Views
// learn what to show from its signals and hand it what the user does through its calls;
// what it must ask the user and wait for goes to the IUserQuestions a view installs.
//
// Everything runs on the GUI thread, but for the reading of the emoticon folder (a worker of
// EmoticonScan()). Waits (a modal question, the robot's answer, a login) run the event loop,
// so ticks and calls may come in again meanwhile; each step reads the queues afresh.
//
// Its parts live in files of their own: Dispatcher.cpp (the tick, the roster copy, the
// robot and the switches), DispatcherChat.cpp (conversations and buddies),
// DispatcherPeers.cpp (what buddies' messages say besides lines, and the user's chat
// states), DispatcherHistory.cpp (the account's conversation history, which every line
// shown goes into), DispatcherArchive.cpp (the server's archive, fetched at each login) and
// DispatcherLogin.cpp (logging in and out, and in again after a lost connection).
class Dispatcher : public QObject {
    Q_OBJECT

  public:
    static constexpr int kTickMs = 200;
    // How many conversations messages may open in one tick: a flood of buddies writing at
    // once opens their windows a few at a time, the rest wait in order with their lines.
    static constexpr int kOpenedPerTick = 3;

    // What a login is made with, as the login dialog takes it.
    struct LoginAttempt {
        std::string server;  // as typed, "host" or "host:port"; empty: the dialog's default
        std::string username;
        std::string password;
        bool remember = false;
        bool connectOnStartup = false;
    };

    // aiboPort: where the robot link connects (tests give their robot's port); none takes
    // "Port" of the settings' "AIBO", AIBO_PORT when that is absent. The emoticon folder is
    // the one of the current folder now, even if the current folder changes before the
    // packages are read.
    explicit Dispatcher(std::optional<int> aiboPort = std::nullopt, QObject* parent = nullptr);
    ~Dispatcher() override;

    // Who answers the questions; none (the start) answers them as Later, No and by running
    // the attempt.
    void SetQuestions(IUserQuestions* questions) { questions_ = questions; }

    // Reads the settings and the robot link they keep, then ticks every 200 ms until Stop,
    // which also drops the lines still waiting to be enacted.
    void Start();
    void Stop();
    bool Running() const { return timer_.isActive(); }
    // One tick. In this order: start reading the packages (the first tick only); ask the
    // session whether it is connected (which completes a connection loss reported since the
    // last tick); tell the views when the roster copy or the connection changed (and give
    // the memory of a session that ended back to the system); let the reconnector see a
    // lost connection; deliver the queued messages (opening at most kOpenedPerTick
    // conversations, those that waited first), kept in the history first, then what else
    // the buddies' messages said (chat states, receipts, bounces, invitations, the user's
    // lines from other devices); merge what the server's archive answered; show one notice
    // of the session, or else one of the history; send at most one pending line of each
    // conversation (while logged out, show the lines that wait), and "paused" where the
    // user stopped typing; refresh the title and what the reconnector does; try to
    // reconnect when that is due; tell a failed save of the settings.
    void Tick();
    // The user stops typing for this many ticks (5 s) and the buddy is told "paused".
    static constexpr int kPausedAfterTicks = 25;

    // The session's roster callback: the list becomes the roster copy (the session's own
    // list is copied when next needed) and the views hear of it on the next tick. Always 0.
    int OnRosterChanged(RosterList* list);

    // Conversations. The chat with the roster's buddy of that JID; nothing when there is
    // none.
    void OpenChatForJid(const std::string& jid);
    // The buddy's pending request is asked first; "No" refuses it and opens nothing. An open
    // conversation takes the focus, any other opens.
    void OpenChat(RosterItem item);
    // A view no longer shows the conversation (its window closed); lines still pending
    // still go. 0, or 1 when no open conversation has that JID.
    int CloseConversation(const std::string& jid);
    // A line the user typed for the buddy's open conversation; sent by a later tick, one a
    // tick. Typed while logged out, it is shown as waiting and goes, marked as sent late,
    // once the same account is logged in again. A line for a conversation that is not open
    // is dropped.
    void EnterLine(const std::string& jid, const std::string& line);
    // Lines typed that have not gone yet, in every conversation and from every account: they
    // live in memory only, so ending the program now loses them.
    std::size_t UnsentLineCount() const;
    // The buddy's conversation (open or closed since); none before it was first opened.
    const Conversation* FindConversation(const std::string& jid) const;
    // How many buddies' messages wait for their conversation to open.
    std::size_t WaitingConversations() const;
    // The user changed what stands in the input box of the buddy's open conversation (empty:
    // nothing is left there). The buddy's client, where it takes chat states, learns that
    // the user is composing, and "active" again when the box is emptied.
    void InputEdited(const std::string& jid, bool empty);
    // The chat with that buddy, whether or not the roster still has them (a line of the
    // history was chosen).
    void OpenConversation(const std::string& jid);

    // The history of the account logged in: opened by a login (while Preferences keep a
    // history), closed by a logout. Every line shown is kept there, and the chat windows read
    // their past from it.
    ConversationHistory& History() { return history_; }
    // The account Delete History deletes from: the open history's, else the last login's
    // (empty before the first one).
    std::string HistoryAccount() const;
    // Deletes that account's conversation with the buddy, or with an empty JID every one of
    // them, also while no history is kept (what was stored before): the windows hear of it
    // (HistoryDeleted). False when it could not be done.
    bool DeleteHistory(const std::string& jid);
    // The accounts on these servers (host names) with a history on this computer, and their
    // histories removed (the open one closed first): those of which a file stays.
    std::vector<std::string> AccountsWithHistory(const std::vector<std::string>& servers) const;
    std::vector<std::string> RemoveHistories(const std::vector<std::string>& accounts);
    // The catch-up with the server's archive of this login: none before the account said
    // it keeps one (or while logged out). Its limits: those of ArchiveCatchUp unless set.
    const ArchiveCatchUp* CatchUp() const { return catchUp_.get(); }
    void SetArchiveLimits(const ArchiveCatchUp::Limits& limits) { archiveLimits_ = limits; }

    // Buddies. 0 and the roster copy's item of that JID; 1 when there is none.
    int FindItem(const std::string& jid, RosterItem& item) const;
    // Puts the buddy on the roster (nickname: the JID when empty; group: "Unfiled" when
    // empty) and asks to see its presence; it is listed once the server's push has come.
    void AddBuddy(const std::string& jid, const std::string& nickname, const std::string& group);
    // Asks the server to remove the buddy: 0, or 1 when the roster copy has no such buddy.
    // The item goes when the server confirms the removal with a push.
    int RemoveBuddy(const std::string& jid);
    // A roster set with the new name or group: 0 sent; 1 not (no such buddy, only a request,
    // or the session could not send it). RenameGroup: 0 when any of its buddies was moved.
    int RenameBuddy(const std::string& jid, const std::string& name);
    int MoveBuddy(const std::string& jid, const std::string& group);
    int RenameGroup(const std::string& group, const std::string& name);

    // Logging in and out. What the login dialog offers: a login that failed in this run as
    // it was typed, else what the last successful login stored.
    LoginAttempt LoginToOffer();
    // ConnectAndAnnounce and, on success, the history: the result of Connect. A failed
    // login is kept for LoginToOffer.
    XmppSession::ConnectResult LogIn(const LoginAttempt& input, ServerHistory& history,
                                     int status = PresenceAvailable);
    // The login of the last successful account with its remembered password, in the status
    // the user was last in: the result of Connect, or ConnectResult::BadArguments when no password
    // or server is remembered.
    XmppSession::ConnectResult LogInWithStoredAccount();
    // Connects (asking about a certificate that does not verify), sets ownJid, announces the
    // user in that status (a PresenceState) and stores what a successful login stores; the
    // secret store is not waited for. A failure is told (Notice).
    XmppSession::ConnectResult ConnectAndAnnounce(const std::string& server, int port,
                                                  const std::string& username,
                                                  const std::string& password, bool remember,
                                                  bool connectOnStartup,
                                                  int status = PresenceAvailable);
    void Logout();
    // The resource every login of this installation asks for: "pawpalio-" and four letters
    // or digits, chosen for the first login and kept in the settings once a login succeeded
    // with it, so that copies of the program on other computers share an account without
    // taking its connection.
    std::string InstallationResource();
    // Sends the presence of that PresenceState; on success it is Status(), and the status
    // the next login at start-up comes back in.
    void SendStatus(int state);
    // A blocking call to the server runs the event loop: commands wait for it.
    bool Busy() const { return busy_ > 0; }
    // The user takes over: no more tries to reconnect.
    void StopReconnecting();
    // "Reconnect now": while the next try waits, it is made at once. CanReconnectNow: whether
    // one waits.
    bool CanReconnectNow() const;
    void ReconnectNow();
    // Runs `command` now (false), or, while a try to reconnect waits for the server, ends
    // that wait and runs it once the try is over (true).
    bool DeferWhileReconnecting(std::function<void()> command);

    // The robot. The link as the settings keep it, when the AIBO Configuration dialog was
    // ever confirmed; otherwise it stays as it starts, on the Sound channel.
    void ApplyStoredAiboLink();
    void ApplyAiboSettings(int model, int channel, const std::string& address);
    // What the dialog confirmed, kept and stored.
    void StoreAiboLink(const AiboLinkSettings& chosen);
    // Whether a received trigger of the package is enacted: when it is installed on the
    // stick, and with the Sound channel also when it is ticked for the model chosen in
    // Select Emoticons (no stick needed to hear it).
    bool Playable(const EmoticonPackage& package) const;
    // Plays the package at that list position, when it is still there and playable: with
    // the Sound channel its own sound for the chosen model (an installed package without
    // one: its numbered sound), over Wi-Fi its number on the robot.
    void PlayPackage(std::size_t position);
    // Starts reading the emoticon folders (the shipped one and the user's), the first time
    // only; the store holds their packages with the saved catalogue once EmoticonScan() has
    // Finished. Lines that come meanwhile are shown at once; their triggers are looked up, in
    // order, when the packages are there.
    void LoadPackages();

    // Switches and settings. "&Enact Emoticons": whether received triggers are enacted.
    void SetEnactEmoticons(bool on) { enactEmoticons_ = on; }
    // The switches of the Preferences dialog, stored; switched off, reconnecting stops.
    // "Keep a history" switched off closes the history (what it stored stays); switched on
    // while logged in, it opens at once and keeps the lines from then on (the server's
    // archive is fetched at the next login: the windows showed what came meanwhile).
    void SavePreferences(const MainWindowSettings& chosen);
    // Says, once in a run, that the settings file could not be written.
    void TellSaveFailure();

    // What it holds.
    const std::string& OwnJid() const { return ownJid_; }  // of the last successful login
    bool EnactEmoticons() const { return enactEmoticons_; }
    int Status() const { return status_; }  // the presence last sent
    const MainWindowSettings& Settings() const { return settings_; }
    const AiboLinkSettings& AiboSettings() const { return aibo_; }
    const RosterList& RosterCopy() const { return rosterCopy_; }
    const Reconnector& Reconnection() const { return reconnector_; }
    // "user@server - Pawpalio" while connected, "(not connected) - Pawpalio" otherwise.
    const std::string& Title() const { return title_; }
    // The session, made when first needed (the first login), which opens the session's
    // module with the network libraries; a start without a login loads none of them.
    XmppSession& Session();
    // Logged in now; false (and nothing made) before the first login.
    bool Connected();
    CAiboLink& AiboLink() { return aiboLink_; }
    EmoticonStore& Emoticons() { return emoticons_; }
    PackageScan& EmoticonScan() { return packageScan_; }
    EnactPolicy& EnactChoices() { return enactPolicy_; }

  signals:
    // A conversation opens: a view shows it (and the user may type into it).
    void ConversationOpened(const std::string& bareJid);
    // The user asked again for an open conversation: its window takes the focus.
    void ConversationFocused(const std::string& bareJid);
    // A conversation closed without its view: another account logged in, and a window of
    // the one before would show and send in the wrong name. Lines typed there that wait for
    // the connection go at the next login of their own account.
    void ConversationClosed(const std::string& bareJid);
    // The conversation's lines were deleted from the history (an empty JID: those of every
    // conversation): its window forgets what it shows.
    void HistoryDeleted(const std::string& bareJid);
    // A message comes for a buddy whose conversation is not open: the main window comes back
    // before it opens.
    void AttentionWanted();
    // A line of an open conversation: received, the user's own, or a notice. Lines are kept
    // in the history first (historyId says where; 0 when no history keeps it, and for
    // notices); a line the history held already, and so was shown already, does not come
    // again.
    void LineAdded(const ChatLine& line);
    // The buddy's client says the user's line of that id (ChatLine::id) arrived.
    void LineDelivered(const std::string& bareJid, const std::string& lineId);
    // What the buddy is doing in the conversation, as the window shows it ("Rex is
    // typing…"); empty: nothing to show.
    void BuddyStateChanged(const std::string& bareJid, const std::string& text);
    // The roster copy changed or the connection came or went: the buddies are shown anew
    // from RosterCopy().
    void RosterChanged();
    // The connection as the tick saw it came or went.
    void ConnectionChanged(bool connected);
    void TitleChanged(const std::string& title);
    // What the reconnector does changed (both texts empty: nothing to say).
    void ReconnectionChanged(const ReconnectionText& text);
    // Lines came into an open conversation's history from the server's archive, among or
    // before those shown: its window reads what it shows again.
    void HistoryMerged(const std::string& bareJid);
    // The number of buddies whose messages wait for their conversation to open changed.
    void ConversationsWaiting(std::size_t buddies);
    // A message box must be shown; ticks go on while it is open.
    void Notice(const std::string& text, Prompts::Icon icon);
    // Every tick, once its steps are done.
    void Ticked();

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    // The tick's steps.
    void ShowRoster(bool connected);
    void WatchConnection(bool connected);
    void DeliverMessages();
    void DeliverPeerEvents();
    void FetchArchive(bool connected);
    void ShowSessionNotice();
    void ShowHistoryProblem();
    void SendPendingLines();
    void SendPausedStates();
    void RefreshTitle();
    void ShowReconnection();
    void ReconnectIfDue();

    IUserQuestions& Questions();
    void RefreshRosterCopy();
    // DispatcherChat.cpp
    // Delivers the message now, or leaves it waiting behind the buddy's earlier ones or for
    // a later tick's opening.
    void RouteMessage(SessionEvent event);
    void DeliverWaiting();
    void TellWaiting();
    // Opens the message's conversation when needed and adds its line to the tick's lines.
    void DeliverMessage(const SessionEvent& event);
    // The tick's lines so far go into the history and the windows.
    void ShowDelivered();
    // Whether the buddy, whose conversation is not open, must be asked about first.
    bool AsksFirst(const std::string& bareJid) const;
    // A line of the session as the conversation of bareJid shows it: sent when its delay
    // stamp says, else now.
    static ChatLine LineOf(const SessionEvent& event, ChatLine::Kind kind,
                           const std::string& bareJid);
    // Tells the views of the lines of conversations_[index] that wait for the connection,
    // once each.
    void ShowWaitingLines(std::size_t index);
    // Received lines' triggers enacted, after the lines before them; they wait while the
    // packages are read.
    struct WaitingLine {
        std::string bareJid;
        std::string body;
    };
    void Enact(std::vector<WaitingLine> lines);
    void EnactWaiting();
    bool MayEnact(const std::string& bareJid) const;
    // The subscription question; false when the answer was "No" and nothing opens.
    bool AnswerRequest(const RosterItem& item);
    Conversation* FindOpen(const std::string& jid);
    int SaveRosterItem(const std::string& jid, const std::string* name, const std::string* group);
    // DispatcherPeers.cpp. Each Show is false when the event must wait for a later tick to
    // open the buddy's conversation.
    bool Show(const ChatStateEvent& event);
    bool Show(const DeliveredEvent& event);
    bool Show(const UndeliveredEvent& event);
    bool Show(const InvitationEvent& event);
    bool Show(const SentElsewhereEvent& event);
    // Whether what the buddy's event adds may be shown in this tick: his conversation is
    // open, or one more may open this tick (it is counted), or he is no buddy (it goes
    // nowhere).
    bool TakeOpening(const std::string& bareJid);
    // The buddy's open conversation, opened (after the main window was asked back, with
    // attention) when he is on the roster; none for anyone else.
    Conversation* OpenForBuddy(const std::string& bareJid, bool attention);
    // A notice in the buddy's conversation.
    void AddNotice(const std::string& bareJid, const std::string& text);
    // His roster name, or his JID when he has none.
    std::string BuddyName(const std::string& bareJid) const;
    void SetBuddyTyping(Conversation& conversation, bool typing);
    void SendOwnState(Conversation& conversation, ChatState state);
    // Another account logs in: the conversations of the one before close, and what its
    // buddies said that waits for a window goes with it.
    void CloseAccountConversations();
    // DispatcherHistory.cpp
    // The account's history, when Preferences keep one.
    void OpenHistory(const std::string& account);
    // "Keep a history" switched on or off.
    void FollowKeepHistory();
    // Keeps the lines in the history, shows those not shown before, then lets the robot
    // enact the received ones.
    void RecordAndShow(std::vector<ChatLine>& lines);
    // DispatcherArchive.cpp
    // A login of the account (by hand or again after a lost connection): its catch-up
    // starts once the account says it keeps an archive.
    void ArchiveLoggedIn(const std::string& account);
    void StopArchive();
    void StartCatchUp();
    void CatchUpAnswered(const ArchiveAnswer& answer);
    void GapAnswered(const ArchiveGap& gap, const ArchiveAnswer& answer);
    // A window's page stops at a stretch of the archive not fetched yet: it is asked for
    // once the login's catch-up is over.
    void FillGap(const ArchiveGap& gap);
    // Lines the archive gave that call for a notice (sent since the login) show in their
    // open conversations, as lines of the buddy, without an emoticon.
    void ShowArchived(const std::vector<HistoryLine>& added);
    // DispatcherLogin.cpp
    LoginAttempt StoredLogin();
    void LoggedIn(const std::string& server, int port, const std::string& username,
                  const std::string& password);

    // Members, in the order they are built.
    std::unique_ptr<XmppSession> session_;  // none before the first login
    CAiboLink aiboLink_;
    EmoticonStore emoticons_;
    std::string packageFolder_;  // absolute, ending in "/"
    PackageScan packageScan_;
    bool packagesLoaded_ = false;
    std::deque<WaitingLine> waitingEnactments_;  // received lines whose trigger is looked up next
    bool enacting_ = false;                      // EnactWaiting is playing one of them
    EnactPolicy enactPolicy_;                    // the chat windows' "&Emoticons" choices per buddy
    Reconnector reconnector_;
    // StartMinimized, HideWhenMinimized, Username, ConnectOnStartup, RememberPassword, ...
    MainWindowSettings settings_;
    AiboLinkSettings aibo_;        // aiboModel, aiboChannel, aiboAddress last confirmed
    bool aiboLinkStored_ = false;  // aibo_ came from the settings file
    std::string ownJid_;           // user@server of the last successful login; kept after a logout
    std::string resource_;         // InstallationResource, once read or chosen
    bool resourceStored_ = false;  // resource_ is the one the settings keep
    bool enactEmoticons_ = true;
    int status_ = PresenceOffline;
    RosterList rosterCopy_;
    bool rosterDirty_ = false;
    bool rosterCopyStale_ = false;  // the session's list changed since rosterCopy was taken
    std::vector<Conversation> conversations_;  // in the order they were first opened
    std::unordered_map<std::string, std::size_t> conversationIndex_;  // by NormalizeJid
    // Buddies whose messages wait for a conversation to open (by NormalizeJid of the roster's
    // JID), in the order their first one came, and their messages in order.
    std::deque<std::string> waitingOrder_;
    std::unordered_map<std::string, std::deque<SessionEvent>> waitingMessages_;
    int openedThisTick_ = 0;
    // What buddies' messages said that waits for their conversation to open, in order.
    std::deque<PeerEvent> waitingPeerEvents_;
    std::size_t toldWaiting_ = 0;
    std::vector<ChatLine> delivering_;         // the lines of the messages this tick delivered
    std::deque<std::string> historyProblems_;  // told one at a time by the ticks
    ConversationHistory history_;
    std::string archiveAccount_;  // user@server of the login whose archive is fetched
    std::int64_t loginMs_ = 0;    // when that login was made; older lines are not enacted
    bool catchUpWanted_ = false;  // logged in, the catch-up not started yet
    ArchiveCatchUp::Limits archiveLimits_;
    std::unique_ptr<ArchiveCatchUp> catchUp_;
    std::string catchUpQuery_;              // its query on the wire
    std::set<std::string> catchUpBuddies_;  // whose conversations it brought lines (NormalizeJid)
    std::unordered_map<std::string, ArchiveGap> gapQueries_;  // the gaps asked for, by query

    std::optional<LoginAttempt> failedLogin_;  // what was typed for the last login, if it failed
    bool lastConnected_ = false;               // the connection state the previous tick saw
    int busy_ = 0;
    // While a subscription question is open, ticks inside it leave incoming messages queued.
    int subscriptionQuestions_ = 0;
    bool showingNotice_ = false;  // a notice of the session or the history is on screen
    std::function<void()> afterReconnectTry_;  // a command that waits for the try to end
    std::string title_;
    ReconnectionText reconnection_;  // as last told
    IUserQuestions* questions_ = nullptr;
    QBasicTimer timer_;
};
