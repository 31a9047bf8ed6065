#include "chat/ui/ChatTranscript.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>

#include "platform/ShownText.h"

namespace {

// Changes made while it lives form one edit of the document, laid out once at its end.
class EditBlock {
  public:
    explicit EditBlock(QTextDocument* document) : cursor_(document) { cursor_.beginEditBlock(); }
    ~EditBlock() { cursor_.endEditBlock(); }
    EditBlock(const EditBlock&) = delete;
    EditBlock& operator=(const EditBlock&) = delete;

  private:
    QTextCursor cursor_;
};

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

QTextBlockFormat DateLineFormat() {
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::LeftToRight);
    format.setAlignment(Qt::AlignHCenter);
    format.setTopMargin(4);
    return format;
}

// The transcript hands out what it shows, as plain text and without the window's marks.
// Below the text, inside its frame, a line of its own says what the buddy is doing, so the
// conversation neither moves nor hides behind it when that changes.
class TranscriptEdit : public QTextEdit {
  public:
    explicit TranscriptEdit(QWidget* parent) : QTextEdit(parent), state_(new QLabel(this)) {
        state_->setObjectName(QStringLiteral("buddyStateLabel"));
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

// When the line was written, which decides its day: a line that came late was written
// before it was shown.
std::time_t WrittenAt(const ChatLine& line) {
    if (line.sentTime) {
        return *line.sentTime;
    }
    return line.shownAt != 0 ? line.shownAt : std::time(nullptr);
}

// A line of the history says its day when the line above it is of another day, the first
// line shown when it is not of today. (A line the history does not hold, such as a notice
// or a line that came late, says its date in its prefix where it needs to.)
bool WantsDateLine(bool kept, long day, std::optional<long> dayAbove) {
    return kept && day != dayAbove.value_or(LocalDay(std::time(nullptr)));
}

bool Before(ChatPosition a, ChatPosition b) {
    return a.sentMs != b.sentMs ? a.sentMs < b.sentMs : a.id < b.id;
}

}  // namespace

ChatTranscript::ChatTranscript(QWidget* parent) : QObject(nullptr), edit_(nullptr) {
    auto* edit = new TranscriptEdit(parent);
    edit_ = edit;
    stateLine_ = edit->StateLine();
    setParent(edit_);
    edit_->setReadOnly(true);
    edit_->setAcceptRichText(false);
    edit_->setUndoRedoEnabled(false);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    indent_ = edit_->fontMetrics().horizontalAdvance(QStringLiteral("(00:00:00) "));
    QTextCursor(edit_->document()).setBlockFormat(LineStart(indent_));
    connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ChatTranscript::OnScrolled);
    // At an end that does not scroll (too few lines to fill the view), the wheel and the
    // keys still ask for more.
    edit_->installEventFilter(this);
    edit_->viewport()->installEventFilter(this);
}

void ChatTranscript::SetHistory(IChatHistory* history, const std::string& jid) {
    history_ = history;
    jid_ = jid;
}

void ChatTranscript::Clear() {
    edit_->document()->clear();
    QTextCursor(edit_->document()).setBlockFormat(LineStart(indent_));
    entries_.clear();
    shownIds_.clear();
    chars_ = 0;
    atNewest_ = true;
    atOldest_ = false;
}

void ChatTranscript::Forget() {
    Clear();
    atOldest_ = true;
    followEnd_ = true;
}

void ChatTranscript::ShowRecent() {
    if (history_ == nullptr || !history_->Keeps()) {
        return;
    }
    Clear();
    for (const ChatLine& line : history_->LastLines(jid_)) {
        Append(line, LinePrefix(line));
    }
    TrimTop(true);
    ScrollToEnd();
    ScrollToEndSoon();
}

void ChatTranscript::Add(const ChatLine& line, const std::string& prefix) {
    if (!atNewest_) {
        // Far up in the past: the end comes back from the history first.
        ShowRecent();
    }
    Append(line, prefix);
    TrimTop(true);
    ScrollToEndSoon();
}

