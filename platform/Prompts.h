#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

// Everything the program asks or tells the user through the desktop: message boxes,
// file and folder choosers, the wait cursor and opening a web page. Core code talks to
// the installed Prompts only; the Qt form is platform/ui/QtPrompts, tests install a
// scripted one (tests/support/ScriptedPrompts).
class Prompts {
  public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Icon { None, Information, Warning, Question, Stop };
    enum class Answer { Ok, Cancel, Yes, No };

    struct Message {
        std::string text;
        std::string caption;  // empty: the application title "Kennelco Pawpalio"
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        std::optional<Answer> defaultButton;  // none: the first button
        QWidget* owner = nullptr;
    };

    struct FileChoice {
        std::string title;
        std::string filterName;  // e.g. "Emoticon Zip Files"
        std::string pattern;     // e.g. "*.zip", matched in any letter case
        QWidget* owner = nullptr;
    };

    struct SaveChoice : FileChoice {
        std::string suggestedName;  // the name offered first
        std::string startFolder;    // where the chooser opens; empty: the current folder
    };

    struct FolderChoice {
        std::string title;
        std::string startFolder;  // preselected
        QWidget* owner = nullptr;
    };

    struct ProgressInfo {
        std::string caption;  // empty: the application title
        std::string label;    // what is being done
        QWidget* owner = nullptr;
    };

    // The progress window of one long task, closed when the object goes. It appears only
    // once the task has taken longer than a moment, and offers Cancel.
    class Progress {
      public:
        virtual ~Progress() = default;
        // Told before each step how far the task is; false once the user asked to cancel.
        virtual bool Step(std::size_t done, std::size_t total) = 0;
    };

    virtual ~Prompts() = default;

    virtual Answer Show(const Message& message) = 0;
    // The chosen file's full path; none when the user cancels.
    virtual std::optional<std::string> ChooseOpenFile(const FileChoice& choice) = 0;
    // Where to write a file: an existing one only after the user agreed to replace it.
    virtual std::optional<std::string> ChooseSaveFile(const SaveChoice& choice) = 0;
    virtual std::optional<std::string> ChooseFolder(const FolderChoice& choice) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Opens the page in the desktop's web browser; `failed`, when given, is called (maybe
    // later, on the event loop) when no browser could open it.
    virtual void OpenUrl(const std::string& url, std::function<void()> failed = {}) = 0;
    // Prompts without windows show no progress and never cancel.
    virtual std::unique_ptr<Progress> BeginProgress(const ProgressInfo& info);

    // What pressing Enter would answer: the default button, else the first one.
    static Answer DefaultAnswer(const Message& message);
};

// The application title, the caption of boxes that have none of their own.
inline constexpr const char* kApplicationTitle = "Kennelco Pawpalio";

// The prompts in use; SetPrompts does not take ownership. Without any installed, CurrentPrompts()
// answers every question with its default button and chooses nothing, so core code never
// blocks on a missing desktop.
Prompts& CurrentPrompts();
void SetPrompts(Prompts* prompts);

// Shows the wait cursor for the lifetime of the object.
class WaitCursor {
  public:
    WaitCursor() { CurrentPrompts().BeginWaitCursor(); }
    ~WaitCursor() { CurrentPrompts().EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
