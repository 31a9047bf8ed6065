#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "chat/ChatHistory.h"
#include "chat/ChatLines.h"

class QLabel;
class QTextEdit;
class QWidget;

// What a chat window's transcript shows of its conversation: a stretch of it, and never
// much more than kMostLines lines or kMostChars characters. Lines the history holds leave
// the view at the end far from where the user reads once it is full, and come back from the
// history when the user scrolls to them; lines it does not hold stay. Without a history
// every line given stays, as in a transcript of old. A text over 64 KiB shows its beginning
// and how much more there is (Save as writes it whole).
//
// A date line stands before each line of the history of another day than the line above it
// (and before the first line shown when that is not of today).
class ChatTranscript : public QObject {
  public:
    static constexpr int kMostLines = 1000;
    static constexpr qsizetype kMostChars = 512 * 1024;
    // Lines read from the history each time the user scrolls past an end, and around a line
    // the window is opened at.
    static constexpr int kPageLines = 100;
    static constexpr int kAroundLines = 50;

    // Makes the transcript control (a read-only text edit) in the parent.
    explicit ChatTranscript(QWidget* parent);

    QTextEdit* Edit() const { return edit_; }
    // Where older and newer lines come from; none: no history.
    void SetHistory(IChatHistory* history, const std::string& jid);

    // Shows the conversation's last lines, the newest at the bottom.
    void ShowRecent();
    // A line that has just come or gone, at the end: the transcript shows the end again.
    void Add(const ChatLine& line) { Add(line, LinePrefix(line)); }
    void Add(const ChatLine& line, const std::string& prefix);
    // One line the history knows nothing of, at the end.
    void AppendText(const std::string& prefix, const std::string& text);
    // Shows the line at the position (from the history, with the lines around it) and marks
    // it, or the first place in it that holds `found` in any letter case. False when the
    // history has no such line.
    bool ShowAt(ChatPosition at, const QString& found);

    // Lines came into the history among or before those shown (from the server's
    // archive): a view of the newest lines reads them again, one scrolled to its top reads
    // those before; one the user reads further up is left as it is.
    void Reread();
    // The conversation was deleted from the history: nothing of it shows any more.
    void Forget();
    // The user's line of that id (ChatLine::id) arrived: it gets its small mark.
    void MarkDelivered(const std::string& lineId);
    // The line below the text where what the buddy is doing shows.
    QLabel* StateLine() const { return stateLine_; }
    // What the transcript shows, as received: without the marks the window puts in.
    QString PlainText() const;
    int ShownLines() const { return static_cast<int>(entries_.size()); }
    qsizetype ShownChars() const { return chars_; }
    bool ShowsNewest() const { return atNewest_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        ChatPosition position;
        bool kept = false;      // the history holds it: it may leave and come back
        bool mayGo = false;     // it may leave the view (kept, or shown again later)
        bool dateLine = false;  // a date line stands before it
        std::time_t shownAt = 0;
        long day = 0;
        int blocks = 0;         // the document's blocks it takes, its date line's included
        int textBlocks = 0;     // of those, the line's own (after the date line, before a note)
        std::string awaitedId;  // a line of the user's whose receipt may still come: its id
        int awaitedBlock = 0;   // and the number its last block was given
        qsizetype chars = 0;
        // A text shown cut that the history does not hold: where the shown part stands
        // from the start of the line's first block, and the whole text.
        struct CutText {
            int start;
            int length;
            std::string whole;
        };
        std::shared_ptr<const CutText> cut;
    };

    void Clear();
    // The entry's first block in the document.
    int FirstBlock(std::size_t index) const;
    bool WantsDateLine(std::size_t index) const;
    // Writes a line in front of the block; the entry that says what it took.
    Entry Write(int block, const ChatLine& line, const std::string& prefix, bool dateLine);
    // Puts the entry at the end (or the start) of the view, unless the view shows it.
    void Append(const ChatLine& line, const std::string& prefix);
    void InsertDateLine(int block, std::time_t day);
    void Prepend(const std::vector<ChatLine>& lines);
    // Gives the entry the date line it should have now that its neighbour changed.
    void FixDateLine(std::size_t index);
    void RemoveBlocks(int first, int count);
    void RestoreStartFormat(int block, bool dateLine);
    bool Full(std::size_t entries, qsizetype chars) const;
    // Full by a page or more: lines go a page at a time, so that a long session does not
    // pay for it on every line.
    bool Overfull() const;
    // Lets lines go at the top (or the bottom) of an overfull view, none that shows; with
    // `followEnd` the view shows the end after it.
    void TrimTop(bool followEnd);
    void TrimBottom();
    double BlockTop(int block) const;
    void LoadOlder();
    void LoadNewer();
    void OnScrolled(int value);
    void ScrollToEnd();
    void ScrollToEndSoon();
    ChatPosition Oldest() const;
    ChatPosition Newest() const;

    QTextEdit* edit_;
    QLabel* stateLine_ = nullptr;
    IChatHistory* history_ = nullptr;
    std::string jid_;
    std::deque<Entry> entries_;
    std::unordered_set<std::int64_t> shownIds_;
    qsizetype chars_ = 0;
    int indent_ = 0;  // of the rows after a line's first
    bool atNewest_ = true;
    bool atOldest_ = false;
    bool loading_ = false;
    bool scrollPending_ = false;
    bool followEnd_ = true;  // the view goes on showing the end
    int markedLines_ = 0;    // the numbers given to blocks of lines awaiting a receipt
};
