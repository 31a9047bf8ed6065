#pragma once

#include "platform/Prompts.h"

// Prompts shown with Qt's message boxes and choosers; texts always as plain text.
class QtPrompts : public Prompts {
  public:
    Answer Show(const Message& message) override;
    std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> ChooseSaveFile(const SaveChoice& choice) override;
    std::optional<std::string> ChooseFolder(const FolderChoice& choice) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // Through xdg-open where it is installed, whose answer tells whether a browser took the
    // page; elsewhere through Qt's own search for a browser.
    void OpenUrl(const std::string& url, std::function<void()> failed) override;
    std::unique_ptr<Progress> BeginProgress(const ProgressInfo& info) override;
};
