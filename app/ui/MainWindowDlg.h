#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "aibo/ui/AiboSettingsOwner.h"
#include "app/Dispatcher.h"
#include "app/UserQuestions.h"
#include "chat/ui/ChatWindowOwner.h"
#include "platform/Prompts.h"
#include "platform/ui/DesktopNotifications.h"
#include "platform/ui/WindowSnapper.h"
#include "roster/ui/RosterTreeOwner.h"

class CChatWindowDlg;
class CManageEmoticonDlg;
class CRosterTreeCtrl;
class QEventLoop;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

// The main window: the view of the dispatcher it owns (which holds the session and
// everything else that lives as long as the program) and the router of every command, from
// the menu bar, the buttons, the notification-area icon or elsewhere, through OnCommand. It
// shows the buddy tree, the title and the connection's status line, opens a chat window for
// each conversation the dispatcher opens and writes its lines there, and asks the user what
// the dispatcher must know (IUserQuestions).
//
// Its parts live in files of their own: MainWindowChat.cpp (chat windows and the
// subscription question), MainWindowTree.cpp (the buddy tree), MainWindowLogin.cpp,
// MainWindowAibo.cpp (the robot's commands), MainWindowDialogs.cpp (Add Buddy,
// Preferences, About), MainWindowTray.cpp (the notification-area icon),
// MainWindowReconnect.cpp (the status line of a lost connection), MainWindowNotify.cpp
// (desktop notifications of new messages) and MainWindowHistory.cpp (Search History,
// Delete History, and the histories of accounts the login dialog forgets).
class CMainWindowDlg : public QDialog,
                       public IAiboSettingsOwner,
                       public IRosterTreeOwner,
                       public IChatWindowOwner,
                       public IUserQuestions {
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
    // The program's own: a try to log in again that waits is made at once.
    static constexpr int ID_RECONNECT_NOW = 32910;
    // The program's own: every conversation of the account searched.
    static constexpr int ID_SEARCH_HISTORY = 32920;
    // The program's own: every conversation of the account deleted from the history.
    static constexpr int ID_DELETE_HISTORY = 32921;

    // aiboPort: where the robot link connects (tests give their robot's port); none takes
    // "Port" of the settings' "AIBO", AIBO_PORT when that is absent.
    explicit CMainWindowDlg(QWidget* parent = nullptr, std::optional<int> aiboPort = std::nullopt);
    ~CMainWindowDlg() override;

    // Before exec(): the launcher asks for a minimized start.
    void SetLaunchMinimized(bool minimized) { launchMinimized_ = minimized; }
    // The modal run: initialises the window, starts the dispatcher's ticks, runs until a
    // closing path ends it, then stores what OnDestroy stores. Hiding the window does not
    // end it.
    int exec() override;

    void OnCommand(int id);
    // The width at which a title bar shows the title whole.
    int TitleWidth(const QString& title) const;

    void Login();
    // At start-up with "Connect on Startup": the login of the last successful account when
    // its password is remembered, the login dialog otherwise.
    void LoginOnStartup();
    bool ConfirmRelogin();

    void ChatButton();
    void ChatWithSelected() override;
    // 0 and the first window whose peerJid names the JID; 1 when there is none.
    int FindChatWindow(const std::string& jid, CChatWindowDlg*& window) const;
    void AddChatWindow(CChatWindowDlg* window);
    // Drops the window from the list, and its conversation: 0, or 1 when no window has that JID.
    int RemoveChatWindow(const std::string& jid) override;
    EnactPolicy& EnactChoices() override { return dispatcher_.EnactChoices(); }
    IChatHistory* History() override { return &dispatcher_.History(); }

    void AddBuddy();
    void ShowNotImplemented() override;
    // The buddy tree's side of a buddy's entries, see IRosterTreeOwner.
    int DeleteBuddy(const std::string& jid) override;
    // Asks first (Cancel is the default), then deletes the conversation with the buddy from
    // the history, or with an empty JID every conversation of the account.
    void DeleteHistory(const std::string& jid) override;
    int FindItem(const std::string& jid, RosterItem& item) const override;
    int RenameBuddy(const std::string& jid, const std::string& name) override;
    int MoveBuddy(const std::string& jid, const std::string& group) override;
    int RenameGroup(const std::string& group, const std::string& name) override;

    void SelectAiboLink();
    void ApplyAiboSettings(int model, int channel, const std::string& address) override;
    void TestEmoticon(int commandId);

    // The dispatcher's questions, asked over this window.
    SubscriptionReply AskSubscription(const RosterItem& buddy) override;
    bool TrustCertificate(const std::string& server, const std::string& fingerprint) override;
    XmppSession::ConnectResult WhileConnecting(
        const std::string& server,
        const std::function<XmppSession::ConnectResult()>& attempt) override;

    // The notification-area icon's events; always 1.
    int OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    void ShowHide();

    // What the window holds, for those who look at it from outside.
    Dispatcher& dispatcher() { return dispatcher_; }
    const Dispatcher& dispatcher() const { return dispatcher_; }
    // The notification-area icon and its menu (the icon exists only once a notification
    // area is there; the menu is there in any case).
    QSystemTrayIcon* TrayIcon() const { return trayIcon_; }
    QMenu* TrayMenu() const { return trayMenu_.get(); }
    // The line that says what the connection does while it is lost (hidden otherwise), and
    // its "Reconnect now" button (shown while a try waits).
    QLabel* ConnectionStatus() const { return connectionStatus_; }
    QPushButton* ReconnectButton() const { return reconnectButton_; }
    // The line that says how many buddies' messages wait for their chat window (hidden
    // while none wait).
    QLabel* WaitingStatus() const { return waitingStatus_; }
    DesktopNotifications& Notifications() { return notifications_; }
    const std::vector<CChatWindowDlg*>& ChatWindows() const { return chatWindows_; }
    CRosterTreeCtrl* RosterTree() const { return rosterTree_; }

  public slots:
    void accept() override;  // Enter: ends the run, stays connected
    void reject() override;  // close box, Escape, Exit: logs out and ends the run
    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildMenuBar();
    void BuildControls();
    // What the dispatcher says reaches the window, the chat windows and the desktop.
    void FollowDispatcher();
    void OnInitDialog();
    void OnDestroy();
    void OnInitMenu();
    // The "&Online Status" submenu of the menu bar and the icon's menu, marked as it opens.
    QMenu* AddStatusMenu(QMenu* parent);
    void BuildTestEmoticonMenu();
    void ShowEnactState();
    void LayOut();
    void ShowMessage(const std::string& text, Prompts::Icon icon);
    // A message box of the main window's (or of `owner` when given); the button pressed.
    Prompts::Answer Ask(const std::string& text, Prompts::Buttons buttons,
                        Prompts::Answer defaultAnswer, Prompts::Icon icon,
                        QWidget* owner = nullptr);
    // Whether the run may end now: lines typed that have not gone would be lost, so the
    // user says first.
    bool MayEnd();
    // A page of the Help menu in the web browser; said when none opens it.
    void OpenPage(const std::string& url);
    void ShowTitle(const std::string& title);
    // Until a size is chosen (stored, or by the user), the window grows to show its title.
    void FitTitle();

    // Runs once the window shows: what the settings ask to be done at start.
    void StartUp();
    // MainWindowTree.cpp
    void RebuildTree();
    // MainWindowChat.cpp
    void OpenChatWindow(const std::string& bareJid);
    void FocusChatWindow(const std::string& bareJid);
    void ShowLine(const ChatLine& line);
    void MarkDelivered(const std::string& bareJid, const std::string& lineId);
    void ShowBuddyState(const std::string& bareJid, const std::string& text);
    void CloseChatWindows();
    // The window of a conversation the dispatcher closed.
    void CloseChatWindow(const std::string& bareJid);
    // MainWindowHistory.cpp
    void SearchHistory();
    void ReadHistoryAgain(const std::string& bareJid);
    // The conversation's window (an empty JID: every window) forgets what it shows.
    void ForgetShownHistory(const std::string& bareJid);
    // Servers left the login dialog's list: the histories of accounts on them are deleted
    // when the user agrees (the default), asked over `owner`.
    void ForgetAccounts(const std::vector<std::string>& servers, QWidget* owner);
    // The buddy's chat window, opened at the history's line, `found` marked in it.
    void OpenChatAt(const ChatLine& line, const std::string& found);
    // MainWindowDialogs.cpp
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
    void ShowConnectionStatus(const ReconnectionText& text);
    // MainWindowNotify.cpp
    void ShowWaiting(std::size_t buddies);
    // MainWindowNotify.cpp
    void NotifyMessage(const ChatLine& line, const CChatWindowDlg* window);
    void OnNotificationClicked(const QString& bareJid);

    // Members, in the order they are built.
    CRosterTreeCtrl* rosterTree_;
    WindowSnapper snapper_;
    Dispatcher dispatcher_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    bool trayWanted_ = false;  // from OnInitDialog until a closing path
    QString trayStatus_;       // what the tip says beside the program's name
    QList<QIcon> statusImages_;
    // Select Emoticons, made with the window; it edits the dispatcher's emoticon store.
    std::unique_ptr<CManageEmoticonDlg> emoticonDialog_;
    std::vector<CChatWindowDlg*> chatWindows_;                          // owned
    std::unordered_map<std::string, CChatWindowDlg*> chatWindowIndex_;  // by NormalizeJid

    bool launchMinimized_ = false;
    bool sizeChosen_ = false;
    QMenuBar* menuBar_;
    QWidget* client_;
    QEventLoop* modalLoop_ = nullptr;
    QLabel* connectionStatus_ = nullptr;
    QPushButton* reconnectButton_ = nullptr;
    QLabel* waitingStatus_ = nullptr;
    DesktopNotifications notifications_;
};
