#include "chat/ui/ChatWindowDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

#include "chat/ChatLines.h"
#include "chat/ui/ChatWindowOwner.h"
#include "platform/Prompts.h"
#include "platform/Registry.h"
#include "platform/ShownText.h"
#include "platform/ui/DialogControls.h"
#include "platform/ui/WidgetPlacement.h"

int CChatWindowDlg::lastClosedWidth = 0;
int CChatWindowDlg::lastClosedHeight = 0;

namespace {

const char* const kPlacementName = "Chat";
// The folder of the last conversation saved.
const char* const kSettings = "Settings";
const char* const kLastSaveFolder = "LastSaveFolder";

// The split between transcript and input box, and the margins around them.
constexpr double kTranscriptShare = 0.6492537313432836;  // 87/134
constexpr int kMargin = 11;
constexpr int kWidthMargin = 21;
constexpr int kGap = 4;
constexpr int kHeightMargin = 27;

// Qt looks for the end of a word on every line it wraps, so one huge word would take
// quadratic time to show (seconds for a message of 100 000 letters). An invisible break
// point in every long run of letters keeps it linear; copying and saving leave them out.
constexpr int kLongestUnbrokenRun = 256;
constexpr QChar kBreakPoint(0x200B);  // zero width space

QString WithBreakPoints(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / kLongestUnbrokenRun);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kLongestUnbrokenRun && !c.isLowSurrogate()) {
            out += kBreakPoint;
            run = 1;
        }
        out += c;
    }
    return out;
}

// What the transcript holds without the marks the window put in: the lines as received.
QString AsReceived(QString text) {
    return WithoutIsolation(text.remove(kBreakPoint));
}

// Longer texts show only their beginning: laying out megabytes would hold the window up for
// seconds. Save as writes them whole.
constexpr std::size_t kLongestShownText = 64 * 1024;

// Where a text longer than kLongestShownText is cut: at that many bytes, not inside a
// character; the whole text when it is not longer.
std::size_t CutPoint(const std::string& text) {
    if (text.size() <= kLongestShownText) {
        return text.size();
    }
    std::size_t cut = kLongestShownText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

// What stands after the beginning of a cut text: how much more there is.
QString RestNote(const std::string& text, std::size_t cut) {
    qsizetype characters = 0;
    for (std::size_t i = cut; i < text.size(); ++i) {
        characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return QStringLiteral("%1 (%2 more characters, all of them in Save as...)")
        .arg(QChar(0x2026))
        .arg(QLocale(QLocale::English).toString(characters));
}

// The text as the transcript's plain text holds it: every line break one "\n".
QString AsTranscriptText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar breaking :
         {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)}) {
        text.replace(breaking, QChar(u'\n'));
    }
    return text;
}

// Only the first row of a transcript line starts at the margin; the rows it wraps into and
// the lines of a text with line breaks stand indented below, so that nothing a buddy sends
// can pass for a line of its own.
QTextBlockFormat LineStart(int indent) {
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::LeftToRight);
    format.setLeftMargin(indent);
    format.setTextIndent(-indent);
    return format;
}

QTextBlockFormat Continuation(int indent) {
    QTextBlockFormat format = LineStart(indent);
    format.setTextIndent(0);
    return format;
}

// The transcript hands out what it shows, as plain text and without the window's marks.
// Below the text, inside its frame, a line of its own says what the buddy is doing, so the
// conversation neither moves nor hides behind it when that changes.
class CTranscriptEdit : public QTextEdit {
  public:
    explicit CTranscriptEdit(QWidget* parent) : QTextEdit(parent), state_(new QLabel(this)) {
        state_->setObjectName(QStringLiteral("buddyState"));
        state_->setAccessibleName(QStringLiteral("Buddy's state"));
        state_->setTextFormat(Qt::PlainText);
        state_->setAutoFillBackground(true);
        state_->setBackgroundRole(QPalette::Base);
        state_->setForegroundRole(QPalette::PlaceholderText);
        state_->setIndent(fontMetrics().horizontalAdvance(QLatin1Char(' ')));
        setViewportMargins(0, 0, 0, fontMetrics().height() + 2);
    }

    QLabel* StateLine() const { return state_; }

