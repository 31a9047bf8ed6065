/*
 * Checks the text of an edit: CheckUserName gets a problem text from LocalPartProblem and hands it
 * to AcceptEditText, which shows it and returns false, or returns true at once when it is empty.
 */
#include "app/ui/UserNameCheck.h"

#include <QLineEdit>

#include "platform/Prompts.h"
#include "roster/Jid.h"

bool AcceptEditText(QLineEdit* edit, const std::string& problem, const std::string& caption) {
    if (problem.empty()) {
        return true;
    }
    Prompts::Message message;
    message.text = problem;
    message.caption = caption;
    message.icon = Prompts::Icon::Warning;
    message.owner = edit->window();
    CurrentPrompts().Show(message);
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool CheckUserName(QLineEdit* edit, const std::string& caption) {
    return AcceptEditText(edit, LocalPartProblem(edit->text().toStdString()), caption);
}
