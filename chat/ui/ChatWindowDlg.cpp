/*
 * Runs one buddy's chat window: a menu bar, a find bar that comes and goes, a transcript and an
 * input box, placed by hand on each resize. ChatTranscript draws the lines, while finding and
 * saving read the owner's history, so they reach lines the view has let go. Typed text leaves
 * through the LineEntered signal. The constructor builds the controls, Create fills and shows
 * them, and every way of closing ends in CloseChat. peerJid has to be set before Create, because
 * the history is asked by it. The owner may be null, and each use of it checks for that.
 */
#include "chat/ui/ChatWindowDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>

#include "chat/ChatHistory.h"
#include "chat/ChatLines.h"
#include "chat/ui/ChatTranscript.h"
#include "chat/ui/ChatWindowOwner.h"
#include "platform/Prompts.h"
#include "platform/Registry.h"
#include "platform/ShownText.h"
#include "platform/ui/DialogControls.h"
#include "platform/ui/WidgetPlacement.h"

// Shared by all chat windows and kept only while the program runs. Zero means that no size has
// been recorded yet, and showEvent then leaves the window's own size alone.
int CChatWindowDlg::lastClosedWidth = 0;
int CChatWindowDlg::lastClosedHeight = 0;

namespace {

// One name for every chat window, so the placement stored is that of the window destroyed last.
const char* const kPlacementName = "Chat";
// The folder of the last conversation saved.
const char* const kSettings = "Settings";
const char* const kLastSaveFolder = "LastSaveFolder";

// The split between transcript and input box, and the margins around them.
constexpr double kTranscriptShare = 0.6492537313432836;  // 87/134
constexpr int kMargin = 11;
// Taken off the width: 11 on the left and 10 on the right.
constexpr int kWidthMargin = 21;
// Between the transcript and the input box, and also between the find bar and the transcript.
constexpr int kGap = 4;
// Taken off the height left for the input box: kMargin and kGap above it (15) and 12 below.
constexpr int kHeightMargin = 27;

// The name offered when saving: the buddy's JID, with nothing in it that names a folder.
std::string SuggestedFileName(std::string jid) {
    // Both separators are replaced on every platform, so "a/b" is offered as "a_b.txt".
    for (char& c : jid) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    // An empty JID, or one starting with a dot, would give a name like ".txt", which many systems
    // hide.
    return jid.empty() || jid[0] == '.' ? "conversation.txt" : jid + ".txt";
}

}  // namespace

// The owner is kept as a plain pointer and never deleted here. The window stays hidden and its
// transcript empty until Create.
CChatWindowDlg::CChatWindowDlg(IChatWindowOwner* owner)
    : QDialog(nullptr),
      inputLine(nullptr),
      transcript(nullptr),
      owner(owner),
      findBar(nullptr),
      findText(nullptr),
      findStatus(nullptr),
      menuBar_(nullptr),
      client_(nullptr),
      lines_(nullptr) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The menu bar, the client area and the controls in it must all exist before a resize event
    // arrives, since resizeEvent and LayoutControls use them without a null check.
    BuildMenuBar();
    client_ = new QWidget(this);

    lines_ = new ChatTranscript(client_);
    transcript = lines_->Edit();
    buddyState_ = lines_->StateLine();
    NameControl(transcript, "transcriptEdit", IDC_TRANSCRIPT);
    transcript->setAccessibleName(QStringLiteral("Conversation"));
    // Made between the transcript and the input box because Qt's Tab order follows creation order.
    BuildFindBar();

    inputLine = new QPlainTextEdit(client_);
    NameControl(inputLine, "messageEdit", IDC_INPUT_LINE);
    inputLine->setAccessibleName(QStringLiteral("Message"));
    inputLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the box like any other control (Ctrl+Tab types a tab, see eventFilter).
    inputLine->setTabChangesFocus(true);
    inputLine->installEventFilter(this);
    connect(inputLine, &QPlainTextEdit::textChanged, this, [this] {
        // The flag is set only around the clear in OnSendLine. The signal's argument is true when
        // the user has emptied the box.
        if (!clearingInput_) {
            emit InputEdited(inputLine->document()->isEmpty());
        }
    });

    setMinimumSize(200, 200);
    resize(330, 300);
}