  protected:
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData;
        data->setText(AsReceived(textCursor().selection().toPlainText()));
        return data;
    }

    // Both the control's and its viewport's size changes come here.
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        const QRect text = viewport()->geometry();
        state_->setGeometry(text.left(), text.bottom() + 1, text.width(),
                            fontMetrics().height() + 2);
    }

  private:
    QLabel* state_;
};

// A line's delivered mark: small, and saying what it means to whoever points at it.
QTextCharFormat DeliveredFormat(const QPalette& palette) {
    QTextCharFormat format;
    format.setForeground(palette.color(QPalette::PlaceholderText));
    format.setToolTip(QStringLiteral("Delivered"));
    return format;
}
const QString kDeliveredMark = QStringLiteral(" \u2713");
// The most sent lines whose receipt may still come.
constexpr std::size_t kAwaitedReceipts = 200;

// The name offered when saving: the buddy's JID, with nothing in it that names a folder.
std::string SuggestedFileName(std::string jid) {
    for (char& c : jid) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    return jid.empty() || jid[0] == '.' ? "conversation.txt" : jid + ".txt";
}

}  // namespace

CChatWindowDlg::CChatWindowDlg(IChatWindowOwner* owner)
    : QDialog(nullptr),
      inputLine(nullptr),
      transcript(nullptr),
      owner(owner),
      menuBar_(nullptr),
      client_(nullptr) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    BuildMenuBar();
    client_ = new QWidget(this);

    auto* transcriptEdit = new CTranscriptEdit(client_);
    transcript = transcriptEdit;
    buddyState_ = transcriptEdit->StateLine();
    transcript->setObjectName(ControlName(IDC_TRANSCRIPT));
    transcript->setAccessibleName(QStringLiteral("Conversation"));
    transcript->setReadOnly(true);
    transcript->setAcceptRichText(false);
    transcript->setUndoRedoEnabled(false);
    transcript->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    indent_ = transcript->fontMetrics().horizontalAdvance(QStringLiteral("(00:00:00) "));
    QTextCursor(transcript->document()).setBlockFormat(LineStart(indent_));

    inputLine = new QPlainTextEdit(client_);
    inputLine->setObjectName(ControlName(IDC_INPUT_LINE));
    inputLine->setAccessibleName(QStringLiteral("Message"));
    inputLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the box like any other control (Ctrl+Tab types a tab, see eventFilter).
    inputLine->setTabChangesFocus(true);
    inputLine->installEventFilter(this);
    connect(inputLine, &QPlainTextEdit::textChanged, this, [this] {
        if (!clearingInput_) {
            emit InputEdited(inputLine->document()->isEmpty());
        }
    });

    setMinimumSize(200, 200);
    resize(330, 300);
}

CChatWindowDlg::~CChatWindowDlg() {
    if (created_) {
        SavePlacement(*this, kPlacementName);
    }
}

void CChatWindowDlg::BuildMenuBar() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);
    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    AddCommand(file, "&Save as...", ID_SAVE_AS, this);
    AddCommand(file, "&Close Window", ID_CLOSE_WINDOW, this);

    QMenu* emoticons = menuBar_->addMenu(QStringLiteral("&Emoticons"));
    const struct {
        const char* text;
        int id;
        EnactChoice choice;
    } entries[] = {
        {"Enact from &All Buddies", ID_ENACT_FROM_ALL, EnactChoice::AllBuddies},
        {"Enact from this &Buddy only", ID_ENACT_FROM_THIS_ONLY, EnactChoice::ThisBuddyOnly},
        {"Do &Not Enact", ID_DO_NOT_ENACT, EnactChoice::NotEnact},
    };
    // One choice at a time, shown as such; none is marked while it does not hold (below).
    auto* choices = new QActionGroup(this);
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& entry : entries) {
        QAction* action = AddCommand(emoticons, entry.text, entry.id, this);
        action->setCheckable(true);
        choices->addAction(action);
        enactActions_[static_cast<int>(entry.choice)] = action;
    }
    connect(emoticons, &QMenu::aboutToShow, this, &CChatWindowDlg::UpdateEnactChecks);
}