// Many lines in one tick scroll once, when the tick is over (and a window that opens, once
// it shows).
void ChatTranscript::ScrollToEndSoon() {
    followEnd_ = true;
    if (!scrollPending_) {
        scrollPending_ = true;
        QTimer::singleShot(0, this, [this] {
            scrollPending_ = false;
            // Unless a line was shown meanwhile (a search result): that one stays in view.
            if (followEnd_) {
                ScrollToEnd();
            }
        });
    }
}

void ChatTranscript::AppendText(const std::string& prefix, const std::string& text) {
    ChatLine line;
    line.text = text;
    line.shownAt = std::time(nullptr);
    Add(line, prefix);
}

int ChatTranscript::FirstBlock(std::size_t index) const {
    int block = 0;
    if (index <= entries_.size() / 2) {
        for (std::size_t i = 0; i < index; ++i) {
            block += entries_[i].blocks;
        }
        return block;
    }
    // The last block is the empty one after the last line.
    block = edit_->document()->blockCount() - 1;
    for (std::size_t i = index; i < entries_.size(); ++i) {
        block -= entries_[i].blocks;
    }
    return block;
}

bool ChatTranscript::WantsDateLine(std::size_t index) const {
    const long day = entries_[index].day;
    return ::WantsDateLine(
        entries_[index].kept, day,
        index == 0 ? std::nullopt : std::optional<long>(entries_[index - 1].day));
}

ChatTranscript::Entry ChatTranscript::Write(int block, const ChatLine& line,
                                            const std::string& prefix, bool dateLine) {
    QTextDocument* document = edit_->document();
    // One edit for the whole line: the document lays itself out once, not after each of the
    // line's pieces.
    const EditBlock edit(document);
    QTextCursor cursor(document->findBlockByNumber(block));
    Entry entry;
    entry.shownAt = WrittenAt(line);
    // A line the history does not hold stands where it was shown.
    entry.position = {line.sentMs != 0 ? line.sentMs : entry.shownAt * 1000LL, line.historyId};
    entry.kept = line.historyId != 0;
    // A line that waits for the connection shows again once it went, and a notice says
    // what was so for a moment: they may go.
    entry.mayGo = entry.kept || line.waiting || line.kind == ChatLine::Kind::Notice;
    entry.day = LocalDay(entry.shownAt);
    entry.dateLine = dateLine;
    int lineStart = block;
    if (dateLine) {
        const qsizetype start = cursor.position();
        InsertDateLine(block, entry.shownAt);
        cursor.setPosition(document->findBlockByNumber(block + 1).position());
        entry.chars += cursor.position() - start;
        ++lineStart;
    }
    // Always plain text in the plain format: nothing a buddy sends is interpreted. (A CR LF
    // makes one line break, as a lone CR or LF does.)
    const int lineStartPosition = cursor.position();
    cursor.insertText(WithBreakPoints(QString::fromStdString(prefix)), QTextCharFormat());
    const int textStart = cursor.position();
    const std::size_t cut = CutPoint(line.text);
    if (cut < line.text.size()) {
        cursor.insertText(
            WithBreakPoints(ShownText(QString::fromStdString(line.text.substr(0, cut))) +
                            RestNote(line.text, cut)),
            QTextCharFormat());
        // What the history does not hold the window keeps whole, for Save as.
        if (!entry.kept) {
            entry.cut = std::make_shared<Entry::CutText>(Entry::CutText{
                textStart - lineStartPosition, cursor.position() - textStart, line.text});
        }
    } else {
        cursor.insertText(WithBreakPoints(ShownText(QString::fromStdString(line.text))),
                          QTextCharFormat());
    }
    if (line.kind == ChatLine::Kind::Notice) {
        // Pawpalio speaking, not the buddy: set apart in italics.
        QTextCursor notice(document);
        notice.setPosition(lineStartPosition);
        notice.setPosition(cursor.position(), QTextCursor::KeepAnchor);
        QTextCharFormat italic;
        italic.setFontItalic(true);
        notice.mergeCharFormat(italic);
    }
    if (line.kind == ChatLine::Kind::Sent && !line.notSent && !line.waiting) {
        if (line.delivered) {
            cursor.insertText(kDeliveredMark, DeliveredFormat(edit_->palette()));
        } else if (!line.id.empty()) {
            // The block is known by a number of its own: should the document have changed
            // under the window's feet (cleared), no other block takes the mark.
            entry.awaitedId = line.id;
            entry.awaitedBlock = ++markedLines_;
            cursor.block().setUserState(entry.awaitedBlock);
        }
    }
    const int textEndBlock = cursor.blockNumber();
    QString end = QString::fromLatin1(kLineEnd);
    const std::string notice = LineNotice(line);
    if (!notice.empty()) {
        end += QString::fromStdString(notice) + QString::fromLatin1(kLineEnd);
    }
    cursor.insertText(end, QTextCharFormat());
    entry.chars += cursor.position() - lineStartPosition;
    const int after = cursor.blockNumber();  // the block that was there before
    entry.blocks = after - block;
    entry.textBlocks = textEndBlock - lineStart + 1;
    // The new blocks took the format of the one they were written in front of.
    const int textEnd = after - (notice.empty() ? 0 : 1);
    const auto set = [&](int number, const QTextBlockFormat& format) {
        const QTextBlock b = document->findBlockByNumber(number);
        if (b.blockFormat() != format) {
            QTextCursor(b).setBlockFormat(format);
        }
    };
    set(lineStart, LineStart(indent_));
    if (textEnd - 1 > lineStart) {
        QTextCursor rest(document->findBlockByNumber(lineStart + 1));
        rest.setPosition(document->findBlockByNumber(textEnd - 1).position(),
                         QTextCursor::KeepAnchor);
        rest.setBlockFormat(Continuation(indent_));
    }
    if (!notice.empty()) {
        set(textEnd, LineStart(indent_));
    }
    return entry;
}