CChatWindowDlg::~CChatWindowDlg() {
    // A window that was never created has only its default size and position, which must not
    // replace the stored ones.
    if (created_) {
        SavePlacement(*this, kPlacementName);
    }
}

void CChatWindowDlg::BuildMenuBar() {
    menuBar_ = new QMenuBar(this);
    // Kept inside the window even where the system has a menu bar of its own, because resizeEvent
    // reserves the height for it.
    menuBar_->setNativeMenuBar(false);
    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    AddCommand(file, "&Save as...", ID_SAVE_AS, "saveAsAction", this);
    AddCommand(file, "&Close Window", ID_CLOSE_WINDOW, "closeWindowAction", this);

    QMenu* emoticons = menuBar_->addMenu(QStringLiteral("&Emoticons"));
    const struct {
        const char* text;
        int id;
        const char* name;
        EnactChoice choice;
    } entries[] = {
        {"Enact from &All Buddies", ID_ENACT_FROM_ALL, "enactFromAllBuddiesAction",
         EnactChoice::AllBuddies},
        {"Enact from this &Buddy only", ID_ENACT_FROM_THIS_ONLY, "enactFromThisBuddyOnlyAction",
         EnactChoice::ThisBuddyOnly},
        {"Do &Not Enact", ID_DO_NOT_ENACT, "doNotEnactAction", EnactChoice::NotEnact},
    };
    // One choice at a time, shown as such; none is marked while it does not hold (below).
    auto* choices = new QActionGroup(this);
    // A plain exclusive group would not let its checked action be unchecked, and UpdateEnactChecks
    // needs to leave all three unmarked.
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& entry : entries) {
        QAction* action = AddCommand(emoticons, entry.text, entry.id, entry.name, this);
        action->setCheckable(true);
        choices->addAction(action);
        // The enum's value is the array index. UpdateEnactChecks walks indexes 0 to 2, so a new
        // choice needs a larger array and a longer loop.
        enactActions_[static_cast<int>(entry.choice)] = action;
    }
    // A choice made in another buddy's window can change what holds here, so the marks are worked
    // out afresh each time the menu opens.
    connect(emoticons, &QMenu::aboutToShow, this, &CChatWindowDlg::UpdateEnactChecks);
}

void CChatWindowDlg::BuildFindBar() {
    findBar = new QWidget(client_);
    findBar->setObjectName(QStringLiteral("findBar"));
    auto* layout = new QHBoxLayout(findBar);
    layout->setContentsMargins(0, 0, 0, 0);
    findText = new QLineEdit(findBar);
    findText->setObjectName(QStringLiteral("findEdit"));
    findText->setAccessibleName(QStringLiteral("Find in this conversation"));
    findText->installEventFilter(this);
    auto* older = new QPushButton(QStringLiteral("&Older"), findBar);
    older->setObjectName(QStringLiteral("findOlderButton"));
    older->setAccessibleName(QStringLiteral("Find an older line"));
    auto* newer = new QPushButton(QStringLiteral("&Newer"), findBar);
    newer->setObjectName(QStringLiteral("findNewerButton"));
    newer->setAccessibleName(QStringLiteral("Find a newer line"));
    // A push button, so that Enter on it closes the bar rather than the window.
    auto* close = new QPushButton(QString(QChar(0x00D7)), findBar);
    close->setObjectName(QStringLiteral("closeFindButton"));
    close->setAccessibleName(QStringLiteral("Close the find bar"));
    close->setFlat(true);
    close->setFixedWidth(close->fontMetrics().horizontalAdvance(QStringLiteral("MM")));
    findStatus = new QLabel(findBar);
    findStatus->setObjectName(QStringLiteral("findStatusLabel"));
    findStatus->setAccessibleName(QStringLiteral("Find result"));
    findStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(BuddyLabel(QStringLiteral("F&ind:"), findText));
    layout->addWidget(findText, 1);
    layout->addWidget(older);
    layout->addWidget(newer);
    layout->addWidget(findStatus);
    layout->addWidget(close);
    findBar->hide();
    connect(older, &QPushButton::clicked, this, [this] { FindLine(true); });
    connect(newer, &QPushButton::clicked, this, [this] { FindLine(false); });
    connect(close, &QPushButton::clicked, this, &CChatWindowDlg::CloseFindBar);
    // Another text starts again from the newest line.
    connect(findText, &QLineEdit::textEdited, this, [this] {
        found_.reset();
        findStatus->clear();
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &CChatWindowDlg::OpenFindBar);
    // Next means older here, as Enter does in the find box, since a search starts at the newest
    // line and works back.
    auto* next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, [this] { FindLine(true); });
    auto* previous = new QShortcut(QKeySequence::FindPrevious, this);
    connect(previous, &QShortcut::activated, this, [this] { FindLine(false); });
}