void CChatWindowDlg::Create(const std::string& title) {
    setWindowTitle(ShownText(QString::fromStdString(title)));
    transcript->setLineWrapMode(QTextEdit::WidgetWidth);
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
        sizeApplied = true;
        resize(lastClosedWidth, lastClosedHeight);
    }
    // One opened beside others goes a step on from the newest of them, not onto it.
    if (shownNumber_ == 0) {
        static int shownWindows = 0;
        if (const CChatWindowDlg* newest = NewestOtherShown()) {
            CascadeAfter(*this, *newest);
        }
        shownNumber_ = ++shownWindows;
    }
    QDialog::showEvent(event);
}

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
    QTextDocument* document = transcript->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const int first = cursor.blockNumber();
    // Always plain text in the plain format: nothing a buddy sends is interpreted. (A CR LF
    // makes one line break, as a lone CR or LF does.) New blocks take the line start's format.
    cursor.insertText(WithBreakPoints(QString::fromStdString(prefix)), QTextCharFormat());
    const std::size_t cut = CutPoint(text);
    const int textStart = cursor.position();
    if (cut < text.size()) {
        cursor.insertText(WithBreakPoints(ShownText(QString::fromStdString(text.substr(0, cut))) +
                                          RestNote(text, cut)),
                          QTextCharFormat());
        QTextCursor shown(document);
        shown.setPosition(textStart);
        shown.setPosition(cursor.position(), QTextCursor::KeepAnchor);
        shown.setKeepPositionOnInsert(true);  // what follows the text is not part of it
        cutTexts_.push_back({shown, text});
    } else {
        cursor.insertText(WithBreakPoints(ShownText(QString::fromStdString(text))),
                          QTextCharFormat());
    }
    cursor.insertText(QString::fromLatin1(kLineEnd), QTextCharFormat());
    const int last = cursor.blockNumber() - 1;
    if (last > first) {
        QTextCursor rest(document->findBlockByNumber(first + 1));
        rest.setPosition(document->findBlockByNumber(last).position(), QTextCursor::KeepAnchor);
        rest.setBlockFormat(Continuation(indent_));
    }
    // Many lines in one tick scroll once, when the tick is over.
    if (!scrollPending_) {
        scrollPending_ = true;
        QTimer::singleShot(0, this, &CChatWindowDlg::ScrollToEnd);
    }
}

void CChatWindowDlg::ScrollToEnd() {
    scrollPending_ = false;
    QTextCursor end(transcript->document());
    end.movePosition(QTextCursor::End);
    transcript->setTextCursor(end);
    transcript->ensureCursorVisible();
    transcript->verticalScrollBar()->setValue(transcript->verticalScrollBar()->maximum());
}

void CChatWindowDlg::ShowLine(const ChatLine& line) {
    QTextDocument* document = transcript->document();
    const int start = document->characterCount() - 1;
    AppendLine(LinePrefix(line), line.text);
    // The line's own text ends where the block before the new last one does.
    const QTextBlock last = document->lastBlock().previous();
    if (line.kind == ChatLine::Kind::Notice) {
        // Pawpalio speaking, not the buddy: set apart in italics.
        QTextCursor notice(document);
        notice.setPosition(start);
        notice.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        QTextCharFormat italic;
        italic.setFontItalic(true);
        notice.mergeCharFormat(italic);
    }
    if (line.kind == ChatLine::Kind::Sent && !line.notSent && !line.waiting) {
        QTextCursor end(document);
        end.setPosition(last.position() + last.length() - 1);
        if (line.delivered) {
            end.insertText(kDeliveredMark, DeliveredFormat(palette()));
        } else if (!line.id.empty()) {
            AwaitReceipt(line.id, end);
        }
    }
    if (const std::string notice = LineNotice(line); !notice.empty()) {
        AppendLine(notice, "");
    }
}

void CChatWindowDlg::AwaitReceipt(const std::string& lineId, const QTextCursor& end) {
    // The line's block is known by a number of its own: should the line have left the
    // transcript before its receipt comes, the cursor stands in another block.
    QTextBlock block = end.block();
    block.setUserState(++markedLines_);
    awaitedReceipts_.push_back({lineId, end, markedLines_});
    if (awaitedReceipts_.size() > kAwaitedReceipts) {
        awaitedReceipts_.pop_front();
    }
}

