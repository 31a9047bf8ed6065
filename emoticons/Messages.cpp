#include "emoticons/Messages.h"

#include "platform/Prompts.h"

void Tell(const std::string& text, QWidget* owner) {
    Prompts().Show({text, "", CPrompts::Buttons::Ok, CPrompts::Icon::None, std::nullopt, owner});
}

void TellProblem(const std::string& text, QWidget* owner) {
    Prompts().Show({text, "", CPrompts::Buttons::Ok, CPrompts::Icon::Warning, std::nullopt, owner});
}

bool Ask(const std::string& question, QWidget* owner) {
    return Prompts().Show({question, "", CPrompts::Buttons::YesNo, CPrompts::Icon::Warning,
                           std::nullopt, owner}) == CPrompts::Answer::Yes;
}