void CChatWindowDlg::OpenFindBar() {
    findBar->show();
    // Has to follow show(), because LayoutControls gives the bar room only when it is not hidden.
    LayoutControls(client_->width(), client_->height());
    findText->setFocus();
    findText->selectAll();
}

// found_ and the text stay, so a search taken up again later goes on from the last line found.
void CChatWindowDlg::CloseFindBar() {
    findBar->hide();
    findStatus->clear();
    LayoutControls(client_->width(), client_->height());
    inputLine->setFocus();
}

// With the bar closed, the first call only opens it and the next one searches. found_ is the
// position of the last line shown; the history searches from there in the direction asked, or
// afresh when it is empty.
void CChatWindowDlg::FindLine(bool older) {
    if (!findBar->isVisible()) {
        OpenFindBar();
        return;
    }
    const std::string text = findText->text().toStdString();
    IChatHistory* history = owner != nullptr ? owner->History() : nullptr;
    if (text.empty()) {
        return;
    }
    if (history == nullptr || !history->Keeps()) {
        findStatus->setText(QStringLiteral("No history is kept"));
        return;
    }
    const std::optional<ChatLine> line = history->Find(peerJid, text, found_, older);
    // The history may find a line that the transcript then cannot show; that counts as not found
    // too.
    if (!line || !ShowAt(PositionOf(*line), text)) {
        // found_ is left alone on failure. After a hit with nothing older, the status reads "No
        // older line", and Newer still searches from that same hit.
        findStatus->setText(
            found_ ? (older ? QStringLiteral("No older line") : QStringLiteral("No newer line"))
                   : QStringLiteral("Not found"));
        return;
    }
    found_ = PositionOf(*line);
    findStatus->clear();
}

void CChatWindowDlg::Create(const std::string& title) {
    setWindowTitle(ShownText(QString::fromStdString(title)));
    transcript->setLineWrapMode(QTextEdit::WidgetWidth);
    // The history has to be set before ShowRecent, which reads the last lines from it.
    lines_->SetHistory(owner != nullptr ? owner->History() : nullptr, peerJid);
    lines_->ShowRecent();
    // Restores the placement while the window is still hidden, so it does not jump after
    // appearing.
    OnInitDialog();
    created_ = true;
    show();
}

void CChatWindowDlg::OnInitDialog() {
    RestorePlacement(*this, kPlacementName);
    UpdateEnactChecks();
    inputLine->setFocus();
}

