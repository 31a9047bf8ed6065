#include "app/ui/MainWindowDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include "BuildSettings.h"
#include "app/MessageTexts.h"
#include "emoticons/ui/ManageEmoticonDlg.h"
#include "platform/NestedWait.h"
#include "platform/ui/DialogControls.h"
#include "platform/ui/WidgetPlacement.h"
#include "roster/ui/RosterTreeCtrl.h"
#include "roster/ui/StatusImages.h"

namespace {

const char* const kPlacementName = "Main";

// The status entries and the presence each sends.
struct StatusEntry {
    const char* text;
    int id;
    const char* name;
    int state;
};
constexpr StatusEntry kStatusEntries[] = {
    {"&Available", CMainWindowDlg::ID_STATUS_AVAILABLE, "availableAction", PresenceAvailable},
    {"A&way", CMainWindowDlg::ID_STATUS_AWAY, "awayAction", PresenceAway},
    {"E&xtended Away", CMainWindowDlg::ID_STATUS_EXTENDED_AWAY, "extendedAwayAction", PresenceXa},
    {"&Free for Chat", CMainWindowDlg::ID_STATUS_FREE_FOR_CHAT, "freeForChatAction", PresenceChat},
};

// Where the controls sit in the client area (below the menu bar). The tree keeps its
// place and takes the rest, less the margins of the sizing rule.
constexpr int kTreeLeft = 10;
constexpr int kTreeTop = 44;
constexpr int kTreeWidthMargin = 21;
constexpr int kTreeHeightMargin = 54;
constexpr int kStatusGap = 4;

// What a window manager's title bar takes besides the title: the icon and three buttons.
constexpr int kTitleBarAllowance = 150;

}  // namespace

int CMainWindowDlg::TitleWidth(const QString& title) const {
    // Title bars show their text in bold, at about the size of the program's own font.
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarAllowance;
}

CMainWindowDlg::CMainWindowDlg(QWidget* parent, std::optional<int> aiboPort)
    : QDialog(parent),
      rosterTree_(nullptr),
      snapper_(this),
      dispatcher_(aiboPort),
      emoticonDialog_(std::make_unique<CManageEmoticonDlg>(dispatcher_.EmoticonScan())),
      menuBar_(nullptr),
      client_(nullptr),
      notifications_(QStringLiteral("Pawpalio"), QStringLiteral(PAWPALIO_APP_ID)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(dispatcher_.Title()));
    BuildMenuBar();
    BuildTrayMenu();
    BuildControls();
    connect(&notifications_, &DesktopNotifications::Clicked, this,
            &CMainWindowDlg::OnNotificationClicked);
    setMinimumSize(210, 150);
    resize(270, 420);
    FitTitle();
    FollowDispatcher();
}

CMainWindowDlg::~CMainWindowDlg() {
    // Windows still open when the run never happened (OnDestroy closes them otherwise).
    CloseChatWindows();
    dispatcher_.SetQuestions(nullptr);
}

void CMainWindowDlg::FollowDispatcher() {
    dispatcher_.SetQuestions(this);
    connect(&dispatcher_, &Dispatcher::ConversationOpened, this, &CMainWindowDlg::OpenChatWindow);
    connect(&dispatcher_, &Dispatcher::ConversationFocused, this, &CMainWindowDlg::FocusChatWindow);
    connect(&dispatcher_, &Dispatcher::AttentionWanted, this, [this] { ShowRestored(*this); });
    connect(&dispatcher_, &Dispatcher::LineAdded, this, &CMainWindowDlg::ShowLine);
    connect(&dispatcher_, &Dispatcher::HistoryMerged, this, &CMainWindowDlg::ReadHistoryAgain);
    connect(&dispatcher_, &Dispatcher::HistoryDeleted, this, &CMainWindowDlg::ForgetShownHistory);
    connect(&dispatcher_, &Dispatcher::ConversationClosed, this, &CMainWindowDlg::CloseChatWindow);
    connect(&dispatcher_, &Dispatcher::LineDelivered, this, &CMainWindowDlg::MarkDelivered);
    connect(&dispatcher_, &Dispatcher::BuddyStateChanged, this, &CMainWindowDlg::ShowBuddyState);
    connect(&dispatcher_, &Dispatcher::RosterChanged, this, &CMainWindowDlg::RebuildTree);
    connect(&dispatcher_, &Dispatcher::TitleChanged, this, &CMainWindowDlg::ShowTitle);
    connect(&dispatcher_, &Dispatcher::ReconnectionChanged, this,
            &CMainWindowDlg::ShowConnectionStatus);
    connect(&dispatcher_, &Dispatcher::ConversationsWaiting, this, &CMainWindowDlg::ShowWaiting);
    connect(&dispatcher_, &Dispatcher::Notice, this, &CMainWindowDlg::ShowMessage);
    connect(&dispatcher_, &Dispatcher::Ticked, this, &CMainWindowDlg::KeepReachable);
    // The packages may come while the menu is open.
    connect(&dispatcher_.EmoticonScan(), &PackageScan::Finished, this,
            &CMainWindowDlg::BuildTestEmoticonMenu);
}

