/*
 * Turns the program's messages and questions into boxes of the installed prompts, differing in
 * buttons and icon.
 */
#include "emoticons/Messages.h"

#include "platform/Prompts.h"

void Tell(const std::string& text, QWidget* owner) {
    CurrentPrompts().Show(
        {text, "", Prompts::Buttons::Ok, Prompts::Icon::None, std::nullopt, owner});
}

void TellProblem(const std::string& text, QWidget* owner) {
    CurrentPrompts().Show(
        {text, "", Prompts::Buttons::Ok, Prompts::Icon::Warning, std::nullopt, owner});
}

bool Ask(const std::string& question, QWidget* owner) {
    // Anything but Yes counts as a refusal, so callers go ahead on an explicit Yes alone.
    return CurrentPrompts().Show({question, "", Prompts::Buttons::YesNo, Prompts::Icon::Warning,
                                  std::nullopt, owner}) == Prompts::Answer::Yes;
}