void CChatWindowDlg::MarkDelivered(const std::string& lineId) {
    for (auto awaited = awaitedReceipts_.begin(); awaited != awaitedReceipts_.end(); ++awaited) {
        if (awaited->lineId != lineId) {
            continue;
        }
        QTextCursor end = awaited->end;
        if (end.block().userState() == awaited->block) {
            end.insertText(kDeliveredMark, DeliveredFormat(palette()));
        }
        awaitedReceipts_.erase(awaited);
        return;
    }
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

bool CChatWindowDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inputLine && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter sends, whatever the modifiers; it never breaks the line.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnSendLine();
            return true;
        }
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            inputLine->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CChatWindowDlg::OnSendLine() {
    TakeInputText();
    const std::string line = inputText;
    // Emptied by the sending, not by the user: the line itself says the user is active.
    clearingInput_ = true;
    inputLine->clear();
    clearingInput_ = false;
    inputLine->moveCursor(QTextCursor::Start);
    if (!line.empty()) {
        emit LineEntered(line);
    }
}

void CChatWindowDlg::TakeInputText() {
    inputText = inputLine->toPlainText().toStdString();
}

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

void CChatWindowDlg::accept() {
    TakeInputText();
    CloseChat();
}

void CChatWindowDlg::reject() {
    CloseChat();
}

void CChatWindowDlg::closeEvent(QCloseEvent* event) {
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    lastClosedWidth = normal.width();
    lastClosedHeight = normal.height();
    event->accept();
    CloseChat();
}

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
    CPrompts::SaveChoice choice;
    choice.title = "Save as";
    choice.filterName = "Text Files";
    choice.pattern = "*.txt";
    choice.owner = this;
    choice.suggestedName = SuggestedFileName(peerJid);
    // Where the last conversation went, else the home folder (never the program's data).
    const QString last =
        QString::fromStdString(CRegistry().ReadText(kSettings, kLastSaveFolder, ""));
    choice.startFolder =
        (!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath()).toStdString();
    const std::optional<std::string> path = Prompts().ChooseSaveFile(choice);
    if (!path) {
        return;
    }
    // Written whole or not at all: a failed save leaves an earlier file as it was.
    QSaveFile file(QString::fromStdString(*path));
    QString whole = transcript->toPlainText();
    // Texts shown cut are written whole; from the last, so the places before stay.
    for (auto cut = cutTexts_.rbegin(); cut != cutTexts_.rend(); ++cut) {
        whole.replace(cut->shown.selectionStart(),
                      cut->shown.selectionEnd() - cut->shown.selectionStart(),
                      AsTranscriptText(ShownText(QString::fromStdString(cut->whole))));
    }
    const QByteArray text = AsReceived(whole).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        CPrompts::Message message;
        message.text = "Unable to save the conversation to '" + *path + "'";
        message.icon = CPrompts::Icon::Warning;
        message.owner = this;
        Prompts().Show(message);
        return;
    }
    CRegistry().WriteText(kSettings, kLastSaveFolder,
                          QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString());
}

void CChatWindowDlg::ChooseEnact(EnactChoice choice) {
    if (owner != nullptr) {
        owner->EnactPolicy().SetChoice(peerJid, choice);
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
        const CEnactPolicy& policy = owner->EnactPolicy();
        marked = policy.Choice(peerJid);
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
    client_->setGeometry(0, menuHeight, width(), qMax(0, height() - menuHeight));
    LayoutControls(client_->width(), client_->height());
}

void CChatWindowDlg::LayoutControls(int cx, int cy) {
    const int h = static_cast<int>(cy * kTranscriptShare);
    // A transcript showing its last line goes on showing it at the new size.
    QScrollBar* scroll = transcript->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    transcript->setGeometry(kMargin, kMargin, qMax(0, cx - kWidthMargin), qMax(0, h));
    if (atEnd) {
        scroll->setValue(scroll->maximum());
    }
    inputLine->setGeometry(kMargin, h + kMargin + kGap, qMax(0, cx - kWidthMargin),
                           qMax(0, cy - h - kHeightMargin));
    transcript->show();
    inputLine->show();
}