void CMainWindowDlg::BuildMenuBar() {
    menuBar_ = new QMenuBar(this);
    // The sizing rule counts the menu bar out of the client area, so keep it in the window.
    menuBar_->setNativeMenuBar(false);

    QMenu* pawpalio = menuBar_->addMenu(QStringLiteral("&Pawpalio"));
    AddCommand(pawpalio, "&Login to Pawpalio server...", ID_LOGIN, "loginAction", this);
    AddCommand(pawpalio, "Reconnect &now", ID_RECONNECT_NOW, "reconnectNowAction", this);
    AddCommand(pawpalio, "&Register IM account...", ID_REGISTER_IM_ACCOUNT,
               "registerImAccountAction", this);
    AddCommand(pawpalio, "&Add Friend...", ID_ADD_FRIEND, "addFriendAction", this);
    AddCommand(pawpalio, "Search &History...", ID_SEARCH_HISTORY, "searchHistoryAction", this);
    AddCommand(pawpalio, "&Delete History...", ID_DELETE_HISTORY, "deleteHistoryAction", this);
    AddStatusMenu(pawpalio);
    AddCommand(pawpalio, "&Preferences...", ID_PREFERENCES, "preferencesAction", this);
    pawpalio->addSeparator();
    AddCommand(pawpalio, "Logou&t", ID_LOGOUT, "logoutAction", this);
    AddCommand(pawpalio, "E&xit", ID_EXIT, "exitAction", this);

    QMenu* aibo = menuBar_->addMenu(QStringLiteral("&Aibo"));
    // "&Enact Emoticons" has the E.
    AddCommand(aibo, "&Select Emoticons...", ID_SELECT_EMOTICONS, "selectEmoticonsAction", this);
    AddCommand(aibo, "Select AIBO &Link...", ID_SELECT_AIBO_LINK, "selectAiboLinkAction", this);
    AddCommand(aibo, "&Test Emoticon", ID_TEST_EMOTICON, "testEmoticonAction", this);
    aibo->addSeparator();
    AddCommand(aibo, "Pause AIB&O (Wi-Fi only)", ID_PAUSE_AIBO, "pauseAiboAction", this);
    aibo->addSeparator();
    AddCommand(aibo, "&Enact Emoticons", ID_ENACT_EMOTICONS, "enactEmoticonsAction", this)
        ->setCheckable(true);

    QMenu* help = menuBar_->addMenu(QStringLiteral("&Help"));
    AddCommand(help, "&About...", ID_ABOUT, "aboutAction", this);
    AddCommand(help, "Online &User Guide...", ID_USER_GUIDE, "userGuideAction", this);
    help->addSeparator();
    AddCommand(help, "Refer a &Friend...", ID_REFER_FRIEND, "referFriendAction", this);

    for (QMenu* menu : {pawpalio, aibo, help}) {
        connect(menu, &QMenu::aboutToShow, this, &CMainWindowDlg::OnInitMenu);
    }
}

