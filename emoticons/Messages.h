#pragma once

#include <string>

class QWidget;

// Tells the user something through the installed prompts: a box with an OK button only,
// owned by `owner`, with the application's title.
void Tell(const std::string& text, QWidget* owner);
// The same with a warning icon, for what went wrong with a file.
void TellProblem(const std::string& text, QWidget* owner);
// Asks a question with Yes and No buttons and a warning icon: true on Yes.
bool Ask(const std::string& question, QWidget* owner);