void ChatTranscript::Append(const ChatLine& line, const std::string& prefix) {
    if (line.historyId != 0 && !shownIds_.insert(line.historyId).second) {
        return;
    }
    const long day = LocalDay(WrittenAt(line));
    const bool dateLine =
        ::WantsDateLine(line.historyId != 0, day,
                        entries_.empty() ? std::nullopt : std::optional<long>(entries_.back().day));
    const Entry entry = Write(edit_->document()->blockCount() - 1, line, prefix, dateLine);
    chars_ += entry.chars;
    entries_.push_back(entry);
}

void ChatTranscript::Prepend(const std::vector<ChatLine>& lines) {
    std::vector<Entry> written;
    int block = 0;
    long previousDay = 0;
    for (const ChatLine& line : lines) {
        if (line.historyId != 0 && !shownIds_.insert(line.historyId).second) {
            continue;
        }
        const long day = LocalDay(WrittenAt(line));
        const bool dateLine =
            ::WantsDateLine(line.historyId != 0, day,
                            written.empty() ? std::nullopt : std::optional<long>(previousDay));
        written.push_back(Write(block, line, LinePrefix(line), dateLine));
        block += written.back().blocks;
        chars_ += written.back().chars;
        previousDay = day;
    }
    entries_.insert(entries_.begin(), written.begin(), written.end());
    if (!written.empty() && entries_.size() > written.size()) {
        // The line that was first has a line above it now.
        RestoreStartFormat(block, entries_[written.size()].dateLine);
        FixDateLine(written.size());
    }
}

void ChatTranscript::FixDateLine(std::size_t index) {
    Entry& entry = entries_[index];
    const bool wanted = WantsDateLine(index);
    if (wanted == entry.dateLine) {
        return;
    }
    const int block = FirstBlock(index);
    QTextDocument* document = edit_->document();
    if (wanted) {
        const int before = document->characterCount();
        InsertDateLine(block, entry.shownAt);
        const int length = document->characterCount() - before;
        ++entry.blocks;
        entry.chars += length;
        chars_ += length;
    } else {
        const qsizetype length = document->findBlockByNumber(block).length();
        RemoveBlocks(block, 1);
        RestoreStartFormat(block, false);
        --entry.blocks;
        entry.chars -= length;
        chars_ -= length;
    }
    entry.dateLine = wanted;
}

