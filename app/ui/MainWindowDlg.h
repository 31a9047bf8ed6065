#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aibo/AiboLink.h"
#include "aibo/ui/AiboLinkSettings.h"
#include "aibo/ui/AiboSettingsOwner.h"
#include "app/Reconnector.h"
#include "chat/EnactPolicy.h"
#include "chat/ui/ChatWindowOwner.h"
#include "emoticons/EmoticonStore.h"
#include "platform/Prompts.h"
#include "platform/ui/DesktopNotifications.h"
#include "platform/ui/WindowSnapper.h"
#include "roster/RosterList.h"
#include "roster/ui/RosterTreeOwner.h"
#include "settings/ServerHistory.h"
#include "settings/SettingsStore.h"
#include "xmpp/JabberSession.h"
#include "xmpp/StampCipher.h"

class CChatWindowDlg;
class CManageEmoticonDlg;
class CRosterTreeCtrl;
class QEventLoop;
class QLabel;
class QMenu;
class QMenuBar;

// The main window and controller: it owns the session and everything else that lives as
// long as the program, and its 200 ms dispatcher brings the roster, incoming and outgoing
// chat lines and the title together. Every command, from the menu bar, the buttons or
// elsewhere, goes through OnCommand.
//
// Its parts live in files of their own: MainWindowChat.cpp (conversations),
// MainWindowTree.cpp (the roster copy and the buddy tree), MainWindowLogin.cpp,
// MainWindowAibo.cpp (the robot's commands), MainWindowDialogs.cpp (Add Buddy,
// Preferences, About), MainWindowTray.cpp (the notification-area icon),
// MainWindowReconnect.cpp (logging in again after a lost connection) and
// MainWindowNotify.cpp (desktop notifications of new messages).
class CMainWindowDlg : public QDialog,
                       public IAiboSettingsOwner,
                       public IRosterTreeOwner,
                       public IChatWindowOwner {
    Q_OBJECT

  public:
    // Controls.
    static constexpr int IDC_ADD_BUDDY = 1028;
    static constexpr int IDC_CHAT = 1029;
    static constexpr int IDC_ROSTER_TREE = 1030;
    // Commands.
    static constexpr int ID_LOGIN = 32771;
    static constexpr int ID_LOGOUT = 32772;
    static constexpr int ID_ADD_FRIEND = 32773;
    static constexpr int ID_PREFERENCES = 32776;
    static constexpr int ID_EXIT = 32778;
    static constexpr int ID_SELECT_AIBO_LINK = 32779;
    static constexpr int ID_ABOUT = 32783;
    static constexpr int ID_USER_GUIDE = 32784;
    static constexpr int ID_SHOW_HIDE = 32790;
    static constexpr int ID_TRAY_EXIT = 32791;
    static constexpr int ID_SELECT_EMOTICONS = 32792;
    static constexpr int ID_REGISTER_IM_ACCOUNT = 32793;
    static constexpr int ID_STATUS_AVAILABLE = 32794;
    static constexpr int ID_STATUS_AWAY = 32795;
    static constexpr int ID_STATUS_EXTENDED_AWAY = 32796;
    static constexpr int ID_REFER_FRIEND = 32797;
    static constexpr int ID_DO_NOT_ENACT_EMOTICONS = 32800;
    static constexpr int ID_STATUS_FREE_FOR_CHAT = 32801;
    static constexpr int ID_PAUSE_AIBO = 32803;
    static constexpr int ID_ENACT_EMOTICONS = 32805;
    static constexpr int ID_TEST_EMOTICON = 32806;
    // The Test Emoticon entries: the first id plus the package's position in the store.
    static constexpr int ID_TEST_EMOTICON_FIRST = 32807;
    static constexpr int ID_TEST_EMOTICON_LAST = 32907;

    static constexpr int kDispatchTimer = 1;

    // aiboPort: where the robot link connects (tests give their robot's port); none takes
    // "Port" of the settings' "AIBO", AIBO_PORT when that is absent.
    explicit CMainWindowDlg(QWidget* parent = nullptr, std::optional<int> aiboPort = std::nullopt);
    ~CMainWindowDlg() override;

    // Before exec(): the launcher asks for a minimized start.
    void SetLaunchMinimized(bool minimized) { launchMinimized_ = minimized; }
    // The modal run: initialises the window, runs until a closing path ends it, then
    // stores what OnDestroy stores. Hiding the window does not end it.
    int exec() override;

    void OnCommand(int id);
    void OnTimer(int timerId);
    // The session's roster callback: takes the list as the window's copy (the session's
    // own list on the next tick) and marks the tree for that tick. Always 0.
    int OnRosterChanged(RosterList* list);
    void UpdateTitle();
    // The width at which a title bar shows the title whole.
    int TitleWidth(const QString& title) const;

    void Login();
    // At start-up with "Connect on Startup": the login of the last successful account when
    // its password is remembered, the login dialog otherwise.
    void LoginOnStartup();
    bool ConfirmRelogin();
    int ConnectAndAnnounce(const std::string& server, int port, const std::string& username,
                           const std::string& password, bool remember, bool connectOnStartup);
    void Logout();
    // Sends the presence of that PresenceState; on success the status menu marks it.
    void SendStatus(int state);

    void ChatButton();
    void ChatWithSelected() override;
    void OpenChat(RosterItem item);
    // The chat with the roster's buddy of that bare JID; nothing when there is none.
    void OpenChatForJid(const std::string& jid);
    // 0 and the first window whose peerJid is exactly the JID; 1 when there is none.
    int FindChatWindow(const std::string& jid, CChatWindowDlg*& window) const;
    void AddChatWindow(CChatWindowDlg* window);
    int RemoveChatWindow(const std::string& jid) override;
    CEnactPolicy& EnactPolicy() override { return enactPolicy_; }

    void AddBuddy();
    void ShowNotImplemented() override;
    // The buddy tree's side of a buddy's entries, see IRosterTreeOwner.
    int DeleteBuddy(const std::string& jid) override;
    int FindItem(const std::string& jid, RosterItem& item) const override;
    int RenameBuddy(const std::string& jid, const std::string& name) override;
    int MoveBuddy(const std::string& jid, const std::string& group) override;
    int RenameGroup(const std::string& group, const std::string& name) override;

    void SelectAiboLink();
    void ApplyAiboSettings(int model, int channel, const std::string& address) override;
    void TestEmoticon(int commandId);

    // The notification-area icon's events; always 1.
    int OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    void ShowHide();

    // What the window holds, for those who look at it from outside.
    const std::string& OwnJid() const { return ownJid_; }
    const MainWindowSettings& Settings() const { return settings_; }
    const AiboLinkSettings& AiboSettings() const { return aibo_; }
    bool EnactEmoticons() const { return enactEmoticons_; }
    // The notification-area icon and its menu (the icon exists only once a notification
    // area is there; the menu is there in any case).
    QSystemTrayIcon* TrayIcon() const { return trayIcon_; }
    QMenu* TrayMenu() const { return trayMenu_.get(); }
    const CReconnector& Reconnection() const { return reconnector_; }
    // The line that says what the connection does while it is lost (hidden otherwise).
    QLabel* ConnectionStatus() const { return connectionStatus_; }
    CDesktopNotifications& Notifications() { return notifications_; }
    const RosterList& RosterCopy() const { return rosterCopy_; }
    const std::vector<CChatWindowDlg*>& ChatWindows() const { return chatWindows_; }
    CRosterTreeCtrl* RosterTree() const { return rosterTree_; }
    // The parts it owns, for those who drive them from outside (tests).
    CJabberSession& Session() { return session_; }
    CAiboLink& AiboLink() { return aiboLink_; }
    // The Select Emoticons dialog's store: the packages, triggers and installed numbers.
    EmoticonStore& Emoticons();

  public slots:
    void accept() override;  // Enter: ends the run, stays connected
    void reject() override;  // close box, Escape, Exit: logs out and ends the run
    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void BuildMenuBar();
    void BuildControls();
    void OnInitDialog();
    void OnDestroy();
    // The Select Emoticons dialog reads its packages once the first window shows.
    void LoadPackages();
    void OnInitMenu();
    // The "&Online Status" submenu of the menu bar and the icon's menu, marked as it opens.
    QMenu* AddStatusMenu(QMenu* parent);
    void BuildTestEmoticonMenu();
    void ShowEnactState();
    void LayOut();
    void ShowMessage(const std::string& text, CPrompts::Icon icon);
    // Until a size is chosen (stored, or by the user), the window grows to show its title.
    void FitTitle();
    // Says, once in a run, that the settings file could not be written.
    void TellSaveFailure();

    // Runs once the window shows: what the settings ask to be done at start.
    void StartUp();
    // MainWindowLogin.cpp
    // What a login is made with, as the login dialog takes it.
    struct LoginAttempt {
        std::string server;  // as typed, "host" or "host:port"; empty: the dialog's default
        std::string username;
        std::string password;
        bool remember = false;
        bool connectOnStartup = false;
    };
    // What the last successful login stored, the remembered password included.
    LoginAttempt StoredLogin() const;
    // ConnectAndAnnounce and, on success, the history and ownJid: the result of Connect.
    int LogInAs(const LoginAttempt& input, ServerHistory& history);
    // MainWindowAibo.cpp
    void LoadAiboLink();
    void ApplyStoredAiboLink();
    // MainWindowTree.cpp
    void RebuildTree();
    void RefreshRosterCopy();
    // A roster set of the buddy with a new name or group (none: the one it has): 0 sent, 1
    // not (no such buddy, only a request, or the session could not send it).
    int SaveRosterItem(const std::string& jid, const std::string* name, const std::string* group);
    // MainWindowChat.cpp
    bool AnswerRequest(const RosterItem& item);
    void DeliverMessage(const SessionEvent& event);
    void SendPendingLines();
    void CloseChatWindows();
    // MainWindowDialogs.cpp
    // Puts the buddy on the roster (nickname: the JID when empty; group: "Unfiled") and
    // asks to see its presence.
    void AskForBuddy(const std::string& jid, const std::string& nickname, const std::string& group);
    void ShowPreferences();
    void ShowAbout();
    // MainWindowTray.cpp
    void BuildTrayMenu();
    void AddTrayIcon();
    void ShowTrayIcon();
    void RemoveTrayIcon();
    bool TrayIconShowing() const;
    // Whether minimizing hides the window: HideWhenMinimized, while an icon brings it back.
    bool HidesWhenMinimized() const;
    // A hidden window comes back when the notification area that could show it goes.
    void KeepReachable();
    void SetTrayToolTip(const QString& status);
    // MainWindowReconnect.cpp
    void LoggedIn(const std::string& server, int port, const std::string& username,
                  const std::string& password);
    void StopReconnecting();
    void WatchConnection(bool connected);
    void ReconnectIfDue();
    void ShowConnectionStatus();
    // Runs `command` now, or, while a try to reconnect waits for the server, ends that
    // wait and runs it once the try is over.
    bool DeferWhileReconnecting(std::function<void()> command);
    // MainWindowNotify.cpp
    void NotifyMessage(const std::string& bareJid, const std::string& body,
                       const CChatWindowDlg* window);
    void OnNotificationClicked(const QString& bareJid);

    // Members, in the order they are built.
    CRosterTreeCtrl* rosterTree_;
    CWindowSnapper snapper_;
    // StartMinimized, HideWhenMinimized, Username, ConnectOnStartup, RememberPassword
    MainWindowSettings settings_;
    AiboLinkSettings aibo_;        // aiboModel, aiboChannel, aiboAddress last confirmed
    bool aiboLinkStored_ = false;  // aibo_ came from the settings file
    std::string ownJid_;           // user@server of the last successful login; kept after a logout
    QSystemTrayIcon* trayIcon_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    bool trayWanted_ = false;  // from OnInitDialog until a closing path
    QString trayStatus_;       // what the tip says beside the program's name
    QList<QIcon> statusImages_;
    CJabberSession session_;
    CStampCipher passwordCipher_;  // for the remembered password only
    CAiboLink aiboLink_;
    // Select Emoticons, made with the window; it owns the emoticon store that the
    // dispatcher and the Test Emoticon entries read.
    std::unique_ptr<CManageEmoticonDlg> emoticonDialog_;
    bool enactEmoticons_ = true;
    int status_ = PresenceOffline;  // the presence last sent
    CEnactPolicy enactPolicy_;      // the chat windows' "&Emoticons" choices per buddy
    RosterList rosterCopy_;
    bool rosterDirty_ = false;
    std::vector<CChatWindowDlg*> chatWindows_;  // owned

    std::optional<LoginAttempt> failedLogin_;  // what was typed for the last login, if it failed
    bool lastConnected_ = false;               // the connection state the previous tick saw
    bool launchMinimized_ = false;
    bool sizeChosen_ = false;
    QMenuBar* menuBar_;
    QWidget* client_;
    int dispatchTimerId_ = 0;
    QEventLoop* modalLoop_ = nullptr;
    int busy_ = 0;  // a blocking session call runs the event loop; commands wait for it
    bool rosterCopyStale_ = false;  // the session's list changed since rosterCopy was taken
    // While a subscription question is open, ticks inside it leave incoming messages queued.
    int subscriptionQuestions_ = 0;
    bool showingNotice_ = false;  // a notice of the session is on screen
    CReconnector reconnector_;
    std::function<void()> afterReconnectTry_;  // a command that waits for the try to end
    QLabel* connectionStatus_ = nullptr;
    CDesktopNotifications notifications_;
};
