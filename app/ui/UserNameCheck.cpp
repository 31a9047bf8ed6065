#include "app/ui/UserNameCheck.h"

#include <QLineEdit>

#include "platform/Prompts.h"
#include "roster/Jid.h"

bool CheckUserName(QLineEdit* edit, const std::string& caption) {
    const std::string problem = LocalPartProblem(edit->text().toStdString());
    if (problem.empty()) {
        return true;
    }
    CPrompts::Message message;
    message.text = problem;
    message.caption = caption;
    message.icon = CPrompts::Icon::Warning;
    message.owner = edit->window();
    Prompts().Show(message);
    edit->setFocus();
    edit->selectAll();
    return false;
}
