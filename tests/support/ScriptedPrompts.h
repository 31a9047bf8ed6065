#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompts.h"

// Prompts for tests: records everything shown and answers as scripted. It installs itself
// for its lifetime. Unscripted questions get their default button (the first button when
// none is given), unscripted choosers choose nothing.
class ScriptedPrompts : public Prompts {
  public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // Answers for the next Show calls, in order.
    void answer(Answer a) { answers.push_back(a); }
    // Runs for the next Show call instead of a scripted answer (for example to act while
    // the box is "open") and returns its answer.
    void onNextShow(std::function<Answer(const Message&)> f) { handlers.push_back(std::move(f)); }

    Answer Show(const Message& message) override;
    std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> ChooseSaveFile(const SaveChoice& choice) override;
    std::optional<std::string> ChooseFolder(const FolderChoice& choice) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // Records the page; with noBrowser set, no browser opens it.
    void OpenUrl(const std::string& url, std::function<void()> failed) override;
    // Records the window and every step; Cancel is pressed at step cancelProgressAt (0 for
    // the first step) when that is set.
    std::unique_ptr<Progress> BeginProgress(const ProgressInfo& info) override;

    // Texts of the messages shown, in order.
    std::vector<std::string> texts() const;

    std::deque<Answer> answers;
    std::deque<std::function<Answer(const Message&)>> handlers;
    std::deque<std::optional<std::string>> files;      // answers of ChooseOpenFile
    std::deque<std::optional<std::string>> saveFiles;  // answers of ChooseSaveFile
    std::deque<std::optional<std::string>> folders;    // answers of ChooseFolder
    std::vector<Message> shown;
    std::vector<FileChoice> fileChoices;
    std::vector<SaveChoice> saveChoices;
    std::vector<FolderChoice> folderChoices;
    std::vector<std::string> urls;
    bool noBrowser = false;
    std::vector<ProgressInfo> progressShown;
    std::vector<std::pair<std::size_t, std::size_t>> progressSteps;  // (done, total)
    std::optional<std::size_t> cancelProgressAt;
    int waitCursorDepth = 0;
    int waitCursorShown = 0;  // how many times it was shown at all
};