void CChatWindowDlg::showEvent(QShowEvent* event) {
    // Once a chat window has been closed, the next ones open with its size.
    if (!sizeApplied && lastClosedWidth != 0 && lastClosedHeight != 0) {
        // Once per window, so that hiding and showing it again does not undo a size the user has
        // given it since.
        sizeApplied = true;
        resize(lastClosedWidth, lastClosedHeight);
    }
    // One opened beside others goes a step on from the newest of them, not onto it.
    if (shownNumber_ == 0) {
        static int shownWindows = 0;
        // Looked up after the resize above, so the step is taken with the size the window will
        // have.
        if (const CChatWindowDlg* newest = NewestOtherShown()) {
            CascadeAfter(*this, *newest);
        }
        shownNumber_ = ++shownWindows;
    }
    QDialog::showEvent(event);
}

// Goes by the number given at first showing, as the order of Qt's list says nothing about age.
// With windows 1, 2 and 3 opened and 3 hidden, the result is 2; with no other visible, it is null.
const CChatWindowDlg* CChatWindowDlg::NewestOtherShown() const {
    const CChatWindowDlg* newest = nullptr;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const auto* chat = qobject_cast<const CChatWindowDlg*>(window);
        if (chat != nullptr && chat != this && chat->isVisible() && chat->shownNumber_ > 0 &&
            (newest == nullptr || chat->shownNumber_ > newest->shownNumber_)) {
            newest = chat;
        }
    }
    return newest;
}

void CChatWindowDlg::AppendLine(const std::string& prefix, const std::string& text) {
    lines_->AppendText(prefix, text);
}

void CChatWindowDlg::ShowLine(const ChatLine& line) {
    lines_->Add(line);
}

void CChatWindowDlg::ReadHistoryAgain() {
    lines_->Reread();
}

void CChatWindowDlg::HistoryDeleted() {
    lines_->Forget();
    // The position belonged to a line that is gone, so the next search has to start afresh.
    found_.reset();
    findStatus->clear();
}

bool CChatWindowDlg::ShowAt(ChatPosition at, const std::string& found) {
    return lines_->ShowAt(at, QString::fromStdString(found));
}

void CChatWindowDlg::MarkDelivered(const std::string& lineId) {
    lines_->MarkDelivered(lineId);
}

void CChatWindowDlg::ShowBuddyState(const std::string& text) {
    buddyState_->setText(ShownText(QString::fromStdString(text)));
}

void CChatWindowDlg::ShowAndRestore() {
    ShowRestored(*this);
}

void CChatWindowDlg::GiveFocus() {
    raise();
    activateWindow();
    inputLine->setFocus();
}

// Sees the keys of the input box and the find box before they do. Returning true ends the event
// there, so neither the box nor the window's keyPressEvent gets it.
bool CChatWindowDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inputLine && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter sends, whatever the modifiers; it never breaks the line.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnSendLine();
            return true;
        }
        // Matches Ctrl alone; with Shift held as well, the key goes on as usual.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            inputLine->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    if (watched == findText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter finds (Shift: towards the newest); it never reaches the window's own Enter.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindLine(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CChatWindowDlg::OnSendLine() {
    TakeInputText();
    // A copy, because a handler of LineEntered may lead to TakeInputText, which overwrites
    // inputText.
    const std::string line = inputText;
    // Emptied by the sending, not by the user: the line itself says the user is active.
    clearingInput_ = true;
    // clear() emits textChanged before it returns, so the flag needs to cover this one call only.
    inputLine->clear();
    clearingInput_ = false;
    inputLine->moveCursor(QTextCursor::Start);
    // Emitted last, when the box is already empty and ready for whatever the handlers do. An empty
    // box sends nothing, but one holding only spaces does send.
    if (!line.empty()) {
        emit LineEntered(line);
    }
}

// inputText changes only here: on sending, on accept and on the Close Window command. Escape and
// the title bar's close button leave it as last taken.
void CChatWindowDlg::TakeInputText() {
    inputText = inputLine->toPlainText().toStdString();
}

