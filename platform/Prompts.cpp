/*
 * Supplies the prompts used while none are installed: CurrentPrompts() falls back to a static
 * object that gives default answers, chooses nothing and shows nothing. SetPrompts() replaces it
 * through a bare pointer.
 */
#include "platform/Prompts.h"

namespace {

class SilentPrompts : public Prompts {
  public:
    Answer Show(const Message& message) override { return DefaultAnswer(message); }
    std::optional<std::string> ChooseOpenFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(const SaveChoice&) override { return std::nullopt; }
    std::optional<std::string> ChooseFolder(const FolderChoice&) override { return std::nullopt; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void OpenUrl(const std::string&, std::function<void()>) override {}
};

class NoProgress : public Prompts::Progress {
  public:
    bool Step(std::size_t, std::size_t) override { return true; }
};

SilentPrompts g_silent;
Prompts* g_prompts = nullptr;

}  // namespace

Prompts::Answer Prompts::DefaultAnswer(const Message& message) {
    // Returned as it is, without a check that the box has such a button.
    if (message.defaultButton) {
        return *message.defaultButton;
    }
    switch (message.buttons) {
        case Buttons::Ok:
        case Buttons::OkCancel:
            return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::Yes;
    }
    return Answer::Ok;
}

// Not pure, so a Prompts class without a progress window inherits one whose Step() lets the task
// run on.
std::unique_ptr<Prompts::Progress> Prompts::BeginProgress(const ProgressInfo&) {
    return std::make_unique<NoProgress>();
}

Prompts& CurrentPrompts() {
    return g_prompts != nullptr ? *g_prompts : g_silent;
}

// Null brings the silent prompts back; an installed object must be taken out this way before it is
// destroyed.
void SetPrompts(Prompts* prompts) {
    g_prompts = prompts;
}
