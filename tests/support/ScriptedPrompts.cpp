#include "tests/support/ScriptedPrompts.h"

#include <QTimer>

ScriptedPrompts::ScriptedPrompts() {
    SetPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    SetPrompts(nullptr);
}

CPrompts::Answer ScriptedPrompts::Show(const Message& message) {
    shown.push_back(message);
    if (!handlers.empty()) {
        auto handler = std::move(handlers.front());
        handlers.pop_front();
        return handler(message);
    }
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    return DefaultAnswer(message);
}

std::optional<std::string> ScriptedPrompts::ChooseOpenFile(const FileChoice& choice) {
    fileChoices.push_back(choice);
    if (files.empty()) {
        return std::nullopt;
    }
    auto f = files.front();
    files.pop_front();
    return f;
}

std::optional<std::string> ScriptedPrompts::ChooseSaveFile(const SaveChoice& choice) {
    saveChoices.push_back(choice);
    if (saveFiles.empty()) {
        return std::nullopt;
    }
    auto f = saveFiles.front();
    saveFiles.pop_front();
    return f;
}

std::optional<std::string> ScriptedPrompts::ChooseFolder(const FolderChoice& choice) {
    folderChoices.push_back(choice);
    if (folders.empty()) {
        return std::nullopt;
    }
    auto f = folders.front();
    folders.pop_front();
    return f;
}

void ScriptedPrompts::BeginWaitCursor() {
    ++waitCursorDepth;
    ++waitCursorShown;
}

void ScriptedPrompts::EndWaitCursor() {
    --waitCursorDepth;
}

void ScriptedPrompts::OpenUrl(const std::string& url) {
    urls.push_back(url);
}

std::vector<std::string> ScriptedPrompts::texts() const {
    std::vector<std::string> out;
    for (const auto& m : shown) {
        out.push_back(m.text);
    }
    return out;
}

std::unique_ptr<CPrompts::Busy> ScriptedPrompts::ShowBusy(const BusyNotice& notice,
                                                          std::function<void()> cancel) {
    busyTexts.push_back(notice.text);
    if (cancelBusy) {
        QTimer::singleShot(0, std::move(cancel));
    }
    return nullptr;
}