// A date line of its own in front of the block, which keeps its format.
void ChatTranscript::InsertDateLine(int block, std::time_t day) {
    QTextDocument* document = edit_->document();
    QTextCursor cursor(document->findBlockByNumber(block));
    const QTextBlockFormat kept = cursor.blockFormat();
    const int state = cursor.block().userState();
    QTextCharFormat quiet;
    quiet.setForeground(edit_->palette().placeholderText());
    cursor.insertText(QString::fromStdString(DateLine(day)), quiet);
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    QTextCursor(document->findBlockByNumber(block)).setBlockFormat(DateLineFormat());
    QTextCursor(document->findBlockByNumber(block + 1)).setBlockFormat(kept);
    document->findBlockByNumber(block).setUserState(-1);
    document->findBlockByNumber(block + 1).setUserState(state);
}

void ChatTranscript::RemoveBlocks(int first, int count) {
    QTextDocument* document = edit_->document();
    // The block after them keeps its own number (the blocks they merge into are gone).
    const int state = document->findBlockByNumber(first + count).userState();
    QTextCursor cursor(document->findBlockByNumber(first));
    cursor.setPosition(document->findBlockByNumber(first + count).position(),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    document->findBlockByNumber(first).setUserState(state);
}

void ChatTranscript::RestoreStartFormat(int block, bool dateLine) {
    const QTextBlock b = edit_->document()->findBlockByNumber(block);
    const QTextBlockFormat format = dateLine ? DateLineFormat() : LineStart(indent_);
    if (b.isValid() && b.blockFormat() != format) {
        QTextCursor(b).setBlockFormat(format);
    }
}

bool ChatTranscript::Full(std::size_t entries, qsizetype chars) const {
    return entries > static_cast<std::size_t>(kMostLines) || chars > kMostChars;
}

double ChatTranscript::BlockTop(int block) const {
    const QTextDocument* document = edit_->document();
    return document->documentLayout()->blockBoundingRect(document->findBlockByNumber(block)).top();
}

bool ChatTranscript::Overfull() const {
    return entries_.size() > static_cast<std::size_t>(kMostLines + kPageLines) ||
           chars_ > kMostChars + kMostChars / 4;
}

void ChatTranscript::TrimTop(bool followEnd) {
    if (!Overfull() || history_ == nullptr || !history_->Keeps()) {
        return;
    }
    QScrollBar* scroll = edit_->verticalScrollBar();
    const bool atEnd = followEnd;
    const double viewTop = scroll->value();
    std::size_t count = 0;
    int blocks = 0;
    qsizetype chars = 0;
    while (count + 1 < entries_.size() && entries_[count].mayGo &&
           Full(entries_.size() - count, chars_ - chars)) {
        // Never one the user reads.
        if (!atEnd && BlockTop(blocks + entries_[count].blocks) > viewTop) {
            break;
        }
        blocks += entries_[count].blocks;
        chars += entries_[count].chars;
        ++count;
    }
    if (count == 0) {
        return;
    }
    const double removedHeight = atEnd ? 0 : BlockTop(blocks) - BlockTop(0);
    for (std::size_t i = 0; i < count; ++i) {
        shownIds_.erase(entries_[i].position.id);
    }
    RemoveBlocks(0, blocks);
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(count));
    chars_ -= chars;
    atOldest_ = false;
    RestoreStartFormat(0, entries_.front().dateLine);
    FixDateLine(0);
    if (atEnd) {
        ScrollToEnd();
    } else {
        scroll->setValue(static_cast<int>(viewTop - removedHeight));
    }
}

