#include "platform/Prompts.h"

namespace {

class CSilentPrompts : public CPrompts {
  public:
    Answer Show(const Message& message) override { return DefaultAnswer(message); }
    std::optional<std::string> ChooseOpenFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(const SaveChoice&) override { return std::nullopt; }
    std::optional<std::string> ChooseFolder(const FolderChoice&) override { return std::nullopt; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void OpenUrl(const std::string&, std::function<void()>) override {}
};

class CNoProgress : public CPrompts::Progress {
  public:
    bool Step(std::size_t, std::size_t) override { return true; }
};

CSilentPrompts g_silent;
CPrompts* g_prompts = nullptr;

}  // namespace

CPrompts::Answer CPrompts::DefaultAnswer(const Message& message) {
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

std::unique_ptr<CPrompts::Progress> CPrompts::BeginProgress(const ProgressInfo&) {
    return std::make_unique<CNoProgress>();
}

CPrompts& Prompts() {
    return g_prompts != nullptr ? *g_prompts : g_silent;
}

void SetPrompts(CPrompts* prompts) {
    g_prompts = prompts;
}
