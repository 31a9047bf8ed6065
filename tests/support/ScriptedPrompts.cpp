/*
 * Stands in for the program's dialogs: each call is recorded first and then answered from a queue
 * the test filled beforehand. Handlers, answers and the chooser results have queues of their own,
 * used up from the front; an empty queue leads to the default. Progress windows write their steps
 * back into the ScriptedPrompts object that made them.
 */
#include "tests/support/ScriptedPrompts.h"

ScriptedPrompts::ScriptedPrompts() {
    SetPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    // Installs none, not the one that was there before, so the lifetimes of two such objects
    // should not overlap.
    SetPrompts(nullptr);
}

Prompts::Answer ScriptedPrompts::Show(const Message& message) {
    shown.push_back(message);
    if (!handlers.empty()) {
        // Taken off the queue before it runs, so a Show() from inside the handler gets the next
        // one. Handlers go before plain answers, even answers queued earlier.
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
    // An empty queue and a queued nullopt look the same to the caller: nothing was chosen.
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

void ScriptedPrompts::OpenUrl(const std::string& url, std::function<void()> failed) {
    urls.push_back(url);
    if (noBrowser && failed) {
        // Called before OpenUrl() returns.
        failed();
    }
}

namespace {

class ScriptedProgress : public Prompts::Progress {
  public:
    explicit ScriptedProgress(ScriptedPrompts& prompts) : prompts_(prompts) {}
    bool Step(std::size_t done, std::size_t total) override {
        prompts_.progressSteps.emplace_back(done, total);
        // The step was just added, so with cancelProgressAt 0 the size is 1 and the first step
        // returns false; with 2, the third does. Steps are counted across all progress windows.
        return !prompts_.cancelProgressAt ||
               prompts_.progressSteps.size() <= *prompts_.cancelProgressAt;
    }

  private:
    ScriptedPrompts& prompts_;
};

}  // namespace

std::unique_ptr<Prompts::Progress> ScriptedPrompts::BeginProgress(const ProgressInfo& info) {
    progressShown.push_back(info);
    return std::make_unique<ScriptedProgress>(*this);
}

std::vector<std::string> ScriptedPrompts::texts() const {
    std::vector<std::string> out;
    for (const auto& m : shown) {
        out.push_back(m.text);
    }
    return out;
}