// Gets the keys that the focused control did not use. Enter is never passed on to QDialog, which
// would press a default button; in the transcript or the input box it does nothing, elsewhere it
// closes the window. Escape does go on, and QDialog turns it into reject().
void CChatWindowDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        if (focus != inputLine && focus != transcript && focus != transcript->viewport()) {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

// Does not call QDialog's version, so no result is set and accepted() is not emitted; the same
// holds for reject.
void CChatWindowDlg::accept() {
    TakeInputText();
    CloseChat();
}

void CChatWindowDlg::reject() {
    // Escape in the find bar closes the bar only.
    if (findBar->isVisible() && findBar->isAncestorOf(focusWidget())) {
        CloseFindBar();
        return;
    }
    CloseChat();
}

void CChatWindowDlg::closeEvent(QCloseEvent* event) {
    // For a maximized window this is the size it would go back to, so the next window does not
    // open as large as the screen.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    lastClosedWidth = normal.width();
    lastClosedHeight = normal.height();
    event->accept();
    CloseChat();
}

// May be reached again while it runs, for instance when removal by the owner closes the window
// once more; the flag makes the second call do nothing. The object lives on until the event loop
// deletes it, and its destructor then stores the placement.
void CChatWindowDlg::CloseChat() {
    if (closing_) {
        return;
    }
    closing_ = true;
    if (owner != nullptr) {
        owner->RemoveChatWindow(peerJid);
    }
    hide();
    // Not deleted on the spot: the close may come from one of this window's own handlers.
    deleteLater();
}

void CChatWindowDlg::OnCommand(int id) {
    switch (id) {
        case ID_SAVE_AS:
            SaveAs();
            break;
        case ID_CLOSE_WINDOW:
            TakeInputText();
            CloseChat();
            break;
        case ID_ENACT_FROM_ALL:
            ChooseEnact(EnactChoice::AllBuddies);
            break;
        case ID_ENACT_FROM_THIS_ONLY:
            ChooseEnact(EnactChoice::ThisBuddyOnly);
            break;
        case ID_DO_NOT_ENACT:
            ChooseEnact(EnactChoice::NotEnact);
            break;
        default:
            break;
    }
}

void CChatWindowDlg::SaveAs() {
    Prompts::SaveChoice choice;
    choice.title = "Save as";
    choice.filterName = "Text Files";
    choice.pattern = "*.txt";
    choice.owner = this;
    choice.suggestedName = SuggestedFileName(peerJid);
    // Where the last conversation went, else the home folder (never the program's data).
    const QString last =
        QString::fromStdString(Registry().ReadText(kSettings, kLastSaveFolder, ""));
    // The stored folder may have been removed since, so it is used only while it still exists.
    choice.startFolder =
        (!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath()).toStdString();
    const std::optional<std::string> path = CurrentPrompts().ChooseSaveFile(choice);
    // No path means that nothing was chosen, which is not an error and shows no message.
    if (!path) {
        return;
    }
    // Written whole or not at all: a failed save leaves an earlier file as it was.
    QSaveFile file(QString::fromStdString(*path));
    // The order matters: QSaveFile writes to a temporary file that only commit() puts in place. If
    // opening or writing fails, commit() is not reached and the temporary file is dropped.
    if (!file.open(QIODevice::WriteOnly) || !WriteConversation(file) || !file.commit()) {
        Prompts::Message message;
        message.text = "Unable to save the conversation to '" + *path + "'";
        message.icon = Prompts::Icon::Warning;
        message.owner = this;
        CurrentPrompts().Show(message);
        return;
    }
    // Remembered only after a save that worked, so a folder that could not be written is not
    // offered next time.
    Registry().WriteText(kSettings, kLastSaveFolder,
                         QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString());
}

bool CChatWindowDlg::WriteConversation(QIODevice& file) {
    IChatHistory* history = owner != nullptr ? owner->History() : nullptr;
    if (history == nullptr || !history->Keeps()) {
        // No history: what the window shows is all there is.
        const QByteArray text = lines_->PlainText().toUtf8();
        // Compares bytes with bytes: the UTF-8 text can be longer than the string it came from.
        return file.write(text) == text.size();
    }
    // Line by line, as the history gives them: a long conversation is never held whole.
    bool written = true;
    std::optional<long> day;
    const bool read = history->ForEachLine(peerJid, [&](const ChatLine& line) {
        std::string text;
        // An empty day equals no number, so the first line always gets a date line, even when it
        // is from today. Lines of days 10, 10 and 11 get one before the first and one before the
        // third.
        if (LocalDay(line.shownAt) != day) {
            day = LocalDay(line.shownAt);
            text = DateLine(line.shownAt) + "\n";
        }
        // No line break is added after the line here, so SavedLine has to bring its own.
        text += SavedLine(line);
        written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                  static_cast<qint64>(text.size());
        return written;
    });
    return read && written;
}

void CChatWindowDlg::ChooseEnact(EnactChoice choice) {
    if (owner != nullptr) {
        owner->EnactChoices().SetChoice(peerJid, choice);
    }
    UpdateEnactChecks();
}

// The mark sits on this buddy's own choice. While another buddy is the only one whose
// emoticons are enacted, "all buddies" is not what holds, so nothing is marked for a buddy
// who chose nothing.
void CChatWindowDlg::UpdateEnactChecks() {
    EnactChoice marked = EnactChoice::AllBuddies;
    bool any = true;
    if (owner != nullptr) {
        const EnactPolicy& policy = owner->EnactChoices();
        marked = policy.Choice(peerJid);
        // If buddy A is the only one enacted, A's window marks "this Buddy only". B, who chose
        // nothing, gets no mark, while C, set to "Do Not Enact", keeps that one.
        any = marked != EnactChoice::AllBuddies || !policy.HasOnlyBuddy();
    }
    for (int i = 0; i < 3; ++i) {
        enactActions_[i]->setChecked(any && i == static_cast<int>(marked));
    }
}

void CChatWindowDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), menuHeight);
    // The client area gets what the menu bar leaves: with a menu 22 high, a window of 300 leaves
    // 278. A window lower than its menu gives 0, not a negative height.
    client_->setGeometry(0, menuHeight, width(), qMax(0, height() - menuHeight));
    LayoutControls(client_->width(), client_->height());
}