void ChatTranscript::TrimBottom() {
    if (!Overfull() || history_ == nullptr || !history_->Keeps()) {
        return;
    }
    QScrollBar* scroll = edit_->verticalScrollBar();
    const double viewBottom = scroll->value() + edit_->viewport()->height();
    std::size_t count = 0;
    int blocks = 0;
    qsizetype chars = 0;
    while (count + 1 < entries_.size() && entries_[entries_.size() - 1 - count].mayGo &&
           Full(entries_.size() - count, chars_ - chars)) {
        const Entry& last = entries_[entries_.size() - 1 - count];
        const int first = FirstBlock(entries_.size() - 1 - count);
        if (BlockTop(first) < viewBottom) {
            break;  // it shows
        }
        blocks += last.blocks;
        chars += last.chars;
        ++count;
    }
    if (count == 0) {
        return;
    }
    const int first = FirstBlock(entries_.size() - count);
    for (std::size_t i = entries_.size() - count; i < entries_.size(); ++i) {
        shownIds_.erase(entries_[i].position.id);
    }
    RemoveBlocks(first, blocks);
    entries_.erase(entries_.end() - static_cast<std::ptrdiff_t>(count), entries_.end());
    chars_ -= chars;
    atNewest_ = false;
    RestoreStartFormat(edit_->document()->blockCount() - 1, false);
}

ChatPosition ChatTranscript::Oldest() const {
    ChatPosition oldest = entries_.front().position;
    for (const Entry& entry : entries_) {
        if (Before(entry.position, oldest)) {
            oldest = entry.position;
        }
    }
    return oldest;
}

ChatPosition ChatTranscript::Newest() const {
    ChatPosition newest = entries_.back().position;
    for (const Entry& entry : entries_) {
        if (Before(newest, entry.position)) {
            newest = entry.position;
        }
    }
    return newest;
}

void ChatTranscript::LoadOlder() {
    if (history_ == nullptr || loading_ || atOldest_ || entries_.empty()) {
        return;
    }
    loading_ = true;
    const std::vector<ChatLine> lines = history_->LinesBefore(jid_, Oldest(), kPageLines);
    if (static_cast<int>(lines.size()) < kPageLines) {
        atOldest_ = true;
    }
    if (!lines.empty()) {
        // The view stays on the line it showed: it moves down by what came above it.
        QScrollBar* scroll = edit_->verticalScrollBar();
        const int value = scroll->value();
        const std::size_t before = entries_.size();
        const double oldTop = BlockTop(entries_.front().dateLine ? 1 : 0);
        Prepend(lines);
        const std::size_t added = entries_.size() - before;
        const double newTop = BlockTop(FirstBlock(added) + (entries_[added].dateLine ? 1 : 0));
        scroll->setValue(static_cast<int>(value + newTop - oldTop));
        TrimBottom();
    }
    loading_ = false;
}

void ChatTranscript::LoadNewer() {
    if (history_ == nullptr || loading_ || atNewest_ || entries_.empty()) {
        return;
    }
    loading_ = true;
    const std::vector<ChatLine> lines = history_->LinesAfter(jid_, Newest(), kPageLines);
    if (static_cast<int>(lines.size()) < kPageLines) {
        atNewest_ = true;
    }
    for (const ChatLine& line : lines) {
        Append(line, LinePrefix(line));
    }
    TrimTop(false);
    loading_ = false;
}

bool ChatTranscript::ShowAt(ChatPosition at, const QString& found) {
    if (history_ == nullptr) {
        return false;
    }
    const auto shownAt = [&]() -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].position.id == at.id && at.id != 0) {
                return i;
            }
        }
        return std::nullopt;
    };
    std::optional<std::size_t> index = shownAt();
    if (!index) {
        const std::vector<ChatLine> lines = history_->LinesAround(jid_, at, kAroundLines);
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const ChatLine& line) { return line.historyId == at.id; });
        if (it == lines.end()) {
            return false;
        }
        loading_ = true;
        Clear();
        for (const ChatLine& line : lines) {
            Append(line, LinePrefix(line));
        }
        atNewest_ = lines.end() - it - 1 < kAroundLines;
        atOldest_ = it - lines.begin() < kAroundLines;
        loading_ = false;
        index = shownAt();
        if (!index) {
            return false;
        }
    }
    // The line's text (without its date line), or the first place in it that was sought.
    QTextDocument* document = edit_->document();
    const Entry& entry = entries_[*index];
    const int first = FirstBlock(*index) + (entry.dateLine ? 1 : 0);
    const int start = document->findBlockByNumber(first).position();
    const int end = document->findBlockByNumber(FirstBlock(*index) + entry.blocks).position() - 1;
    QTextCursor mark(document);
    mark.setPosition(start);
    mark.setPosition(end, QTextCursor::KeepAnchor);
    if (!found.isEmpty()) {
        const QTextCursor hit = document->find(found, start);
        if (!hit.isNull() && hit.selectionEnd() <= end) {
            mark = hit;
        }
    }
    edit_->setTextCursor(mark);
    followEnd_ = false;
    // In the middle of the view, where the eye looks.
    const QRectF rect = document->documentLayout()->blockBoundingRect(document->findBlock(start));
    QScrollBar* scroll = edit_->verticalScrollBar();
    loading_ = true;
    scroll->setValue(static_cast<int>(rect.center().y() - edit_->viewport()->height() / 2.0));
    loading_ = false;
    return true;
}