void CMainWindowDlg::BuildControls() {
    client_ = new QWidget(this);
    // Each button with its label beside it; returns where the next one may start.
    const auto button = [this](const char* text, int id, const char* objectName,
                               const char* caption, int x) {
        auto* b = new QPushButton(QString::fromUtf8(text), client_);
        NameControl(b, objectName, id);
        b->setAccessibleName(QString::fromUtf8(caption));
        b->setGeometry(x, 8, 36, 28);
        auto* label = new QLabel(QString::fromUtf8(caption), client_);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(b);
        label->adjustSize();
        label->move(x + 40, 8 + (28 - label->height()) / 2);
        connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        return label->geometry().right() + 14;
    };
    const int next = button("+", IDC_ADD_BUDDY, "addBuddyButton", "Add Buddy", kTreeLeft);
    button("^_^", IDC_CHAT, "chatButton", "Chat", next);

    rosterTree_ = new CRosterTreeCtrl(this, client_);
    NameControl(rosterTree_, "buddyTree", IDC_ROSTER_TREE);
    rosterTree_->setAccessibleName(QStringLiteral("Buddies"));
    rosterTree_->move(kTreeLeft, kTreeTop);

    // The lines below the tree, hidden while they have nothing to say.
    const auto statusLine = [this](const char* name, const char* accessibleName) {
        auto* line = new QLabel(client_);
        line->setObjectName(QString::fromUtf8(name));
        line->setAccessibleName(QString::fromUtf8(accessibleName));
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->hide();
        return line;
    };
    // While the connection is lost after a login.
    connectionStatus_ = statusLine("connectionStatusLabel", "Connection status");
    reconnectButton_ = new QPushButton(QStringLiteral("Reconnect now"), client_);
    reconnectButton_->setObjectName(QStringLiteral("reconnectNowButton"));
    reconnectButton_->hide();
    connect(reconnectButton_, &QPushButton::clicked, this, [this] { OnCommand(ID_RECONNECT_NOW); });
    // While a flood of buddies' messages waits for their windows.
    waitingStatus_ = statusLine("waitingStatusLabel", "Waiting messages");
}

int CMainWindowDlg::exec() {
    setResult(0);
    OnInitDialog();
    if (dispatcher_.Settings().StartMinimized || launchMinimized_) {
        // Minimized from the start; hidden too where the sizing rule would hide it.
        setWindowState(windowState() | Qt::WindowMinimized);
        if (!HidesWhenMinimized()) {
            show();
        }
    } else {
        show();
    }
    // The buddies have the keyboard, not "+": a stray space opens no dialog.
    rosterTree_->setFocus();
    // Nothing about packages holds up the first window.
    QTimer::singleShot(0, &dispatcher_, &Dispatcher::LoadPackages);
    QTimer::singleShot(0, this, &CMainWindowDlg::StartUp);
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    OnDestroy();
    return result();
}

void CMainWindowDlg::OnInitDialog() {
    statusImages_ = StatusImages();
    rosterTree_->SetImageList(statusImages_);
    AddTrayIcon();
    sizeChosen_ = RestorePlacement(*this, kPlacementName);
    // The settings, the robot link they keep, and the 200 ms tick.
    dispatcher_.Start();
}

void CMainWindowDlg::StartUp() {
    LoginOnStartup();
    dispatcher_.ApplyStoredAiboLink();
}

void CMainWindowDlg::OnDestroy() {
    // The ticks end with the window, as a destroyed window's timer would.
    dispatcher_.Stop();
    CloseChatWindows();
    SavePlacement(*this, kPlacementName);
    dispatcher_.TellSaveFailure();
}

void CMainWindowDlg::ShowTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
    FitTitle();
}

void CMainWindowDlg::FitTitle() {
    if (sizeChosen_) {
        return;
    }
    int wanted = TitleWidth(windowTitle());
    if (const QScreen* shown = screen()) {
        wanted = qMin(wanted, shown->availableGeometry().width());
    }
    if (wanted > width()) {
        resize(wanted, height());
    }
}

QMenu* CMainWindowDlg::AddStatusMenu(QMenu* parent) {
    QMenu* status = parent->addMenu(QStringLiteral("&Online Status"));
    // One status at a time, or none while logged out.
    auto* statuses = new QActionGroup(status);
    statuses->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const StatusEntry& entry : kStatusEntries) {
        QAction* action = AddCommand(status, entry.text, entry.id, entry.name, this);
        action->setCheckable(true);
        statuses->addAction(action);
    }
    // The mark sits at the status last sent, while logged in.
    connect(status, &QMenu::aboutToShow, this, [this, statuses] {
        const bool connected = dispatcher_.Connected();
        for (QAction* action : statuses->actions()) {
            for (const StatusEntry& entry : kStatusEntries) {
                if (action->data().toInt() == entry.id) {
                    action->setChecked(connected && dispatcher_.Status() == entry.state);
                }
            }
        }
    });
    return status;
}

