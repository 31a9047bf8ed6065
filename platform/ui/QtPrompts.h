#pragma once

#include "platform/Prompts.h"

// Prompts shown with Qt's message boxes and choosers; texts always as plain text.
class CQtPrompts : public CPrompts {
public:
    Answer Show(const Message& message) override;
    std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> ChooseSaveFile(const SaveChoice& choice) override;
    std::optional<std::string> ChooseFolder(const FolderChoice& choice) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void OpenUrl(const std::string& url) override;
    std::unique_ptr<Progress> BeginProgress(const ProgressInfo& info) override;
};