void ChatTranscript::Reread() {
    if (history_ == nullptr || loading_) {
        return;
    }
    atOldest_ = false;
    if (!atNewest_) {
        return;
    }
    QScrollBar* scroll = edit_->verticalScrollBar();
    if (scroll->maximum() > scroll->minimum() && scroll->value() == scroll->minimum()) {
        LoadOlder();
    } else {
        ShowRecent();
    }
}

void ChatTranscript::OnScrolled(int value) {
    if (loading_) {
        return;
    }
    QScrollBar* scroll = edit_->verticalScrollBar();
    if (value == scroll->minimum()) {
        LoadOlder();
    } else if (value == scroll->maximum()) {
        LoadNewer();
    }
}

bool ChatTranscript::eventFilter(QObject* watched, QEvent* event) {
    // Only these two kinds: the filter also sees the events of the edit's own destruction,
    // when it is no longer a text edit to ask.
    if (event->type() != QEvent::Wheel && event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    QScrollBar* scroll = edit_->verticalScrollBar();
    const bool top = scroll->value() == scroll->minimum();
    const bool bottom = scroll->value() == scroll->maximum();
    if (watched == edit_->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta > 0 && top) {
            LoadOlder();
        } else if (delta < 0 && bottom) {
            LoadNewer();
        }
    } else if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (top && (key == Qt::Key_PageUp || key == Qt::Key_Up || key == Qt::Key_Home)) {
            LoadOlder();
        } else if (bottom &&
                   (key == Qt::Key_PageDown || key == Qt::Key_Down || key == Qt::Key_End)) {
            LoadNewer();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChatTranscript::ScrollToEnd() {
    const bool loading = loading_;
    loading_ = true;
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    edit_->setTextCursor(end);
    edit_->ensureCursorVisible();
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
    loading_ = loading;
}

void ChatTranscript::MarkDelivered(const std::string& lineId) {
    if (lineId.empty()) {
        return;
    }
    // The newest line of that id: a line that left the view gets its mark from the history
    // when it comes back.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = entries_[i];
        if (entry.awaitedId != lineId) {
            continue;
        }
        QTextBlock last = edit_->document()->findBlockByNumber(
            FirstBlock(i) + (entry.dateLine ? 1 : 0) + entry.textBlocks - 1);
        entry.awaitedId.clear();
        if (!last.isValid() || last.userState() != entry.awaitedBlock) {
            return;
        }
        QTextCursor end(last);
        end.setPosition(last.position() + last.length() - 1);
        end.insertText(kDeliveredMark, DeliveredFormat(edit_->palette()));
        entry.chars += kDeliveredMark.size();
        chars_ += kDeliveredMark.size();
        return;
    }
}

QString ChatTranscript::PlainText() const {
    QString whole = edit_->toPlainText();
    // Texts shown cut are written whole; from the last, so the places before stay.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const Entry& entry = entries_[i];
        if (entry.cut != nullptr) {
            const int block = FirstBlock(i) + (entry.dateLine ? 1 : 0);
            const int at =
                edit_->document()->findBlockByNumber(block).position() + entry.cut->start;
            whole.replace(at, entry.cut->length,
                          WithPlainLineBreaks(ShownText(QString::fromStdString(entry.cut->whole))));
        }
    }
    return AsReceived(whole);
}