void CMainWindowDlg::OnInitMenu() {
    ShowEnactState();
    BuildTestEmoticonMenu();
    if (QAction* now = FindCommand(menuBar_, ID_RECONNECT_NOW)) {
        now->setEnabled(dispatcher_.CanReconnectNow());
    }
    // There is a history to search while logged in and keeping one; one may be deleted
    // once an account is known, kept or not.
    if (QAction* search = FindCommand(menuBar_, ID_SEARCH_HISTORY)) {
        search->setEnabled(dispatcher_.History().Keeps());
    }
    if (QAction* remove = FindCommand(menuBar_, ID_DELETE_HISTORY)) {
        remove->setEnabled(!dispatcher_.HistoryAccount().empty());
    }
}

// "&Enact Emoticons" and the icon menu's "Do &Not Enact Emoticons" show the one switch.
void CMainWindowDlg::ShowEnactState() {
    if (QAction* enact = FindCommand(menuBar_, ID_ENACT_EMOTICONS)) {
        enact->setChecked(dispatcher_.EnactEmoticons());
    }
    if (QAction* notEnact = FindCommand(trayMenu_.get(), ID_DO_NOT_ENACT_EMOTICONS)) {
        notEnact->setChecked(!dispatcher_.EnactEmoticons());
    }
}

void CMainWindowDlg::OnCommand(int id) {
    // A blocking call to the server is running the event loop: no second command meanwhile.
    if (dispatcher_.Busy()) {
        return;
    }
    switch (id) {
        case ID_LOGIN:
        case ID_LOGOUT:
            // What the user does by hand ends a try to reconnect first.
            if (!dispatcher_.DeferWhileReconnecting([this, id] { OnCommand(id); })) {
                id == ID_LOGIN ? Login() : dispatcher_.Logout();
            }
            break;
        case ID_RECONNECT_NOW:
            dispatcher_.ReconnectNow();
            break;
        case ID_EXIT:
        case ID_TRAY_EXIT:
            reject();
            break;
        case ID_SHOW_HIDE:
            ShowHide();
            break;
        case ID_REGISTER_IM_ACCOUNT:
            ShowMessage(GatewayNotice(), Prompts::Icon::Information);
            break;
        case ID_STATUS_AVAILABLE:
        case ID_STATUS_AWAY:
        case ID_STATUS_EXTENDED_AWAY:
        case ID_STATUS_FREE_FOR_CHAT:
            for (const StatusEntry& entry : kStatusEntries) {
                if (entry.id == id) {
                    dispatcher_.SendStatus(entry.state);
                }
            }
            break;
        case ID_ENACT_EMOTICONS:
        case ID_DO_NOT_ENACT_EMOTICONS:
            dispatcher_.SetEnactEmoticons(!dispatcher_.EnactEmoticons());
            ShowEnactState();
            break;
        case ID_USER_GUIDE:
            OpenPage(USER_GUIDE_URL);
            break;
        case ID_REFER_FRIEND:
            OpenPage(REFER_FRIEND_URL);
            break;
        case IDC_CHAT:
            ChatButton();
            break;
        case ID_SELECT_AIBO_LINK:
            SelectAiboLink();
            break;
        case ID_PAUSE_AIBO:
            dispatcher_.AiboLink().Halt();
            break;
        case IDC_ADD_BUDDY:
        case ID_ADD_FRIEND:
            AddBuddy();
            break;
        case ID_PREFERENCES:
            ShowPreferences();
            break;
        case ID_SEARCH_HISTORY:
            SearchHistory();
            break;
        case ID_DELETE_HISTORY:
            DeleteHistory({});
            break;
        case ID_ABOUT:
            ShowAbout();
            break;
        case ID_SELECT_EMOTICONS:
            dispatcher_.LoadPackages();  // the dialog says so while they are read
            emoticonDialog_->ExecOver(this);
            break;
        default:
            if (id >= ID_TEST_EMOTICON_FIRST && id <= ID_TEST_EMOTICON_LAST) {
                TestEmoticon(id);
            }
            break;
    }
}

void CMainWindowDlg::OpenPage(const std::string& url) {
    // The answer may come once the window is gone.
    CurrentPrompts().OpenUrl(url, [window = QPointer<CMainWindowDlg>(this), url] {
        if (window) {
            window->ShowMessage(NoBrowserText(url), Prompts::Icon::Warning);
        }
    });
}