// Worked through for a client area of 330 by 400: h is 259, so the transcript runs from 11 to 270.
// The input box starts at 274 and is 114 high, ending 12 above the bottom edge. Both are 309 wide.
void CChatWindowDlg::LayoutControls(int cx, int cy) {
    const int h = static_cast<int>(cy * kTranscriptShare);
    // A transcript showing its last line goes on showing it at the new size.
    QScrollBar* scroll = transcript->verticalScrollBar();
    // Read before any geometry changes, since a new size changes the scroll bar's maximum.
    const bool atEnd = scroll->value() == scroll->maximum();
    // The find bar, when it shows, takes its height from the transcript's top.
    int bar = 0;
    // isHidden() tells whether the bar itself was hidden; isVisible() would also be false while
    // the whole window is not showing.
    if (!findBar->isHidden()) {
        bar = findBar->sizeHint().height();
        findBar->setGeometry(kMargin, kMargin, qMax(0, cx - kWidthMargin), bar);
        bar += kGap;
    }
    // The bar's height and gap move the top down and shorten the transcript by the same amount.
    // With a bar of 24 it starts at 39 and still ends at 270, so the input box does not move.
    transcript->setGeometry(kMargin, kMargin + bar, qMax(0, cx - kWidthMargin), qMax(0, h - bar));
    if (atEnd) {
        scroll->setValue(scroll->maximum());
    }
    inputLine->setGeometry(kMargin, h + kMargin + kGap, qMax(0, cx - kWidthMargin),
                           qMax(0, cy - h - kHeightMargin));
    transcript->show();
    inputLine->show();
}
