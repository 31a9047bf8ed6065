#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "chat/ChatLines.h"
#include "chat/EnactPolicy.h"
#include "platform/ui/WindowSnapper.h"

class ChatTranscript;
class IChatWindowOwner;
class QAction;
class QIODevice;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

// The conversation with one buddy: a read-only transcript above the box the user types
// into. A typed line leaves as LineEntered; whoever sends it shows it with ShowLine, as it
// does every received line. The window never talks to the session itself.
//
// It opens with the conversation's last lines from the owner's history and shows only a
// stretch of it (ChatTranscript): scrolling past either end brings more from the
// history. Ctrl+F opens a find bar over the whole conversation; "&Save as..." writes all of
// it.
class CChatWindowDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_INPUT_LINE = 1032;
    static constexpr int IDC_TRANSCRIPT = 1033;
    static constexpr int ID_SAVE_AS = 32786;
    static constexpr int ID_CLOSE_WINDOW = 57602;
    static constexpr int ID_ENACT_FROM_ALL = 32798;
    static constexpr int ID_ENACT_FROM_THIS_ONLY = 32799;
    static constexpr int ID_DO_NOT_ENACT = 32800;

    explicit CChatWindowDlg(IChatWindowOwner* owner);
    ~CChatWindowDlg() override;

    // Shows the window as a top-level window of its own with the title given, at the
    // stored placement (and, once a chat window has been closed, with that one's size),
    // with the last lines of the conversation.
    void Create(const std::string& title);
    // Appends one transcript line in one piece: the prefix as given, the text as plain text
    // made safe to show (ShownText), and the line end. Rows after the line's first stand
    // indented. A text of more than 64 KiB shows its beginning and how much more there is;
    // Save as writes it whole. The transcript scrolls to its end once the current event is
    // handled, so a tick that brings many lines scrolls once.
    void AppendLine(const std::string& prefix, const std::string& text);
    // A line of the conversation with the prefix of its kind; a typed line that could not be
    // sent, waits for the connection or went late is followed by a line that says so. A
    // notice stands in italics; a line of the user's carries its delivered mark once its
    // receipt comes (see MarkDelivered).
    void ShowLine(const ChatLine& line);
    // Shows the conversation at the history's line at the position (a search result), the
    // first place in it that holds `found` marked. False when the history has no such line.
    bool ShowAt(ChatPosition at, const std::string& found);
    // The history has more of the conversation than the window read (see
    // ChatTranscript::Reread).
    void ReadHistoryAgain();
    // The conversation was deleted from the history: the transcript is emptied.
    void HistoryDeleted();
    // The find bar: opened with Ctrl+F, Enter finds the next older line that holds the
    // text, Shift+Enter the next newer one, Escape closes it.
    void OpenFindBar();
    void CloseFindBar();
    void FindLine(bool older);
    // The user's line of that id (ChatLine::id) arrived: it gets its small mark.
    void MarkDelivered(const std::string& lineId);
    // What the buddy is doing, on the line below the transcript's text ("Rex is typing…");
    // empty: nothing.
    void ShowBuddyState(const std::string& text);
    QLabel* BuddyState() const { return buddyState_; }
    // Shows the window, bringing it back when it is minimized.
    void ShowAndRestore();
    void GiveFocus();
    // Every way of closing ends here: the owner drops the window, which then goes away.
    void CloseChat();
    void OnCommand(int id);

    // Members, in order.
    QPlainTextEdit* inputLine;
    QTextEdit* transcript;
    std::string inputText;
    bool sizeApplied = false;
    IChatWindowOwner* owner;
    std::string peerJid;  // the buddy's bare JID; also the title
    // The find bar, hidden until asked for.
    QWidget* findBar;
    QLineEdit* findText;
    QLabel* findStatus;

    // The normal size of the chat window closed last in this run (0 until one is closed).
    static int lastClosedWidth;
    static int lastClosedHeight;

  signals:
    // Enter in the input box with text in it: the line as typed (blanks and pasted line
    // breaks are part of it).
    void LineEntered(const std::string& line);
    // The user changed what stands in the input box (empty: nothing is left); not when the
    // box is emptied by sending its line.
    void InputEdited(bool empty);

  public slots:
    void accept() override;  // Enter outside the two controls
    void reject() override;  // Escape

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildMenuBar();
    void BuildFindBar();
    void OnInitDialog();
    void OnSendLine();
    void TakeInputText();
    void LayoutControls(int cx, int cy);
    void SaveAs();
    // Writes the whole conversation from the history into the file; false when it could
    // not be read or written.
    bool WriteConversation(QIODevice& file);
    void ChooseEnact(EnactChoice choice);
    void UpdateEnactChecks();

    QMenuBar* menuBar_;
    QWidget* client_;
    ChatTranscript* lines_;
    WindowSnapper snapper_{this};        // to the screen's edges, like the main window
    QAction* enactActions_[3] = {};      // by EnactChoice
    std::optional<ChatPosition> found_;  // the line the find bar found last
    const CChatWindowDlg* NewestOtherShown() const;

    bool created_ = false;
    int shownNumber_ = 0;  // the order in which the run's chat windows were first shown
    bool closing_ = false;
    QLabel* buddyState_ = nullptr;
    bool clearingInput_ = false;
};