void CMainWindowDlg::ChatButton() {
    if (rosterTree_->SelectedEntry() == nullptr) {
        ShowMessage(kSelectBuddyFirst, Prompts::Icon::Information);
        return;
    }
    ChatWithSelected();
}

void CMainWindowDlg::ShowNotImplemented() {
    ShowMessage(kNotImplemented, Prompts::Icon::Information);
}

void CMainWindowDlg::ShowMessage(const std::string& text, Prompts::Icon icon) {
    Ask(text, Prompts::Buttons::Ok, Prompts::Answer::Ok, icon);
}

Prompts::Answer CMainWindowDlg::Ask(const std::string& text, Prompts::Buttons buttons,
                                    Prompts::Answer defaultAnswer, Prompts::Icon icon,
                                    QWidget* owner) {
    Prompts::Message message;
    message.text = text;
    message.caption = kMainCaption;
    message.buttons = buttons;
    message.defaultButton = defaultAnswer;
    message.icon = icon;
    message.owner = owner != nullptr ? owner : this;
    return CurrentPrompts().Show(message);
}

bool CMainWindowDlg::MayEnd() {
    const std::size_t unsent = dispatcher_.UnsentLineCount();
    // No is the default: Enter keeps what was typed.
    return unsent == 0 || Ask(UnsentLinesQuestion(unsent), Prompts::Buttons::YesNo,
                              Prompts::Answer::No, Prompts::Icon::Warning) == Prompts::Answer::Yes;
}

void CMainWindowDlg::accept() {
    if (dispatcher_.Busy() || dispatcher_.DeferWhileReconnecting([this] { accept(); }) ||
        !MayEnd()) {
        return;
    }
    dispatcher_.StopReconnecting();
    RemoveTrayIcon();
    QDialog::accept();
}

void CMainWindowDlg::reject() {
    if (dispatcher_.Busy() || dispatcher_.DeferWhileReconnecting([this] { reject(); }) ||
        !MayEnd()) {
        return;
    }
    dispatcher_.StopReconnecting();
    RemoveTrayIcon();
    if (dispatcher_.Connected()) {
        dispatcher_.Session().Disconnect();
    }
    QDialog::reject();
}

void CMainWindowDlg::done(int result) {
    QDialog::done(result);
    if (modalLoop_ != nullptr) {
        modalLoop_->exit();
    }
    // Waits that are still running on the stack end at once.
    SetApplicationEnding(true);
}

// A focused button takes Enter itself (see DialogControls.h); Enter anywhere else is the
// window's OK, as it has no default button.
void CMainWindowDlg::keyPressEvent(QKeyEvent* event) {
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainWindowDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The user's own size stays, whatever the title becomes.
    if (event->spontaneous() && isVisible()) {
        sizeChosen_ = true;
    }
    LayOut();
}

void CMainWindowDlg::LayOut() {
    const int menuHeight = menuBar_->heightForWidth(width()) > 0 ? menuBar_->heightForWidth(width())
                                                                 : menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), menuHeight);
    client_->setGeometry(0, menuHeight, width(), qMax(0, height() - menuHeight));
    const int width = qMax(0, client_->width() - kTreeWidthMargin);
    // The lines that show stand below the tree, in this order, and take their height from
    // the tree's.
    int below = 0;
    const QList<QWidget*> lines{connectionStatus_, reconnectButton_, waitingStatus_};
    for (QWidget* line : lines) {
        if (line != nullptr && !line->isHidden()) {
            below += kStatusGap + (line->hasHeightForWidth() ? line->heightForWidth(width)
                                                             : line->sizeHint().height());
        }
    }
    int top = client_->height() - kTreeHeightMargin + kTreeTop - below;
    for (QWidget* line : lines) {
        if (line == nullptr || line->isHidden()) {
            continue;
        }
        top += kStatusGap;
        if (line == reconnectButton_) {
            const QSize hint = line->sizeHint();
            line->setGeometry(kTreeLeft + width - qMin(width, hint.width()), top,
                              qMin(width, hint.width()), hint.height());
            top += hint.height();
        } else {
            const int height = line->heightForWidth(width);
            line->setGeometry(kTreeLeft, top, width, height);
            top += height;
        }
    }
    if (rosterTree_ != nullptr) {
        rosterTree_->resize(width, qMax(0, client_->height() - kTreeHeightMargin - below));
    }
}

void CMainWindowDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && HidesWhenMinimized()) {
        // Hidden after the state change has been handled.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                hide();
            }
        });
    }
}
